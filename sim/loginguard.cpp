#include "loginguard.h"

#include <algorithm>

namespace {
constexpr int MaxEntries = 100000; // per table; the oldest go first beyond it
}

LoginGuard::LoginGuard() : LoginGuard(Limits()) {}

LoginGuard::LoginGuard(Limits limits) : m_limits(limits)
{
    m_clock.start();
}

QString LoginGuard::addressKey(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok)
        return QHostAddress(v4).toString();
    QHostAddress plain = address;
    plain.setScopeId(QString());
    return plain.toString();
}

LoginGuard::Admission LoginGuard::admit(const QString &address, Server server, bool exempt)
{
    QHash<QString, int> &table = m_unauth[int(server)];
    int &total = m_unauthTotal[int(server)];
    if (!exempt) {
        if (isBlocked(address))
            return Admission::Blocked;
        const int n = table.value(address);
        if (n >= m_limits.unauthPerAddress)
            return Admission::PerAddressCap;
        if (total >= m_limits.unauthTotal)
            return Admission::TotalCap;
    }
    ++table[address];
    ++total;
    return Admission::Admitted;
}

void LoginGuard::leftUnauthenticated(const QString &address, Server server)
{
    QHash<QString, int> &table = m_unauth[int(server)];
    auto it = table.find(address);
    if (it == table.end())
        return;
    --m_unauthTotal[int(server)];
    if (--*it <= 0)
        table.erase(it);
}

qint64 LoginGuard::delayAfter(int failures) const
{
    if (failures <= 0 || m_limits.delayBaseMs <= 0)
        return 0;
    qint64 d = m_limits.delayBaseMs;
    for (int k = 1; k < failures && d < m_limits.delayMaxMs; ++k)
        d *= 2;
    return std::min<qint64>(d, m_limits.delayMaxMs);
}

qint64 LoginGuard::waitBeforeCheck(const QString &address, const QString &account) const
{
    const qint64 t = now();
    qint64 until = 0;
    const auto a = m_addresses.constFind(address);
    if (a != m_addresses.cend())
        until = std::max(until, a->notBefore);
    const auto b = m_accounts.constFind(account);
    if (b != m_accounts.cend())
        until = std::max(until, b->notBefore);
    return std::max<qint64>(0, until - t);
}

void LoginGuard::checkStarted(const QString &address)
{
    auto a = m_addresses.find(address);
    if (a == m_addresses.end() || a->failures == 0)
        return;
    a->notBefore = std::max(a->notBefore, now() + delayAfter(a->failures));
}

qint64 LoginGuard::recordFailure(const QString &address, const QString &account, bool *blockedNow)
{
    const qint64 t = now();
    Streak &a = m_addresses[address];
    Streak &b = m_accounts[account];
    ++a.failures;
    ++b.failures;
    a.lastFailure = b.lastFailure = t;
    const qint64 da = delayAfter(a.failures);
    const qint64 db = delayAfter(b.failures);
    a.notBefore = std::max(a.notBefore, t + da);
    b.notBefore = std::max(b.notBefore, t + db);
    bool blocked = false;
    if (m_limits.blockFailures > 0 && a.failures >= m_limits.blockFailures && a.blockedUntil <= t) {
        a.blockedUntil = t + m_limits.blockMs;
        blocked = true;
    }
    if (blockedNow)
        *blockedNow = blocked;
    return std::max(da, db);
}

void LoginGuard::recordSuccess(const QString &address, const QString &account)
{
    auto a = m_addresses.find(address);
    if (a != m_addresses.end() && a->blockedUntil <= now())
        m_addresses.erase(a);
    m_accounts.remove(account);
}

bool LoginGuard::isBlocked(const QString &address) const
{
    const auto a = m_addresses.constFind(address);
    return a != m_addresses.cend() && a->blockedUntil > now();
}

bool LoginGuard::unblock(const QString &address)
{
    QHostAddress parsed(address.trimmed());
    const QString key = parsed.isNull() ? address.trimmed() : addressKey(parsed);
    auto a = m_addresses.find(key);
    if (a == m_addresses.end())
        return false;
    const bool was = a->blockedUntil > now();
    m_addresses.erase(a); // its failure streak starts again from nothing
    return was;
}

QStringList LoginGuard::blockedAddresses() const
{
    QStringList out;
    const qint64 t = now();
    for (auto it = m_addresses.cbegin(); it != m_addresses.cend(); ++it)
        if (it->blockedUntil > t)
            out << it.key();
    out.sort();
    return out;
}

int LoginGuard::failuresOf(const QString &address) const
{
    return m_addresses.value(address).failures;
}

int LoginGuard::accountFailuresOf(const QString &account) const
{
    return m_accounts.value(account).failures;
}

void LoginGuard::pruneTable(QHash<QString, Streak> &table, qint64 t, qint64 quietMs, int maxEntries)
{
    for (auto it = table.begin(); it != table.end();) {
        if (it->blockedUntil <= t && it->notBefore <= t && t - it->lastFailure > quietMs)
            it = table.erase(it);
        else
            ++it;
    }
    if (table.size() <= maxEntries)
        return;
    QList<qint64> ages;
    ages.reserve(table.size());
    for (const Streak &s : std::as_const(table))
        ages << s.lastFailure;
    std::nth_element(ages.begin(), ages.begin() + (ages.size() - maxEntries), ages.end());
    const qint64 cut = ages[ages.size() - maxEntries];
    for (auto it = table.begin(); it != table.end();) {
        if (it->lastFailure < cut && it->blockedUntil <= t)
            it = table.erase(it);
        else
            ++it;
    }
}

void LoginGuard::prune()
{
    const qint64 t = now();
    // A streak is forgotten once it has been quiet for as long as a block lasts.
    const qint64 quiet = std::max<qint64>(m_limits.blockMs, m_limits.delayMaxMs);
    pruneTable(m_addresses, t, quiet, MaxEntries);
    pruneTable(m_accounts, t, quiet, MaxEntries);
}
