#include "info/newsrules.h"

#include "protocol/big5codec.h"
#include "protocol/packet.h"

QString newsCategoryText(int category)
{
    switch (category) {
    case 1:
        return QStringLiteral("選擇權");
    case 2:
        return QStringLiteral("盤勢");
    case 3:
        return QStringLiteral("期貨");
    case 4:
        return QStringLiteral("股票");
    default:
        return {};
    }
}

QString newsTimeText(int hhmm)
{
    const QString digits = QStringLiteral("%1").arg(hhmm, 4, 10, QLatin1Char('0'));
    return digits.left(digits.size() - 2) + QLatin1Char(':') + digits.right(2);
}

bool newsPassesFilter(const QString &filter, const QString &adviser)
{
    const QString name = trimField(adviser);
    if (name.isEmpty())
        return false;
    // Whole names only: "老師" must not pass because "林老師" was chosen.
    return splitAdviserList(filter).contains(name);
}

QString newsDetailLine(const QString &time, const QString &adviser, const QString &remark)
{
    return QStringLiteral("[%1] %2： %3").arg(time, adviser, remark).trimmed();
}

QStringList splitAdviserList(const QString &list)
{
    QStringList names;
    const QStringList pieces = list.split(QLatin1Char(','));
    for (const QString &p : pieces) {
        const QString name = trimField(p);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString cutAdviserList(const QString &list)
{
    const QString trimmed = trimField(list);
    if (Big5::encode(trimmed).size() <= AdviserListBytes)
        return trimmed;
    // Keep whole "name," pieces while they fit.
    QString kept;
    int bytes = 0;
    const QStringList pieces = trimmed.split(QLatin1Char(','));
    for (const QString &p : pieces) {
        const int n = int(Big5::encode(p).size()) + 1;
        if (bytes + n > AdviserListBytes)
            break;
        kept += p + QLatin1Char(',');
        bytes += n;
    }
    return trimField(kept);
}

QString buildAdviserList(const QStringList &names)
{
    QString text;
    for (const QString &n : names)
        text += n + QLatin1Char(',');
    return cutAdviserList(text);
}

AdviserAddResult addAdvisersWithinQuota(const QStringList &mine, const QStringList &candidates, int quota)
{
    AdviserAddResult r;
    r.mine = mine;
    for (const QString &c : candidates) {
        if (r.mine.size() >= quota)
            continue;
        const QString name = trimField(c);
        ++r.accepted;
        if (!name.isEmpty() && !r.mine.contains(name))
            r.mine << name;
    }
    return r;
}
