#include "fanout.h"

#include <sys/socket.h>

#include <cerrno>

FanOut::FanOut(int threads)
{
    const int extra = std::max(0, threads - 1); // the caller's thread takes a slice too
    for (int t = 0; t < extra; ++t)
        m_threads.emplace_back([this, t, extra] {
            quint64 seen = 0;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
                    if (m_stop)
                        return;
                    seen = m_generation;
                }
                work(t + 1, extra + 1);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (--m_pending == 0)
                    m_done.notify_one();
            }
        });
}

FanOut::~FanOut()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_start.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

qsizetype FanOut::sendAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && done == 0)
            return -1;
        break;
    }
    return done;
}

void FanOut::work(int slice, int slices)
{
    const std::vector<int> &fds = *m_fds;
    for (size_t i = size_t(slice); i < fds.size(); i += size_t(slices))
        (*m_sent)[i] = sendAll(fds[i], *m_data);
}

void FanOut::send(const std::vector<int> &fds, const QByteArray &data, std::vector<qsizetype> &sent)
{
    sent.assign(fds.size(), 0);
    m_fds = &fds;
    m_data = &data;
    m_sent = &sent;
    if (m_threads.empty() || fds.size() < 64) {
        work(0, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = int(m_threads.size());
        ++m_generation;
    }
    m_start.notify_all();
    work(0, int(m_threads.size()) + 1);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_pending == 0; });
}
