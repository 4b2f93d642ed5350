#include "passwordchecker.h"

#include <QPointer>
#include <QThread>

#include <argon2.h>
#include <sodium.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The Argon2 work area of one worker thread, kept between checks. Mapping a fresh 64 MiB
// region for every check (as the one-call verifier does) costs the kernel ~30 ms of page
// faults and zeroing, and serialises the workers on the address space: measured, the
// machine-wide rate stopped at ~31 checks/s however many workers ran. Reused, the rate grows
// with the workers. The library wipes the area after every check.
class WorkArea
{
public:
    ~WorkArea()
    {
        if (m_base)
            munmap(m_base, m_size);
    }
    void release()
    {
        if (m_base)
            munmap(m_base, m_size);
        m_base = nullptr;
        m_size = 0;
    }
    uint8_t *get(size_t bytes)
    {
        if (bytes > m_size) {
            if (m_base)
                munmap(m_base, m_size);
            m_size = 0;
            void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                m_base = nullptr;
                return nullptr;
            }
            madvise(p, bytes, MADV_HUGEPAGE);
            m_base = static_cast<uint8_t *>(p);
            m_size = bytes;
        }
        return m_base;
    }

private:
    uint8_t *m_base = nullptr;
    size_t m_size = 0;
};

thread_local WorkArea t_workArea;

int allocateWorkArea(uint8_t **memory, size_t bytes)
{
    *memory = t_workArea.get(bytes);
    return *memory ? 0 : -1;
}

void keepWorkArea(uint8_t *, size_t) {}

// Stored hashes above this cost go to the one-call verifier: the area is kept per thread.
constexpr uint32_t MaxReusedKiB = 1u << 20;

bool takePrefix(std::string_view &s, std::string_view prefix)
{
    if (s.substr(0, prefix.size()) != prefix)
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

bool takeNumber(std::string_view &s, uint32_t &value)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end == s.data())
        return false;
    s.remove_prefix(size_t(end - s.data()));
    return true;
}

bool takeBase64(std::string_view &s, std::vector<uint8_t> &out, size_t minBytes, size_t maxBytes)
{
    const size_t end = std::min(s.find('$'), s.size());
    out.resize(maxBytes);
    size_t n = 0;
    if (sodium_base642bin(out.data(), out.size(), s.data(), end, nullptr, &n, nullptr,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING)
            != 0
        || n < minBytes)
        return false;
    out.resize(n);
    s.remove_prefix(end);
    return true;
}

} // namespace

std::optional<bool> PasswordChecker::verifyWithReusedMemory(const QByteArray &hash, const QByteArray &password)
{
    // "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<digest>", base64 without padding.
    std::string_view s(hash.constData(), size_t(hash.size()));
    uint32_t version = 0, mKiB = 0, passes = 0, lanes = 0;
    std::vector<uint8_t> salt, digest;
    if (!takePrefix(s, "$argon2id$v=") || !takeNumber(s, version) || version != ARGON2_VERSION_13
        || !takePrefix(s, "$m=") || !takeNumber(s, mKiB) || !takePrefix(s, ",t=") || !takeNumber(s, passes)
        || !takePrefix(s, ",p=") || !takeNumber(s, lanes) || !takePrefix(s, "$")
        || !takeBase64(s, salt, ARGON2_MIN_SALT_LENGTH, 64) || !takePrefix(s, "$")
        || !takeBase64(s, digest, ARGON2_MIN_OUTLEN, 64) || !s.empty())
        return std::nullopt;
    if (lanes < 1 || lanes > 16 || passes < 1 || passes > 64 || mKiB < 8 * lanes || mKiB > MaxReusedKiB)
        return std::nullopt;

    std::vector<uint8_t> out(digest.size());
    QByteArray pwd = password;
    argon2_context ctx{};
    ctx.out = out.data();
    ctx.outlen = uint32_t(out.size());
    ctx.pwd = reinterpret_cast<uint8_t *>(pwd.data());
    ctx.pwdlen = uint32_t(pwd.size());
    ctx.salt = salt.data();
    ctx.saltlen = uint32_t(salt.size());
    ctx.t_cost = passes;
    ctx.m_cost = mKiB;
    ctx.lanes = lanes;
    ctx.threads = 1;
    ctx.version = version;
    ctx.allocate_cbk = allocateWorkArea;
    ctx.free_cbk = keepWorkArea;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    // Compares in constant time.
    const int rc = argon2_verify_ctx(&ctx, reinterpret_cast<const char *>(digest.data()), Argon2_id);
    sodium_memzero(pwd.data(), size_t(pwd.size()));
    sodium_memzero(out.data(), out.size());
    if (rc == ARGON2_MEMORY_ALLOCATION_ERROR)
        return std::nullopt;
    return rc == ARGON2_OK;
}

bool PasswordChecker::verifyNow(const QByteArray &hash, const QByteArray &password)
{
    if (hash.isEmpty())
        return false;
    if (const std::optional<bool> ok = verifyWithReusedMemory(hash, password))
        return *ok;
    // Other algorithms, costs or malformed strings: the one-call verifier decides.
    return crypto_pwhash_str_verify(hash.constData(), password.constData(), size_t(password.size())) == 0;
}

PasswordChecker::PasswordChecker(int workers, QObject *parent)
    : QObject(parent), m_alive(std::make_shared<std::atomic_bool>(true))
{
    m_pool.setMaxThreadCount(std::max(1, workers));
    // An idle worker ends soon, and with it the work area it kept.
    m_pool.setExpiryTimeout(5000);
}

PasswordChecker::~PasswordChecker()
{
    shutdown();
}

int PasswordChecker::defaultWorkers()
{
    // Each interactive check holds its 64 MiB area for ~110 ms on one core; half the cores (at
    // most 8) keep a storm of 1,000 logins under 30 s and leave the rest for quotes and orders.
    return std::clamp(QThread::idealThreadCount() / 2, 1, 8);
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
        const bool ok = verifyNow(hash, password);
        // Kept only while more checks wait: a quiet service does not hold 64 MiB per worker.
        if (m_waiting.load() == 0)
            t_workArea.release();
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
