#include "instructorconsole.h"
#include "simservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <cstdio>
#include <fcntl.h>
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

} // namespace

int main(int argc, char *argv[])
{
    // The plain Unix event dispatcher: glib's removes socket notifiers in linear time, which a
    // class of 1,000 connections pays for on every quote.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quorvel-sim");
    QCoreApplication::setOrganizationName("Quorvel");

    QCommandLineParser cli;
    cli.setApplicationDescription("Training-service simulator: trading and quote servers on loopback.");
    cli.addHelpOption();
    const QCommandLineOption configOpt("config", "INI configuration file.", "FILE");
    const QCommandLineOption dataOpt("data", "Folder of the database (default: the per-user data folder).", "DIR");
    const QCommandLineOption tradingOpt("trading-port", "Trading server port (default 1111).", "PORT");
    const QCommandLineOption quoteOpt("quote-port", "Quote server port (default 1112).", "PORT");
    const QCommandLineOption rateOpt("rate", "Quotes per second per product (default 2).", "N");
    const QCommandLineOption speedOpt("clock-speed", "Speed of the market clock (default 1).", "X");
    const QCommandLineOption startOpt("clock-start", "auto, real or \"yyyy-MM-dd HH:mm\" (default auto).", "WHEN");
    const QCommandLineOption listenOpt("listen", "Address to listen on (default 127.0.0.1).", "ADDR");
    cli.addOptions({configOpt, dataOpt, tradingOpt, quoteOpt, rateOpt, speedOpt, startOpt, listenOpt});
    cli.process(app);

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
    // The instructor's console: from the terminal when the simulator runs in its foreground, and
    // from a pipe or a file too, so a script can drive a lesson (quorvel-sim < lesson.txt).
    InstructorConsole console(service);
    std::unique_ptr<QSocketNotifier> input;
    const bool terminal = ::isatty(0);
    if ((terminal && ::tcgetpgrp(0) == ::getpgrp()) || (!terminal && ::fcntl(0, F_GETFD) != -1)) {
        input = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&console, &input] {
            char buf[1024];
            const ssize_t n = ::read(0, buf, sizeof buf - 1);
            static QByteArray pending;
            if (n <= 0) {
                input->setEnabled(false); // end of input: the servers keep running
                if (!pending.trimmed().isEmpty()) {
                    const QString answer = console.execute(QString::fromLocal8Bit(pending));
                    if (!answer.isEmpty())
                        std::printf("%s\n", answer.toLocal8Bit().constData());
                    std::fflush(stdout);
                }
                pending.clear();
                return;
            }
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
        if (terminal) {
            std::printf("quorvel-sim: type help for the instructor's commands\n");
            std::fflush(stdout);
        }
    }
    const int rc = app.exec();
    service.stop();
    return rc;
}
