#include "simconfig.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QList<SeedAccount> SimConfig::defaultAccounts()
{
    const QDate today = QDate::currentDate();
    QList<SeedAccount> list;
    auto add = [&list](const QString &acc, const QString &pw, const QString &name) -> SeedAccount & {
        SeedAccount a;
        a.account = acc;
        a.password = pw;
        a.memberName = name;
        list << a;
        return list.last();
    };
    add("STUDENT01", "student01", "王小明");
    add("STUDENT02", "student02", "李美華");
    add("STUDENT03", "student03", "張志豪").commentary = 0;
    add("TEST01", "test01", "體驗帳號");
    add("DISABLED01", "disabled01", "停用帳號").enabled = false;
    add("FUTURE01", "future01", "未啟用帳號").startDate = today.addYears(5);
    add("EXPIRED01", "expired01", "過期帳號").endDate = QDate(2000, 1, 31);
    return list;
}

QString SimConfig::defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool SimConfig::load(const QString &file, QString *error)
{
    if (!QFileInfo(file).isReadable()) {
        if (error)
            *error = QStringLiteral("cannot read the configuration file %1").arg(file);
        return false;
    }
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot parse the configuration file %1").arg(file);
        return false;
    }
    s.beginGroup("server");
    if (s.contains("listen"))
        listen = QHostAddress(s.value("listen").toString());
    tradingPort = quint16(s.value("tradingPort", tradingPort).toUInt());
    quotePort = quint16(s.value("quotePort", quotePort).toUInt());
    advertisedHost = s.value("advertisedHost", advertisedHost).toString();
    maxLogins = s.value("maxLogins", maxLogins).toInt();
    maxConnections = s.value("maxConnections", maxConnections).toInt();
    sendQueueBytes = s.value("sendQueueBytes", sendQueueBytes).toLongLong();
    sendStallSeconds = s.value("sendStallSeconds", sendStallSeconds).toInt();
    loginTimeoutSeconds = s.value("loginTimeoutSeconds", loginTimeoutSeconds).toInt();
    maxUnauthPerAddress = s.value("maxUnauthPerAddress", maxUnauthPerAddress).toInt();
    maxUnauthConnections = s.value("maxUnauthConnections", maxUnauthConnections).toInt();
    passwordWorkers = s.value("passwordWorkers", passwordWorkers).toInt();
    fanOutThreads = s.value("fanOutThreads", fanOutThreads).toInt();
    chartWorkers = s.value("chartWorkers", chartWorkers).toInt();
    loginDelayBaseMs = s.value("loginDelayBaseMs", loginDelayBaseMs).toInt();
    loginDelayMaxSeconds = s.value("loginDelayMaxSeconds", loginDelayMaxSeconds).toInt();
    loginBlockFailures = s.value("loginBlockFailures", loginBlockFailures).toInt();
    loginBlockMinutes = s.value("loginBlockMinutes", loginBlockMinutes).toInt();
    requestsPerSecond = s.value("requestsPerSecond", requestsPerSecond).toDouble();
    requestBurst = s.value("requestBurst", requestBurst).toDouble();
    heavyRequestCost = s.value("heavyRequestCost", heavyRequestCost).toDouble();
    passwordChangeCost = s.value("passwordChangeCost", passwordChangeCost).toDouble();
    maxBarsPerReply = s.value("maxBarsPerReply", maxBarsPerReply).toInt();
    s.endGroup();

    s.beginGroup("market");
    rate = s.value("rate", rate).toDouble();
    clockSpeed = s.value("clockSpeed", clockSpeed).toDouble();
    clockStart = s.value("clockStart", clockStart).toString();
    seed = s.value("seed", seed).toUInt();
    if (s.contains("settlementTime")) {
        const QTime t = QTime::fromString(s.value("settlementTime").toString(), "HH:mm");
        if (!t.isValid()) {
            if (error)
                *error = QStringLiteral("settlementTime must be HH:mm");
            return false;
        }
        settlementTime = t;
    }
    s.endGroup();

    s.beginGroup("commentary");
    commentarySeconds = s.value("intervalSeconds", commentarySeconds).toInt();
    s.endGroup();

    s.beginGroup("storage");
    dataDir = s.value("dataDir", dataDir).toString();
    passwordHash = s.value("passwordHash", passwordHash).toString();
    s.endGroup();

    const int n = s.beginReadArray("accounts");
    if (n > 0) {
        QList<SeedAccount> list;
        for (int i = 0; i < n; ++i) {
            s.setArrayIndex(i);
            SeedAccount a;
            a.account = s.value("account").toString().trimmed().toUpper();
            a.password = s.value("password").toString();
            if (a.account.isEmpty() || a.password.isEmpty())
                continue;
            a.memberName = s.value("name", a.account).toString();
            a.enabled = s.value("enabled", true).toBool();
            a.startDate = QDate::fromString(s.value("startDate").toString(), Qt::ISODate);
            a.endDate = QDate::fromString(s.value("endDate").toString(), Qt::ISODate);
            a.defaultQuota = s.value("defaultQuota", a.defaultQuota).toInt();
            a.maxOpenLots = quint16(s.value("maxOpenLots", 0).toUInt());
            a.totalLotLimit = quint16(s.value("totalLotLimit", 0).toUInt());
            a.commentary = s.value("commentary", true).toBool() ? 1 : 0;
            a.adviserQuota = quint8(qBound(0, s.value("adviserQuota", a.adviserQuota).toInt(), 255));
            list << a;
        }
        accounts = list;
    }
    s.endArray();
    return true;
}
