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

// What a command line asks for before any window: "--version" / "-v" or "--help" / "-h".
// Returns the text to print and sets *handled, or leaves *handled false for a normal start.
QString commandLineReply(const QStringList &arguments, bool *handled);
// "quorvel 2.1.89".
QString clientVersionLine();

// Name of the local socket that marks the running instance of this user.
QString instanceServerName();
