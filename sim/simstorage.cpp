#include "simstorage.h"

#include "engine/accountdirectory.h"

#include <QDir>
#include <QSet>
#include <QThread>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

bool exec(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QString dateText(QDate d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

AccountRow rowFrom(const QSqlQuery &q)
{
    AccountRow r;
    r.account = q.value(0).toString();
    r.memberName = q.value(1).toString();
    r.enabled = q.value(2).toInt() != 0;
    r.startDate = QDate::fromString(q.value(3).toString(), Qt::ISODate);
    r.endDate = QDate::fromString(q.value(4).toString(), Qt::ISODate);
    r.memberStatus = uint8_t(q.value(5).toUInt());
    r.accountState = uint8_t(q.value(6).toUInt());
    r.defaultQuota = q.value(7).toInt();
    r.maxOpenLots = uint16_t(q.value(8).toUInt());
    r.totalLotLimit = uint16_t(q.value(9).toUInt());
    r.commentary = uint8_t(q.value(10).toUInt());
    r.adviserQuota = uint8_t(q.value(11).toUInt());
    r.advisers = q.value(12).toString();
    return r;
}

const char *AccountColumns = "account, member_name, enabled, start_date, end_date, member_status, account_state, "
                             "default_quota, max_open_lots, total_lot_limit, commentary, adviser_quota, advisers";

} // namespace

// The client can only type upper-case passwords, so the service compares them without case.
QByteArray SimStorage::passwordBytes(const QString &password)
{
    return password.toUpper().toUtf8();
}

void SimStorage::setPasswordHashCost(const QString &limits)
{
    m_dummyHash = hashPassword(QStringLiteral("no such account"), limits);
}

std::optional<QByteArray> SimStorage::passwordHashOf(const QString &name) const
{
    QSqlQuery q(database());
    q.prepare("SELECT password_hash FROM accounts WHERE account = ?");
    q.addBindValue(name.trimmed().toUpper());
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toString().toLatin1();
}

LoginCheck SimStorage::accountState(const QString &name, QDate today) const
{
    const auto row = account(name);
    if (!row)
        return LoginCheck::BadCredentials;
    if (memberStopped(row->reportedStatus(), row->accountState))
        return LoginCheck::Disabled;
    if (row->startDate.isValid() && row->startDate > today)
        return LoginCheck::NotStarted;
    if (row->endDate.isValid() && row->endDate < today)
        return LoginCheck::Expired;
    return LoginCheck::Ok;
}

SimStorage::SimStorage()
    : m_connection("sim-" + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

SimStorage::~SimStorage()
{
    close();
}

QSqlDatabase SimStorage::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool SimStorage::open(const QString &dir, QString *error)
{
    if (sodium_init() < 0) {
        if (error)
            *error = "libsodium could not be initialised";
        return false;
    }
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the data folder %1").arg(dir);
        return false;
    }
    m_file = QDir(dir).filePath("quorvel-sim.db");
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    db.setDatabaseName(m_file);
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(m_file, db.lastError().text());
        return false;
    }
    exec(db, "PRAGMA journal_mode=WAL", nullptr);
    exec(db, "PRAGMA foreign_keys=ON", nullptr);
    exec(db, "PRAGMA busy_timeout=2000", nullptr);
    if (m_dummyHash.isEmpty())
        m_dummyHash = hashPassword(QStringLiteral("no such account"), QStringLiteral("interactive"));
    return migrate(error);
}

