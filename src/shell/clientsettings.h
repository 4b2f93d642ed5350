#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// Hosts of the service. Defaults below; Sys.dat section "Hosts" (keys "LoginHost", "TestHost",
// "WebHost") overrides them, and the command line (--login-host, --test-host, --web-host)
// overrides both.
struct ClientHosts {
    QString loginHost = QStringLiteral("login.quorvel.example");
    QString testHost = QStringLiteral("test.quorvel.example");
    QString webHost = QStringLiteral("www.quorvel.example");
};

ClientHosts loadClientHosts(const IniFile *ini, const QStringList &arguments);

// Name of the local socket that marks the running instance of this user.
QString instanceServerName();
