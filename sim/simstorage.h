#pragma once

#include "simconfig.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <optional>

struct AccountRow
{
    QString account;
    QString memberName;
    bool enabled = true;
    QDate startDate;
    QDate endDate;
    uint8_t memberStatus = 1;
    uint8_t accountState = 1;
    int32_t defaultQuota = 0;
    uint16_t maxOpenLots = 0;
    uint16_t totalLotLimit = 0;
    uint8_t commentary = 1;
    uint8_t adviserQuota = 3;
    QString advisers; // "A,B,"

    // The member status the service reports: a disabled account reads as status 255 (stopped).
    uint8_t reportedStatus() const { return enabled ? memberStatus : 255; }
};

struct NoticeRow
{
    qint64 id = 0;
    QString text;     // as sent: an urgent notice starts with "!"
    double published = 0;
};

enum class LoginCheck { Ok, BadCredentials, Disabled, NotStarted, Expired };

// The simulator's own tables in one SQLite file: accounts (with password hashes), chosen advisers,
// close-at-close choices and notices. The order engine adds its tables to the same file.
class SimStorage
{
public:
    static constexpr int SchemaVersion = 1;

    SimStorage();
    ~SimStorage();
    SimStorage(const SimStorage &) = delete;
    SimStorage &operator=(const SimStorage &) = delete;

    // Opens (creating the folder and file) and brings the schema to the current version.
    bool open(const QString &dir, QString *error);
    void close();
    QString connectionName() const { return m_connection; }
    QSqlDatabase database() const;
    QString filePath() const { return m_file; }
    QString lastError() const { return m_lastError; }

    // Adds every seed account that is not stored yet; stored accounts keep their passwords.
    bool seedAccounts(const QList<SeedAccount> &seeds, const QString &hashLimits);

    std::optional<AccountRow> account(const QString &name) const;
    QStringList accountNames() const;
    LoginCheck checkLogin(const QString &name, const QString &password, QDate today) const;
    // The stored Argon2id string of an account; nothing for an unknown one.
    std::optional<QByteArray> passwordHashOf(const QString &name) const;
    // The checks after a right password: disabled, not started yet, expired.
    LoginCheck accountState(const QString &name, QDate today) const;
    // Unknown accounts are checked against a dummy hashed at the configured cost, so the time of
    // a refusal does not tell which names exist.
    void setPasswordHashCost(const QString &limits);
    // The date the notices seeded on the first start carry (the market clock's); today if unset.
    void setNoticeSeedDate(QDate date) { m_noticeDate = date; }
    QByteArray dummyHash() const { return m_dummyHash; }
    // The client compares passwords without case; the bytes that are hashed.
    static QByteArray passwordBytes(const QString &password);
    bool verifyPassword(const QString &name, const QString &password) const;
    bool setPassword(const QString &name, const QString &password, const QString &hashLimits = "interactive");
    bool setAdvisers(const QString &name, const QString &list);

    QList<NoticeRow> notices() const;
    qint64 addNotice(const QString &text, double published);
    bool removeNotice(qint64 id);

    // libsodium's Argon2id string form; never the password itself. Passwords compare without
    // case (the client sends them in upper case).
    static QByteArray hashPassword(const QString &password, const QString &limits);

private:
    bool migrate(QString *error);
    QString m_connection;
    QString m_file;
    QString m_lastError;
    QByteArray m_dummyHash; // verified against for unknown accounts
    QDate m_noticeDate;
};