void SimStorage::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool SimStorage::migrate(QString *error)
{
    QSqlDatabase db = database();
    if (!exec(db, "CREATE TABLE IF NOT EXISTS sim_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)", error))
        return false;
    int version = 0;
    {
        QSqlQuery q(db);
        q.prepare("SELECT value FROM sim_meta WHERE key = 'schema_version'");
        if (q.exec() && q.next())
            version = q.value(0).toInt();
    }
    if (version > SchemaVersion) {
        if (error)
            *error = QStringLiteral("the database %1 was written by a newer simulator (schema %2)").arg(m_file).arg(version);
        return false;
    }
    if (version == SchemaVersion)
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    bool ok = true;
    if (version < 1) {
        ok = exec(db,
                  "CREATE TABLE accounts ("
                  " account TEXT PRIMARY KEY,"
                  " password_hash TEXT NOT NULL,"
                  " member_name TEXT NOT NULL,"
                  " enabled INTEGER NOT NULL DEFAULT 1,"
                  " start_date TEXT,"
                  " end_date TEXT,"
                  " member_status INTEGER NOT NULL DEFAULT 1,"
                  " account_state INTEGER NOT NULL DEFAULT 1,"
                  " default_quota INTEGER NOT NULL DEFAULT 0,"
                  " max_open_lots INTEGER NOT NULL DEFAULT 0,"
                  " total_lot_limit INTEGER NOT NULL DEFAULT 0,"
                  " commentary INTEGER NOT NULL DEFAULT 1,"
                  " adviser_quota INTEGER NOT NULL DEFAULT 3,"
                  " advisers TEXT NOT NULL DEFAULT '')",
                  error)
             && exec(db,
                     "CREATE TABLE notices ("
                     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                     " text TEXT NOT NULL,"
                     " published REAL NOT NULL)",
                     error);
        // First start: a few notices so the marquee and the urgent pop-up can be seen.
        if (ok) {
            const QDate date = m_noticeDate.isValid() ? m_noticeDate : QDate::currentDate();
            const double today = double(QDate(1899, 12, 30).daysTo(date));
            const QStringList seeds = {
                "!歡迎使用Quorvel模擬教學系統，所有交易均為模擬，不涉及真實資金。",
                "本系統報價為模擬行情，僅供教學使用。",
                "每日收盤後進行結算，留倉部位將預扣保證金。",
            };
            for (const QString &t : seeds) {
                QSqlQuery q(db);
                q.prepare("INSERT INTO notices (text, published) VALUES (?, ?)");
                q.addBindValue(t);
                q.addBindValue(today);
                if (!q.exec()) {
                    ok = false;
                    if (error)
                        *error = q.lastError().text();
                    break;
                }
            }
        }
    }
    if (ok) {
        QSqlQuery q(db);
        q.prepare("INSERT OR REPLACE INTO sim_meta (key, value) VALUES ('schema_version', ?)");
        q.addBindValue(QString::number(SchemaVersion));
        ok = q.exec();
        if (!ok && error)
            *error = q.lastError().text();
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit();
}

QByteArray SimStorage::hashPassword(const QString &password, const QString &limits)
{
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (limits == "moderate") {
        ops = crypto_pwhash_OPSLIMIT_MODERATE;
        mem = crypto_pwhash_MEMLIMIT_MODERATE;
    } else if (limits == "min") {
        ops = crypto_pwhash_OPSLIMIT_MIN;
        mem = crypto_pwhash_MEMLIMIT_MIN;
    }
    const QByteArray pw = passwordBytes(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()), ops, mem) != 0)
        return {};
    return QByteArray(out);
}

bool SimStorage::seedAccounts(const QList<SeedAccount> &seeds, const QString &hashLimits)
{
    QSqlDatabase db = database();
    const QStringList names = accountNames();
    const QSet<QString> existing(names.cbegin(), names.cend());
    QList<const SeedAccount *> missing;
    for (const SeedAccount &s : seeds) {
        const QString name = s.account.trimmed().toUpper();
        if (!name.isEmpty() && !existing.contains(name))
            missing << &s;
    }
    // A class of 1,000 is hashed on a few threads (Argon2id is thread-safe), then stored at once.
    QList<QByteArray> hashes(missing.size());
    {
        std::atomic_int next{0};
        // Argon2id is bound by memory bandwidth: a few threads give all there is (more are slower).
        const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, int(std::min<qsizetype>(4, std::max<qsizetype>(1, missing.size()))));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i = next++; i < missing.size(); i = next++)
                    hashes[i] = hashPassword(missing[i]->password, hashLimits);
            });
        for (std::thread &th : pool)
            th.join();
    }
    const bool batch = missing.size() > 1 && db.transaction();
    for (int i = 0; i < missing.size(); ++i) {
        const SeedAccount &s = *missing[i];
        const QString name = s.account.trimmed().toUpper();
        const QByteArray hash = hashes[i];
        if (hash.isEmpty()) {
            if (batch)
                db.rollback();
            m_lastError = "password hashing failed (out of memory?)";
            return false;
        }
        QSqlQuery q(db);
        q.prepare("INSERT INTO accounts (account, password_hash, member_name, enabled, start_date, end_date,"
                  " default_quota, max_open_lots, total_lot_limit, commentary, adviser_quota)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.addBindValue(name);
        q.addBindValue(QString::fromLatin1(hash));
        q.addBindValue(s.memberName);
        q.addBindValue(s.enabled ? 1 : 0);
        q.addBindValue(dateText(s.startDate));
        q.addBindValue(dateText(s.endDate));
        q.addBindValue(s.defaultQuota);
        q.addBindValue(int(s.maxOpenLots));
        q.addBindValue(int(s.totalLotLimit));
        q.addBindValue(int(s.commentary));
        q.addBindValue(int(s.adviserQuota));
        if (!q.exec()) {
            m_lastError = q.lastError().text();
            if (batch)
                db.rollback();
            return false;
        }
    }
    return !batch || db.commit();
}

