#include "passwordchecker.h"

#include <QPointer>
#include <QThread>

#include <sodium.h>

#include <algorithm>

PasswordChecker::PasswordChecker(int workers, QObject *parent)
    : QObject(parent), m_alive(std::make_shared<std::atomic_bool>(true))
{
    m_pool.setMaxThreadCount(std::max(1, workers));
    m_pool.setExpiryTimeout(60000);
}

PasswordChecker::~PasswordChecker()
{
    shutdown();
}

int PasswordChecker::defaultWorkers()
{
    // Each interactive check holds 64 MiB for ~50 ms; a few in parallel keep a storm of 1,000
    // logins well under 30 s and leave cores for everything else.
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

PasswordChecker::Ticket PasswordChecker::verify(const QByteArray &hash, const QByteArray &password,
                                                std::function<void(bool)> done)
{
    Ticket cancelled = std::make_shared<std::atomic_bool>(false);
    ++m_waiting;
    QPointer<PasswordChecker> self(this);
    std::shared_ptr<std::atomic_bool> alive = m_alive;
    m_pool.start([this, self, alive, hash, password, cancelled, done = std::move(done)]() mutable {
        --m_waiting;
        if (cancelled->load() || !alive->load())
            return;
        const int now = ++m_running;
        int peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
        const bool ok = !hash.isEmpty()
                        && crypto_pwhash_str_verify(hash.constData(), password.constData(), size_t(password.size())) == 0;
        --m_running;
        if (!alive->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [ok, done = std::move(done)] { done(ok); },
            Qt::QueuedConnection);
    });
    return cancelled;
}

void PasswordChecker::shutdown()
{
    m_alive->store(false);
    m_pool.clear();
    m_pool.waitForDone();
}
