#pragma once

#include <QNetworkProxy>
#include <QString>

class IniFile;

// Section "SocksSrv" of Sys.dat.
struct ProxySettings {
    bool use = false;
    QString host;
    QString port;
    QString level = QStringLiteral("5");   // "4", "4A" or "5"
    bool authentication = false;
    QString user;
    QString password;                       // in memory only, never written back here
};

// Reads the section; missing keys take their defaults. A protected "UserPwd" is decrypted, an
// unmarked one is an older entry holding the password itself.
ProxySettings loadProxySettings(const IniFile &ini);

// The proxy for both sockets. The socket layer speaks SOCKS 5 only, so levels "4" and "4A"
// also go through SOCKS 5 (supportsLevel tells the caller so it can log it).
QNetworkProxy toNetworkProxy(const ProxySettings &s);
bool proxyLevelSupported(const QString &level);