std::optional<AccountRow> SimStorage::account(const QString &name) const
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT %1 FROM accounts WHERE account = ?").arg(QLatin1String(AccountColumns)));
    q.addBindValue(name.trimmed().toUpper());
    if (!q.exec() || !q.next())
        return std::nullopt;
    return rowFrom(q);
}

QStringList SimStorage::accountNames() const
{
    QStringList out;
    QSqlQuery q(database());
    if (q.exec("SELECT account FROM accounts ORDER BY account"))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

bool SimStorage::verifyPassword(const QString &name, const QString &password) const
{
    QSqlQuery q(database());
    q.prepare("SELECT password_hash FROM accounts WHERE account = ?");
    q.addBindValue(name.trimmed().toUpper());
    if (!q.exec() || !q.next())
        return false;
    const QByteArray hash = q.value(0).toString().toLatin1();
    const QByteArray pw = passwordBytes(password);
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(), size_t(pw.size())) == 0;
}

LoginCheck SimStorage::checkLogin(const QString &name, const QString &password, QDate today) const
{
    const auto row = account(name);
    if (!row) {
        // Spend the same work as for a real account, so timing does not tell which names exist.
        const QByteArray pw = passwordBytes(password);
        if (!m_dummyHash.isEmpty())
            [[maybe_unused]] const int ignored = crypto_pwhash_str_verify(m_dummyHash.constData(), pw.constData(), size_t(pw.size()));
        return LoginCheck::BadCredentials;
    }
    if (!verifyPassword(name, password))
        return LoginCheck::BadCredentials;
    return accountState(name, today);
}

bool SimStorage::setPassword(const QString &name, const QString &password, const QString &hashLimits)
{
    const QByteArray hash = hashPassword(password, hashLimits);
    if (hash.isEmpty())
        return false;
    QSqlQuery q(database());
    q.prepare("UPDATE accounts SET password_hash = ? WHERE account = ?");
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(name.trimmed().toUpper());
    return q.exec() && q.numRowsAffected() == 1;
}

bool SimStorage::setAdvisers(const QString &name, const QString &list)
{
    QSqlQuery q(database());
    q.prepare("UPDATE accounts SET advisers = ? WHERE account = ?");
    q.addBindValue(list);
    q.addBindValue(name.trimmed().toUpper());
    return q.exec() && q.numRowsAffected() == 1;
}

QList<NoticeRow> SimStorage::notices() const
{
    QList<NoticeRow> out;
    QSqlQuery q(database());
    if (q.exec("SELECT id, text, published FROM notices ORDER BY id"))
        while (q.next())
            out << NoticeRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble()};
    return out;
}

qint64 SimStorage::addNotice(const QString &text, double published)
{
    QSqlQuery q(database());
    q.prepare("INSERT INTO notices (text, published) VALUES (?, ?)");
    q.addBindValue(text);
    q.addBindValue(published);
    if (!q.exec())
        return 0;
    return q.lastInsertId().toLongLong();
}

bool SimStorage::removeNotice(qint64 id)
{
    QSqlQuery q(database());
    q.prepare("DELETE FROM notices WHERE id = ?");
    q.addBindValue(id);
    return q.exec() && q.numRowsAffected() == 1;
}
