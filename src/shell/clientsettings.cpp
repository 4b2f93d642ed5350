#include "shell/clientsettings.h"

#include "session/inifile.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>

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
    const QCommandLineOption login(QStringLiteral("login-host"), QStringLiteral("Trading login host."), QStringLiteral("host"));
    const QCommandLineOption test(QStringLiteral("test-host"), QStringLiteral("Login host of TEST accounts."), QStringLiteral("host"));
    const QCommandLineOption web(QStringLiteral("web-host"), QStringLiteral("Web site host."), QStringLiteral("host"));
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
