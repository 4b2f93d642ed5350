#include "credentialprotector.h"

#include "protocol/big5codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr int KeySize = crypto_secretbox_KEYBYTES;
constexpr int NonceSize = crypto_secretbox_NONCEBYTES;
constexpr int MacSize = crypto_secretbox_MACBYTES;
constexpr auto KeyringTimeout = std::chrono::milliseconds(1500);

const QString KeyringService = QStringLiteral("Quorvel");
const QString KeyringKey = QStringLiteral("remembered-password-key");

struct KeyCache {
    bool keyringTried = false;
    bool keyringAnswered = false;  // a keyring replied (found or not found) in time
    QByteArray keyringKey;
    bool fileTried = false;
    QByteArray fileKey;
};

std::mutex g_mutex;
KeyCache g_cache;
bool g_keyringEnabled = qEnvironmentVariableIsEmpty("QUORVEL_NO_KEYRING");

void wipe(QByteArray &b)
{
    if (!b.isEmpty())
        sodium_memzero(b.data(), static_cast<size_t>(b.size()));
    b.clear();
}

struct KeyringReply {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Keyring jobs run on a thread of their own so that waiting for them never re-enters the
// caller's event loop; a keyring that does not answer in time is given up on.
std::shared_ptr<KeyringReply> runKeyringJob(bool write, const QByteArray &data)
{
    auto reply = std::make_shared<KeyringReply>();
    if (!QCoreApplication::instance())
        return reply;
    QThread *thread = QThread::create([reply, write, data] {
        QEventLoop loop;
        std::unique_ptr<QKeychain::Job> job;
        if (write) {
            auto *w = new QKeychain::WritePasswordJob(KeyringService);
            w->setBinaryData(data);
            job.reset(w);
        } else {
            job.reset(new QKeychain::ReadPasswordJob(KeyringService));
        }
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(KeyringKey);
        QObject::connect(job.get(), &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job->start();
        loop.exec();
        std::lock_guard lock(reply->m);
        reply->error = job->error();
        if (!write && reply->error == QKeychain::NoError)
            reply->data = static_cast<QKeychain::ReadPasswordJob *>(job.get())->binaryData();
        reply->done = true;
        reply->cv.notify_all();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    std::unique_lock lock(reply->m);
    reply->cv.wait_for(lock, KeyringTimeout, [&] { return reply->done; });
    return reply;
}

void tryKeyring()
{
    if (g_cache.keyringTried)
        return;
    g_cache.keyringTried = true;
    if (!g_keyringEnabled)
        return;
    auto reply = runKeyringJob(false, {});
    std::lock_guard lock(reply->m);
    if (!reply->done)
        return;
    if (reply->error == QKeychain::NoError && reply->data.size() == KeySize) {
        g_cache.keyringAnswered = true;
        g_cache.keyringKey = reply->data;
    } else if (reply->error == QKeychain::EntryNotFound) {
        g_cache.keyringAnswered = true;
    }
    wipe(reply->data);
}

QByteArray readKeyFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray key = f.read(KeySize + 1);
    if (key.size() != KeySize) {
        wipe(key);
        return {};
    }
    // Tighten a key file whose permissions were loosened.
    const auto wanted = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if ((f.permissions() & ~(wanted | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        f.setPermissions(wanted);
    return key;
}

void tryKeyFile()
{
    if (g_cache.fileTried)
        return;
    g_cache.fileTried = true;
    g_cache.fileKey = readKeyFile(credentialKeyFilePath());
}

QByteArray newKey()
{
    QByteArray key(KeySize, Qt::Uninitialized);
    randombytes_buf(key.data(), KeySize);
    return key;
}

bool createKeyFile(const QByteArray &key)
{
    const QString path = credentialKeyFilePath();
    const QString dirPath = QFileInfo(path).absolutePath();
    QDir dir(dirPath);
    if (!dir.exists()) {
        if (!QDir().mkpath(dirPath))
            return false;
        QFile::setPermissions(dirPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner);
    }
    QFile f(path);
    // Created with owner-only rights from the start; NewOnly fails if another run made it first.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const bool ok = f.write(key) == key.size() && f.flush();
    f.close();
    if (!ok)
        QFile::remove(path);
    return ok;
}

// The key that new values are sealed with, made on first use.
QByteArray sealingKey()
{
    tryKeyring();
    if (!g_cache.keyringKey.isEmpty())
        return g_cache.keyringKey;
    tryKeyFile();
    if (!g_cache.fileKey.isEmpty())
        return g_cache.fileKey;

    QByteArray key = newKey();
    if (g_cache.keyringAnswered) {
        auto reply = runKeyringJob(true, key);
        std::lock_guard lock(reply->m);
        if (reply->done && reply->error == QKeychain::NoError) {
            g_cache.keyringKey = key;
            return key;
        }
    }
    if (createKeyFile(key)) {
        g_cache.fileKey = key;
        return key;
    }
    // Lost a race with another run: use the file it wrote.
    wipe(key);
    g_cache.fileTried = false;
    tryKeyFile();
    return g_cache.fileKey;
}

bool initSodium()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

bool isPasswordText(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')
            || u == '#' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

QString decryptWith(const QByteArray &key, const QByteArray &blob)
{
    if (key.size() != KeySize)
        return {};
    const auto *nonce = reinterpret_cast<const unsigned char *>(blob.constData());
    const auto *cipher = nonce + NonceSize;
    const auto cipherLen = static_cast<unsigned long long>(blob.size() - NonceSize);
    QByteArray plain(blob.size() - NonceSize - MacSize, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), cipher,
                                   cipherLen, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return {};
    QString text = QString::fromUtf8(plain);
    wipe(plain);
    return text;
}

} // namespace

QString credentialKeyFilePath()
{
    // A fixed folder, so the key does not depend on the executable's name.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : base)
        .filePath(QStringLiteral("Quorvel/credential.key"));
}

void setKeyringEnabled(bool enabled)
{
    std::lock_guard lock(g_mutex);
    g_keyringEnabled = enabled;
    g_cache.keyringTried = false;
    g_cache.keyringAnswered = false;
    wipe(g_cache.keyringKey);
}

void resetCredentialKeyCache()
{
    std::lock_guard lock(g_mutex);
    wipe(g_cache.keyringKey);
    wipe(g_cache.fileKey);
    g_cache = KeyCache{};
}

bool isProtectedPassword(const QString &stored)
{
    return stored.trimmed().startsWith(QLatin1String(ProtectedPasswordMarker));
}

QString protectPassword(const QString &plain)
{
    if (plain.isEmpty() || !initSodium())
        return {};
    std::lock_guard lock(g_mutex);
    const QByteArray key = sealingKey();
    if (key.size() != KeySize)
        return {};

    QByteArray msg = plain.toUtf8();
    QByteArray blob(NonceSize + MacSize + msg.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(blob.data());
    randombytes_buf(nonce, NonceSize);
    crypto_secretbox_easy(nonce + NonceSize, reinterpret_cast<const unsigned char *>(msg.constData()),
                          static_cast<unsigned long long>(msg.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    wipe(msg);
    return QLatin1String(ProtectedPasswordMarker) + QString::fromLatin1(blob.toBase64());
}

QString unprotectPassword(const QString &stored)
{
    const QString s = stored.trimmed();
    if (s.isEmpty())
        return {};

    if (isProtectedPassword(s)) {
        if (!initSodium())
            return {};
        const auto decoded = QByteArray::fromBase64Encoding(
            s.mid(int(sizeof(ProtectedPasswordMarker)) - 1).toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() < NonceSize + MacSize)
            return {};
        std::lock_guard lock(g_mutex);
        tryKeyring();
        tryKeyFile();
        // Either key may have sealed it: the keyring may have been away at the time.
        for (const QByteArray *key : {&g_cache.keyringKey, &g_cache.fileKey}) {
            const QString text = decryptWith(*key, decoded.decoded);
            if (!text.isEmpty())
                return text;
        }
        return {};
    }

    // Older entries hold the Base64 of the password, or the password itself.
    const auto decoded = QByteArray::fromBase64Encoding(s.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && s.size() % 4 == 0) {
        const QString text = Big5::decode(decoded.decoded);
        if (isPasswordText(text))
            return text;
    }
    return isPasswordText(s) ? s : QString();
}
