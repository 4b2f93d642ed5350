#pragma once

#include <QByteArray>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Argon2id verification on a small pool of worker threads, so a storm of logins (or of guesses)
// never stalls the event loop that sends quotes and takes orders. At most `workers` checks run at
// once; the rest wait in the pool's queue (bounded by the unauthenticated connections, one check
// each). A check whose connection closed before it started is skipped.
class PasswordChecker : public QObject
{
    Q_OBJECT
public:
    explicit PasswordChecker(int workers, QObject *parent = nullptr);
    ~PasswordChecker() override;

    // The handle cancels the check when it has not started yet.
    using Ticket = std::shared_ptr<std::atomic_bool>;

    // Verifies password against an Argon2id string on a worker; done(ok) runs on this object's
    // thread. A check cancelled before it started never runs and never calls done; one that ran
    // always reports (so a guesser who hangs up still has the failure counted).
    Ticket verify(const QByteArray &hash, const QByteArray &password, std::function<void(bool)> done);

    int workers() const { return m_pool.maxThreadCount(); }
    int inProgress() const { return m_running.load(); }
    int waiting() const { return m_waiting.load(); }
    // Peak of checks running at the same time (tests see the bound).
    int peakInProgress() const { return m_peak.load(); }

    // Cancels what has not started and waits for the running checks.
    void shutdown();

    static int defaultWorkers();

    // The check a worker runs, on the calling thread: Argon2id strings in the work area the
    // thread keeps, anything else through libsodium's verifier.
    static bool verifyNow(const QByteArray &hash, const QByteArray &password);

    // Argon2id in the thread's kept work area; nullopt when the string is not one it handles
    // (another algorithm, a cost above 1 GiB, a malformed string).
    static std::optional<bool> verifyWithReusedMemory(const QByteArray &hash, const QByteArray &password);

private:
    QThreadPool m_pool;
    std::atomic_int m_running{0};
    std::atomic_int m_waiting{0};
    std::atomic_int m_peak{0};
    std::shared_ptr<std::atomic_bool> m_alive;
};
