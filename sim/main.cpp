#include "classroom.h"
#include "instructorconsole.h"
#include "simservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QSocketNotifier>

#include <sodium.h>

#include <csignal>
#include <memory>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &b, 1);
}

bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint v = text.toUInt(&ok);
    if (!ok || v > 65535)
        return false;
    *port = quint16(v);
    return true;
}

// Prints the Argon2id string of a password read from standard input; the password is not echoed back.
int printPasswordHash()
{
    if (sodium_init() < 0)
        return 1;
    char line[1024] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = 0;
    if (n == 0) {
        std::fprintf(stderr, "quorvel-sim: empty password\n");
        return 2;
    }
    char hash[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(hash, line, n, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(line, sizeof line);
    if (rc != 0)
        return 1;
    std::printf("%s\n", hash);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quorvel-sim");
    QCoreApplication::setOrganizationName("Quorvel");
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    QCommandLineParser cli;
    cli.setApplicationDescription("Training-service simulator: trading and quote servers on loopback.");
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption configOpt("config", "INI configuration file.", "FILE");
    const QCommandLineOption dataOpt("data", "Folder of the database (default: the per-user data folder).", "DIR");
    const QCommandLineOption tradingOpt("trading-port", "Trading server port (default 1111).", "PORT");
    const QCommandLineOption quoteOpt("quote-port", "Quote server port (default 1112).", "PORT");
    const QCommandLineOption rateOpt("rate", "Quotes per second per product (default 2).", "N");
    const QCommandLineOption speedOpt("clock-speed", "Speed of the market clock (default 1).", "X");
    const QCommandLineOption startOpt("clock-start", "auto, real or \"yyyy-MM-dd HH:mm\" (default auto).", "WHEN");
    const QCommandLineOption listenOpt("listen", "Address to listen on (default 127.0.0.1).", "ADDR");
    cli.addOptions({configOpt, dataOpt, tradingOpt, quoteOpt, rateOpt, speedOpt, startOpt, listenOpt});
    const QCommandLineOption lessonOpt("lesson", "Play a lesson file on the market clock.", "FILE");
    const QCommandLineOption replayOpt("replay", "Drive products from recorded ticks (CSV).", "FILE");
    const QCommandLineOption dashboardOpt("dashboard", "Serve the class dashboard (e.g. 127.0.0.1:8080).", "ADDR:PORT");
    const QCommandLineOption hashOpt("hash-password", "Read a password from standard input and print its hash for [dashboard] passwordHash.");
    cli.addOptions({lessonOpt, replayOpt, dashboardOpt, hashOpt});
    cli.process(app);

    if (cli.isSet(hashOpt))
        return printPasswordHash();

    SimConfig config;
    QString error;
    if (cli.isSet(configOpt) && !config.load(cli.value(configOpt), &error)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(error));
        return 2;
    }
    auto fail = [](const char *what) {
        std::fprintf(stderr, "quorvel-sim: invalid %s\n", what);
        return 2;
    };
    if (cli.isSet(dataOpt))
        config.dataDir = cli.value(dataOpt);
    if (cli.isSet(tradingOpt) && !parsePort(cli.value(tradingOpt), &config.tradingPort))
        return fail("--trading-port");
    if (cli.isSet(quoteOpt) && !parsePort(cli.value(quoteOpt), &config.quotePort))
        return fail("--quote-port");
    if (cli.isSet(rateOpt)) {
        bool ok = false;
        config.rate = cli.value(rateOpt).toDouble(&ok);
        if (!ok || config.rate < 0 || config.rate > 1000)
            return fail("--rate (0 to 1000)");
    }
    if (cli.isSet(speedOpt)) {
        bool ok = false;
        config.clockSpeed = cli.value(speedOpt).toDouble(&ok);
        if (!ok || config.clockSpeed <= 0 || config.clockSpeed > 10000)
            return fail("--clock-speed");
    }
    if (cli.isSet(startOpt))
        config.clockStart = cli.value(startOpt);
    if (cli.isSet(listenOpt)) {
        config.listen = QHostAddress(cli.value(listenOpt));
        if (config.listen.isNull())
            return fail("--listen address");
    }

    ClassroomOptions classroomOptions;
    classroomOptions.lessonFile = cli.value(lessonOpt);
    classroomOptions.replayFile = cli.value(replayOpt);
    classroomOptions.clockStartGiven = cli.isSet(startOpt);
    classroomOptions.clockSpeedGiven = cli.isSet(speedOpt);
    if (cli.isSet(configOpt)) {
        // The hash holds commas, which an unquoted INI value turns into a list.
        const QVariant v = QSettings(cli.value(configOpt), QSettings::IniFormat).value("dashboard/passwordHash");
        classroomOptions.dashboardPasswordHash = v.toStringList().join(',');
    }
    if (cli.isSet(dashboardOpt)) {
        classroomOptions.dashboard = true;
        const QString v = cli.value(dashboardOpt);
        const qsizetype colon = v.lastIndexOf(':');
        if (colon > 0)
            classroomOptions.dashboardAddress = QHostAddress(v.left(colon));
        if (classroomOptions.dashboardAddress.isNull() || !parsePort(v.mid(colon + 1), &classroomOptions.dashboardPort))
            return fail("--dashboard (ADDR:PORT or PORT)");
    }
    Classroom classroom(classroomOptions);
    QObject::connect(&classroom, &Classroom::messageAdded, [](const QString &text) {
        std::printf("%s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    if (!classroom.prepare(&config, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    // SIGINT/SIGTERM end the event loop through a pipe, so shutdown runs on the main thread.
    if (::pipe(signalPipe) == 0) {
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    SimService service(config);
    if (!service.start(&error)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(error));
        return 1;
    }
    // The instructor's console, when the simulator runs in the foreground of a terminal.
    InstructorConsole console(service);
    if (!classroom.attach(service, console, &error)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(error));
        service.stop();
        return 1;
    }
    std::unique_ptr<QSocketNotifier> input;
    if (::isatty(0) && ::tcgetpgrp(0) == ::getpgrp()) {
        input = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&console, &input] {
            char buf[1024];
            const ssize_t n = ::read(0, buf, sizeof buf - 1);
            if (n <= 0) {
                input->setEnabled(false); // end of input: the servers keep running
                return;
            }
            static QByteArray pending;
            pending.append(buf, n);
            while (pending.contains('\n')) {
                const int at = int(pending.indexOf('\n'));
                const QString answer = console.execute(QString::fromLocal8Bit(pending.left(at)));
                pending.remove(0, at + 1);
                if (!answer.isEmpty())
                    std::printf("%s\n", answer.toLocal8Bit().constData());
                std::fflush(stdout);
            }
        });
        std::printf("quorvel-sim: type help for the instructor's commands\n");
        std::fflush(stdout);
    }
    const int rc = app.exec();
    service.stop();
    return rc;
}
