#pragma once

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Sends one buffer to many sockets on a few threads at once. On loopback and on a virtual machine
// each send also pays for waking the receiver, ~10-20 us; for a class of 1,000 one thread would
// spend 10-20 ms per quote. The caller blocks until every send is done, so nothing else writes to
// those sockets meanwhile and the byte order on each stays intact.
class FanOut
{
public:
    explicit FanOut(int threads);
    ~FanOut();
    FanOut(const FanOut &) = delete;
    FanOut &operator=(const FanOut &) = delete;

    int threads() const { return int(m_threads.size()) + 1; }
    // Writes data to each descriptor without blocking; sent[i] is what the kernel took (-1: error).
    void send(const std::vector<int> &fds, const QByteArray &data, std::vector<qsizetype> &sent);

private:
    void work(int slice, int slices);
    static qsizetype sendAll(int fd, const QByteArray &data);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    quint64 m_generation = 0;
    int m_pending = 0;
    bool m_stop = false;
    const std::vector<int> *m_fds = nullptr;
    const QByteArray *m_data = nullptr;
    std::vector<qsizetype> *m_sent = nullptr;
};
