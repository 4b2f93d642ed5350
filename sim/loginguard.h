#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>

// Who may connect and how fast one may guess passwords.
//
// Connections that have not logged in yet are bounded per address and in total (a budget apart
// from the logged-in sessions, which only maxLogins bounds), as OpenSSH bounds its unauthenticated
// connections. Failed logins slow the next attempt down, doubling per address and per account name
// as typed (whether the account exists or not) up to a ceiling; an address with too many failures
// in a row is refused for a while. A failure never locks an account: the account's delay only
// grows to the ceiling and a success resets it.
struct LoginLimits
{
    int unauthPerAddress = 20;
    int unauthTotal = 200;
    int delayBaseMs = 500;      // the delay after the first failure; doubles per failure
    int delayMaxMs = 30000;
    int blockFailures = 20;     // failures in a row that block an address
    int blockMs = 15 * 60 * 1000;
};

class LoginGuard
{
public:
    using Limits = LoginLimits;

    enum class Admission { Admitted, PerAddressCap, TotalCap, Blocked };

    LoginGuard();
    explicit LoginGuard(Limits limits);
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

    // One key per address: IPv4-mapped IPv6 reads as IPv4.
    static QString addressKey(const QHostAddress &address);

    // The two servers keep separate budgets, so a storm of trading logins waiting for their
    // password checks never keeps the sessions that got in from opening their quote connection.
    enum class Server { Trading = 0, Quote = 1 };

    // A new connection (not logged in yet). Admitted ones are counted until leftUnauthenticated().
    // exempt: admitted past the caps (a quote connection of a session that has none yet).
    Admission admit(const QString &address, Server server = Server::Trading, bool exempt = false);
    // The connection logged in (its budget moves to the sessions) or closed without logging in.
    void leftUnauthenticated(const QString &address, Server server = Server::Trading);
    int unauthenticated() const { return m_unauthTotal[0] + m_unauthTotal[1]; }
    int unauthenticated(Server server) const { return m_unauthTotal[int(server)]; }
    int unauthenticatedFrom(const QString &address, Server server = Server::Trading) const
    {
        return m_unauth[int(server)].value(address);
    }

    // Milliseconds until an attempt for this account from this address may be checked; 0: now.
    qint64 waitBeforeCheck(const QString &address, const QString &account) const;
    // The attempt's check starts now: while the address is in a failing streak its attempts are
    // spaced by its delay, so parallel connections do not multiply the guesses.
    void checkStarted(const QString &address);
    // Outcomes of a password check. recordFailure returns how long to hold back the reply (ms)
    // and sets *blockedNow when this failure blocked the address.
    qint64 recordFailure(const QString &address, const QString &account, bool *blockedNow = nullptr);
    void recordSuccess(const QString &address, const QString &account);

    bool isBlocked(const QString &address) const;
    bool unblock(const QString &address);
    QStringList blockedAddresses() const;
    int failuresOf(const QString &address) const;
    int accountFailuresOf(const QString &account) const;

    // Forgets entries that have been quiet for a while and keeps the tables bounded.
    void prune();

private:
    struct Streak
    {
        int failures = 0;
        qint64 notBefore = 0;    // ms on m_clock
        qint64 lastFailure = 0;  // ms on m_clock
        qint64 blockedUntil = 0; // ms on m_clock; 0: not blocked
    };
    qint64 now() const { return m_clock.elapsed(); }
    qint64 delayAfter(int failures) const;
    static void pruneTable(QHash<QString, Streak> &table, qint64 now, qint64 quietMs, int maxEntries);

    Limits m_limits;
    QElapsedTimer m_clock;
    QHash<QString, int> m_unauth[2];
    int m_unauthTotal[2] = {0, 0};
    QHash<QString, Streak> m_addresses;
    QHash<QString, Streak> m_accounts;
};
