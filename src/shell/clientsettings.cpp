#include "shell/clientsettings.h"

#include "session/apptitle.h"
#include "session/inifile.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>

namespace {

struct HostOptions
{
    QCommandLineOption login{QStringLiteral("login-host"), QStringLiteral("Trading login host."), QStringLiteral("host")};
    QCommandLineOption test{QStringLiteral("test-host"), QStringLiteral("Login host of TEST accounts."), QStringLiteral("host")};
    QCommandLineOption web{QStringLiteral("web-host"), QStringLiteral("Web site host."), QStringLiteral("host")};
};

} // namespace

QString clientVersionLine()
{
    QString v = appVersionText().trimmed();
    if (v.startsWith(QLatin1Char('V')))
        v.remove(0, 1);
    return QStringLiteral("quorvel ") + v;
}

QString commandLineReply(const QStringList &arguments, bool *handled)
{
    *handled = false;
    QCommandLineParser p;
    p.setApplicationDescription(appTitle() + QStringLiteral(": desktop client of the simulated futures-trading course."));
    const HostOptions hosts;
    p.addOptions({hosts.login, hosts.test, hosts.web});
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    p.addOptions({help, version});
    // Unknown options and the platform's own (-platform ...) do not stop the program.
    if (arguments.isEmpty())
        return {};
    p.parse(arguments);
    if (p.isSet(version)) {
        *handled = true;
        return clientVersionLine() + QLatin1Char('\n');
    }
    if (p.isSet(help)) {
        *handled = true;
        return p.helpText();
    }
    return {};
}

ClientHosts loadClientHosts(const IniFile *ini, const QStringList &arguments)
{
    ClientHosts h;
    if (ini) {
        const QString sec = QStringLiteral("Hosts");
        h.loginHost = ini->value(sec, QStringLiteral("LoginHost"), h.loginHost).trimmed();
        h.testHost = ini->value(sec, QStringLiteral("TestHost"), h.testHost).trimmed();
        h.webHost = ini->value(sec, QStringLiteral("WebHost"), h.webHost).trimmed();
    }
    QCommandLineParser p;
    const HostOptions options;
    const QCommandLineOption &login = options.login, &test = options.test, &web = options.web;
    p.addOptions({login, test, web});
    if (!arguments.isEmpty() && p.parse(arguments)) {
        if (p.isSet(login))
            h.loginHost = p.value(login).trimmed();
        if (p.isSet(test))
            h.testHost = p.value(test).trimmed();
        if (p.isSet(web))
            h.webHost = p.value(web).trimmed();
    }
    return h;
}

QString instanceServerName()
{
    // One instance per user: the name carries a hash of the home folder.
    const QByteArray home = QDir::homePath().toUtf8();
    return QStringLiteral("quorvel-")
           + QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16));
}
