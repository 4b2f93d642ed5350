#include "session/proxysettings.h"

#include "session/credentialprotector.h"
#include "session/inifile.h"

ProxySettings loadProxySettings(const IniFile &ini)
{
    const QString sec = QStringLiteral("SocksSrv");
    ProxySettings s;
    s.use = ini.boolValue(sec, QStringLiteral("UseSocksSrv"), false);
    s.host = ini.value(sec, QStringLiteral("SocksSrvIP")).trimmed();
    s.port = ini.value(sec, QStringLiteral("SocksSrvPort")).trimmed();
    s.level = ini.value(sec, QStringLiteral("SocksLevel"), QStringLiteral("5")).trimmed();
    s.authentication = ini.boolValue(sec, QStringLiteral("Authentication"), false);
    s.user = ini.value(sec, QStringLiteral("UserID")).trimmed();
    const QString stored = ini.value(sec, QStringLiteral("UserPwd"));
    s.password = isProtectedPassword(stored) ? unprotectPassword(stored) : stored;
    return s;
}

bool proxyLevelSupported(const QString &level)
{
    return level != QLatin1String("4") && level.compare(QLatin1String("4A"), Qt::CaseInsensitive) != 0;
}

QNetworkProxy toNetworkProxy(const ProxySettings &s)
{
    bool ok = false;
    const int port = s.port.toInt(&ok);
    if (!s.use || s.host.isEmpty() || !ok || port <= 0 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy p(QNetworkProxy::Socks5Proxy, s.host, static_cast<quint16>(port));
    if (s.authentication) {
        p.setUser(s.user);
        p.setPassword(s.password);
    }
    return p;
}
