// Load generator for the training-service simulator. It starts quorvel-sim as a child process,
// logs N clients in at once (each from one of many loopback addresses, 10 clients per address, as
// the machines of a classroom), subscribes them to live quotes and measures:
//   - login storm time: from the first connect until every client has its quote login done;
//   - quotes/s delivered over all clients;
//   - fan-out latency: the quote's trade time (stamped by the server when the market steps, on its
//     market clock) to the client's receipt, the two clocks matched by GDATETIME round trips;
//   - server CPU (% of one core) and RSS from /proc.
// With --storm M, M more clients then log in at once while the first N keep being measured.
// With --chart-flood K, K more clients pipeline chart requests (9004 of every period) and tick
// history queries (9002) on the quote channel and operation-log queries (9009) on the trading
// channel, keeping --flood-window requests outstanding, as fast as their request budget lets
// them; the first N are measured meanwhile, and the flood's completed replies are counted.
// --budget R sets the simulator's requestsPerSecond (0: no budget).
//
//   bench_load --clients 1000 --rate 2 [--storm 1000] [--chart-flood 1] [--seconds 20] [--threads 8] [--data DIR]
#include "protocol/big5codec.h"
#include "protocol/commandwords.h"
#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/receivestate.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Options
{
    std::string sim;
    std::string data = "/tmp/quorvel-load";
    int clients = 200;
    int storm = 0;
    double rate = 2;
    int seconds = 20;
    int threads = 8;
    int tradingPort = 21111;
    int quotePort = 21112;
    std::string hash = "interactive";
    int fanOut = 0; // the simulator's fanOutThreads; 0: its default
    int chartFlood = 0;
    int floodWindow = 16;
    double budget = -1; // requestsPerSecond; < 0: the simulator's default
};

// Histogram of latencies in 0.1 ms bins up to 10 s.
struct Histogram
{
    static constexpr int Bins = 100000;
    std::vector<uint32_t> bins = std::vector<uint32_t>(Bins + 1, 0);
    uint64_t n = 0;
    void add(double ms)
    {
        const int b = std::clamp(int(ms * 10), 0, Bins);
        ++bins[b];
        ++n;
    }
    void merge(const Histogram &o)
    {
        for (int i = 0; i <= Bins; ++i)
            bins[i] += o.bins[i];
        n += o.n;
    }
    double quantile(double q) const
    {
        if (n == 0)
            return NAN;
        const uint64_t want = uint64_t(std::ceil(q * double(n)));
        uint64_t seen = 0;
        for (int i = 0; i <= Bins; ++i) {
            seen += bins[i];
            if (seen >= want)
                return i / 10.0;
        }
        return Bins / 10.0;
    }
};

enum class St { Waiting, TConnecting, TLogin, QConnecting, QLogin, Live };

struct Client
{
    int index = 0;
    int group = 0; // 0: the first N, 1: the storm, 2: the flood
    int outstanding = 0;   // flood: requests sent and not yet answered in full
    uint64_t sent = 0;     // flood: requests sent so far (picks the next one)
    std::string account, password;
    in_addr source{};
    int tfd = -1, qfd = -1;
    ReceiveState ts, qs;
    QByteArray token;
    St st = St::Waiting;
    double retryAt = 0;
    double liveAt = 0;
    int retries = 0;
    bool quoteRetry = false;
};

std::atomic<int> g_startGroup{-1}; // clients of groups <= this begin (the first N, the storm)
std::atomic<bool> g_floodStart{false};
std::atomic<bool> g_measure{false};
std::atomic<bool> g_stop{false};
double g_offsetMs = 0; // server market clock (day count in ms) minus local steady clock

struct Worker
{
    std::vector<Client *> clients;
    int epfd = -1;
    Histogram hist[2];  // per group
    uint64_t quotes[2] = {0, 0};
    std::atomic<int> live[3] = {0, 0, 0};
    std::atomic<double> lastLive[3] = {0, 0, 0};
    // Completed flood replies while measuring: charts (6009), tick history (6004), operation log (2211).
    std::atomic<uint64_t> chartReplies{0}, tickReplies{0}, logReplies{0};
    int floodWindow = 16;
    double tradingDate = 0;
    std::atomic<int> refusedConnects{0};
    uint16_t tport = 0, qport = 0;

    static uint64_t key(int idx, bool quote) { return (uint64_t(idx) << 1) | (quote ? 1 : 0); }

    int connectTo(Client &c, uint16_t port, bool quote)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        src.sin_addr = c.source;
        ::bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src);
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(port);
        dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        ev.data.u64 = key(c.index, quote);
        epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
        return fd;
    }

    void closeFd(int &fd)
    {
        if (fd >= 0) {
            epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
            ::close(fd);
            fd = -1;
        }
    }

    void restart(Client &c, bool quoteOnly = false)
    {
        // Refused (a cap of connections not logged in yet) or dropped: try again, backing off.
        ++refusedConnects;
        const double backoff = std::min(2000.0, 100.0 * double(1 << std::min(c.retries, 5))) * (0.5 + (c.index * 37 % 100) / 100.0);
        ++c.retries;
        if (quoteOnly && c.st == St::QConnecting) {
            // The session stands: only its quote connection is tried again.
            closeFd(c.qfd);
            resetReceiveState(c.qs);
            c.retryAt = nowMs() + backoff;
            c.quoteRetry = true;
            return;
        }
        closeFd(c.tfd);
        closeFd(c.qfd);
        resetReceiveState(c.ts);
        resetReceiveState(c.qs);
        if (c.st == St::Live)
            --live[c.group];
        c.st = St::Waiting;
        c.retryAt = nowMs() + backoff;
    }

    static void sendAll(int fd, const QByteArray &b)
    {
        const char *p = b.constData();
        qsizetype left = b.size();
        while (left > 0) {
            const ssize_t n = ::send(fd, p, size_t(left), MSG_NOSIGNAL);
            if (n <= 0)
                return; // small packets on a fresh socket: the buffer has room
            p += n;
            left -= n;
        }
    }

    // The flood's next request: charts of each period, a tick history query, an operation-log query.
    void floodNext(Client &c)
    {
        while (c.outstanding < floodWindow) {
            const uint64_t k = c.sent++ % 8;
            ++c.outstanding;
            if (k < 6) {
                static const KChartPeriod periods[6] = {{0, 1}, {0, 5}, {0, 60}, {1, 0}, {2, 0}, {3, 0}};
                sendAll(c.qfd, buildKChartQuery(QStringLiteral("TXF1"), periods[k]));
            } else if (k == 6) {
                sendAll(c.qfd, buildHistoryTickQuery(QStringLiteral("TXF1"), tradingDate, timeOfDayFraction(8, 45)));
            } else {
                sendAll(c.tfd, buildOperationLogQuery(tradingDate - 30, tradingDate));
            }
        }
    }

    static bool lastPage(const PacketView &p, int totalAt, int pageAt)
    {
        const int32_t total = p.i32(totalAt), page = p.i32(pageAt);
        return total == 0 || page >= total;
    }

    void onFloodReply(Client &c, uint16_t code, const PacketView &p)
    {
        std::atomic<uint64_t> *counter = nullptr;
        bool done = false;
        if (code == 6009) {
            done = lastPage(p, 19, 23);
            counter = &chartReplies;
        } else if (code == 6004) {
            done = lastPage(p, 12, 16);
            counter = &tickReplies;
        } else if (code == 2211) {
            done = lastPage(p, 8, 12);
            counter = &logReplies;
        }
        if (!done)
            return;
        if (g_measure.load(std::memory_order_relaxed))
            ++*counter;
        --c.outstanding;
        floodNext(c);
    }

    void onPacket(Client &c, bool quote, QByteArrayView bytes)
    {
        const PacketView p(bytes);
        const uint16_t code = p.code();
        if (c.group == 2 && c.st == St::Live && (code == 6009 || code == 6004 || code == 2211)) {
            onFloodReply(c, code, p);
            return;
        }
        if (code == 6001 && quote) {
            if (!g_measure.load(std::memory_order_relaxed))
                return;
            const double stamp = p.f64(8 + 22) * 86400000.0;
            const double lat = nowMs() - (stamp - g_offsetMs);
            hist[c.group].add(lat);
            ++quotes[c.group];
            return;
        }
        if (code != 9001)
            return;
        const TextCommand t = decodeTextCommand(bytes);
        const QString word = Big5::decode(t.word);
        if (!quote && c.st == St::TLogin) {
            if (word == CommandWord::LoginSuccess) {
                c.token = t.argument.toByteArray();
                c.st = St::QConnecting;
                c.qfd = connectTo(c, qport, true);
            } else {
                std::fprintf(stderr, "%s: trading login refused: %s\n", c.account.c_str(), qPrintable(word));
                restart(c);
            }
        } else if (quote && c.st == St::QLogin) {
            if (word == CommandWord::LoginSuccess) {
                if (c.group != 2)
                    sendAll(c.qfd, buildTextCommand(CommandWord::SubscribeFutures));
                c.st = St::Live;
                c.liveAt = nowMs();
                ++live[c.group];
                lastLive[c.group] = c.liveAt;
                if (c.group == 2) {
                    c.outstanding = 0;
                    floodNext(c);
                }
            } else {
                restart(c);
            }
        }
    }

    void onEvent(Client &c, bool quote, uint32_t events)
    {
        int &fd = quote ? c.qfd : c.tfd;
        if (fd < 0)
            return;
        if (events & EPOLLOUT) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                restart(c, quote);
                return;
            }
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.u64 = key(c.index, quote);
            epoll_ctl(epfd, EPOLL_CTL_MOD, fd, &ev);
            if (!quote && c.st == St::TConnecting) {
                c.st = St::TLogin;
                sendAll(fd, buildTradingLogin(QString::fromStdString(c.account), QString::fromStdString(c.password)));
            } else if (quote && c.st == St::QConnecting) {
                c.st = St::QLogin;
                sendAll(fd, buildQuoteLogin(QString::fromStdString(c.account), c.token));
            }
        }
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0) {
                    feedBytes(quote ? c.qs : c.ts, QByteArrayView(buf, n),
                              [&](QByteArrayView pkt) { onPacket(c, quote, pkt); });
                    if ((quote ? c.qfd : c.tfd) < 0)
                        return;
                    continue;
                }
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    // A quote connection refused before its login: only it is tried again.
                    if (quote && c.st == St::QLogin)
                        c.st = St::QConnecting;
                    restart(c, quote && c.st == St::QConnecting);
                    return;
                }
                break;
            }
        }
    }

    void run()
    {
        epfd = epoll_create1(0);
        std::vector<epoll_event> events(1024);
        std::vector<Client *> byIndex;
        int maxIndex = 0;
        for (Client *c : clients)
            maxIndex = std::max(maxIndex, c->index);
        byIndex.assign(size_t(maxIndex) + 1, nullptr);
        for (Client *c : clients)
            byIndex[size_t(c->index)] = c;
        while (!g_stop.load()) {
            const double now = nowMs();
            const int group = g_startGroup.load();
            for (Client *c : clients) {
                if (c->st == St::Waiting && (c->group == 2 ? g_floodStart.load() : c->group <= group) && c->retryAt <= now) {
                    c->st = St::TConnecting;
                    c->tfd = connectTo(*c, tport, false);
                } else if (c->quoteRetry && c->st == St::QConnecting && c->retryAt <= now) {
                    c->quoteRetry = false;
                    c->qfd = connectTo(*c, qport, true);
                }
            }
            const int n = epoll_wait(epfd, events.data(), int(events.size()), 5);
            for (int i = 0; i < n; ++i) {
                const uint64_t k = events[i].data.u64;
                Client *c = byIndex[size_t(k >> 1)];
                if (c)
                    onEvent(*c, (k & 1) != 0, events[i].events);
            }
        }
        for (Client *c : clients) {
            closeFd(c->tfd);
            closeFd(c->qfd);
        }
        ::close(epfd);
    }
};

// Blocking helper for the clock match: one logged-in trading connection.
struct Control
{
    int fd = -1;
    ReceiveState rs;
    std::vector<QByteArray> packets;

    bool open(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.9.9", &src.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src);
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(port);
        dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) == 0;
    }
    QByteArray take(uint16_t code)
    {
        for (;;) {
            for (size_t i = 0; i < packets.size(); ++i)
                if (PacketView(packets[i]).code() == code) {
                    QByteArray p = packets[i];
                    packets.erase(packets.begin(), packets.begin() + long(i) + 1);
                    return p;
                }
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return {};
            feedBytes(rs, QByteArrayView(buf, n), [&](QByteArrayView p) { packets.push_back(p.toByteArray()); });
        }
    }
};

bool serverCpu(pid_t pid, double *seconds, long *rssKb)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = s.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    unsigned long long ut = 0, st = 0;
    for (int k = 3; k <= 15; ++k) {
        in >> field;
        if (k == 14)
            ut = std::stoull(field);
        if (k == 15)
            st = std::stoull(field);
    }
    *seconds = double(ut + st) / double(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            *rssKb = std::stol(line.substr(6));
    return true;
}

std::string accountName(int i) { char b[16]; std::snprintf(b, sizeof b, "L%04d", i); return b; }
std::string passwordOf(int i) { char b[16]; std::snprintf(b, sizeof b, "pw%04d", i); return b; }

} // namespace

int main(int argc, char **argv)
{
    Options o;
#ifdef QUORVEL_SIM_EXECUTABLE
    o.sim = QUORVEL_SIM_EXECUTABLE;
#endif
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--clients") o.clients = std::stoi(v);
        else if (a == "--storm") o.storm = std::stoi(v);
        else if (a == "--rate") o.rate = std::stod(v);
        else if (a == "--seconds") o.seconds = std::stoi(v);
        else if (a == "--threads") o.threads = std::stoi(v);
        else if (a == "--data") o.data = v;
        else if (a == "--sim") o.sim = v;
        else if (a == "--hash") o.hash = v;
        else if (a == "--fanout") o.fanOut = std::stoi(v);
        else if (a == "--chart-flood") o.chartFlood = std::stoi(v);
        else if (a == "--flood-window") o.floodWindow = std::max(1, std::stoi(v));
        else if (a == "--budget") o.budget = std::stod(v);
        else if (a == "--port") { o.tradingPort = std::stoi(v); o.quotePort = o.tradingPort + 1; }
        else { std::fprintf(stderr, "unknown option %s\n", a.c_str()); return 2; }
    }
    const int total = o.clients + o.storm + o.chartFlood;
    // Every account the runs need (the database in --data is reused, so they are hashed once).
    const int accounts = std::max(total, 3000);
    std::system(("mkdir -p " + o.data).c_str());
    const std::string cfg = o.data + "/load.ini";
    {
        std::ofstream f(cfg);
        f << "[server]\nmaxLogins=" << accounts + 10 << "\nmaxConnections=" << 2 * accounts + 400 << "\n";
        if (o.fanOut > 0)
            f << "fanOutThreads=" << o.fanOut << "\n";
        if (o.budget >= 0)
            f << "requestsPerSecond=" << o.budget << "\n";
        f << "[storage]\npasswordHash=" << o.hash << "\n[commentary]\nintervalSeconds=0\n";
        f << "[accounts]\nsize=" << accounts + 1 << "\n";
        for (int i = 1; i <= accounts; ++i)
            f << i << "\\account=" << accountName(i) << "\n" << i << "\\password=" << passwordOf(i) << "\n";
        f << accounts + 1 << "\\account=LOADCTL\n" << accounts + 1 << "\\password=loadctl\n";
    }
    signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string log = o.data + "/sim.log";
        const int lf = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(lf, 1);
        dup2(lf, 2);
        const int nul = ::open("/dev/null", O_RDONLY);
        dup2(nul, 0);
        const std::string rate = std::to_string(o.rate), tp = std::to_string(o.tradingPort), qp = std::to_string(o.quotePort);
        execl(o.sim.c_str(), o.sim.c_str(), "--config", cfg.c_str(), "--data", o.data.c_str(), "--rate", rate.c_str(),
              "--trading-port", tp.c_str(), "--quote-port", qp.c_str(), "--clock-start", "2026-12-16 10:00", nullptr);
        _exit(127);
    }
    // Wait for the server (the first start hashes every account).
    Control ctl;
    const double waitStart = nowMs();
    for (;;) {
        if (ctl.open(uint16_t(o.tradingPort)))
            break;
        ::close(ctl.fd);
        if (nowMs() - waitStart > 600000 || waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "the simulator did not start (see %s/sim.log)\n", o.data.c_str());
            return 1;
        }
        usleep(200000);
    }
    Worker::sendAll(ctl.fd, buildTradingLogin("LOADCTL", "loadctl"));
    const QByteArray w = ctl.take(9001);
    if (w.isEmpty() || Big5::decode(decodeTextCommand(w).word) != CommandWord::LoginSuccess) {
        std::fprintf(stderr, "control login failed\n");
        kill(pid, SIGTERM);
        return 1;
    }
    // Match the clocks: the GDATETIME round trip with the least time wins.
    double bestRtt = 1e9;
    for (int k = 0; k < 50; ++k) {
        const double t0 = nowMs();
        Worker::sendAll(ctl.fd, buildTextCommand(CommandWord::ServerDateTime));
        const QByteArray r = ctl.take(9000);
        const double t1 = nowMs();
        if (r.isEmpty())
            break;
        const double server = PacketView(r).f64(8) * 86400000.0;
        if (t1 - t0 < bestRtt) {
            bestRtt = t1 - t0;
            // The server's clock has ms steps: its reading lies in [s, s+1).
            g_offsetMs = server + 0.5 - (t0 + t1) / 2;
        }
        usleep(2000);
    }

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < total; ++i) {
        auto c = std::make_unique<Client>();
        c->index = i;
        c->group = i < o.clients ? 0 : i < o.clients + o.storm ? 1 : 2;
        c->account = accountName(i + 1);
        c->password = passwordOf(i + 1);
        // 10 clients per address: 127.0.1.x, 127.0.2.x, ... as the machines of a classroom.
        c->source.s_addr = htonl((127u << 24) | (uint32_t(1 + i / 2500) << 16) | (uint32_t(1 + (i / 10) / 250) << 8) | uint32_t(1 + (i / 10) % 250));
        clients.push_back(std::move(c));
    }
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < o.threads; ++t) {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->tport = uint16_t(o.tradingPort);
        workers.back()->qport = uint16_t(o.quotePort);
        workers.back()->floodWindow = o.floodWindow;
        // The market day of the fixed clock start below.
        workers.back()->tradingDate = toDayCount(QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    }
    for (int i = 0; i < total; ++i)
        workers[size_t(i % o.threads)]->clients.push_back(clients[size_t(i)].get());
    std::vector<std::thread> threads;
    for (auto &wk : workers)
        threads.emplace_back([&wk] { wk->run(); });

    auto liveOf = [&](int g) {
        int n = 0;
        for (auto &wk : workers)
            n += wk->live[g].load();
        return n;
    };
    auto lastLiveOf = [&](int g) {
        double t = 0;
        for (auto &wk : workers)
            t = std::max(t, wk->lastLive[g].load());
        return t;
    };

    // The first storm: N clients at once.
    const double s0 = nowMs();
    g_startGroup = 0;
    while (liveOf(0) < o.clients && nowMs() - s0 < 300000)
        usleep(10000);
    const double storm0 = (lastLiveOf(0) - s0) / 1000.0;
    if (o.chartFlood > 0) {
        // The flood logs in after the others (and past the storm's group), and starts at once.
        g_floodStart = true;
        const double f0 = nowMs();
        while (liveOf(2) < o.chartFlood && nowMs() - f0 < 60000)
            usleep(10000);
    }
    int refused = 0;
    for (auto &wk : workers)
        refused += wk->refusedConnects.load();
    usleep(2000000); // settle

    auto measure = [&](int seconds, bool stormToo, double *stormTime) {
        for (auto &wk : workers) {
            wk->hist[0] = Histogram();
            wk->hist[1] = Histogram();
            wk->quotes[0] = wk->quotes[1] = 0;
            wk->chartReplies = wk->tickReplies = wk->logReplies = 0;
        }
        double cpu0 = 0, cpu1 = 0;
        long rss = 0, peakRss = 0;
        serverCpu(pid, &cpu0, &rss);
        const double t0 = nowMs();
        g_measure = true;
        if (stormToo)
            g_startGroup = 1;
        bool stormDone = !stormToo;
        while (nowMs() - t0 < seconds * 1000.0 || (!stormDone && nowMs() - t0 < 300000)) {
            usleep(100000);
            double c = 0;
            serverCpu(pid, &c, &rss);
            peakRss = std::max(peakRss, rss);
            if (!stormDone && liveOf(1) >= o.storm) {
                stormDone = true;
                *stormTime = (lastLiveOf(1) - t0) / 1000.0;
            }
        }
        g_measure = false;
        const double t1 = nowMs();
        serverCpu(pid, &cpu1, &rss);
        peakRss = std::max(peakRss, rss);
        Histogram h;
        uint64_t q = 0, charts = 0, ticks = 0, logs = 0;
        for (auto &wk : workers) {
            h.merge(wk->hist[0]);
            q += wk->quotes[0];
            charts += wk->chartReplies.load();
            ticks += wk->tickReplies.load();
            logs += wk->logReplies.load();
        }
        const double secs = (t1 - t0) / 1000.0;
        char flood[96] = "";
        if (o.chartFlood > 0)
            std::snprintf(flood, sizeof flood, " %5d | %8.1f | %8.1f | %8.1f |", o.chartFlood, double(charts) / secs,
                          double(ticks) / secs, double(logs) / secs);
        std::printf("| %5d | %4.0f | %s | %9.0f | %7.1f | %7.1f | %6.1f %% | %6.1f | %s |%s\n", o.clients, o.rate,
                    stormToo ? "during a storm of the next" : "steady                    ", double(q) / ((t1 - t0) / 1000.0),
                    h.quantile(0.5), h.quantile(0.99), 100.0 * (cpu1 - cpu0) / ((t1 - t0) / 1000.0), double(peakRss) / 1024.0,
                    stormToo ? (stormDone ? (std::to_string(*stormTime).substr(0, 5) + " s for " + std::to_string(o.storm)).c_str() : "not done")
                             : (std::to_string(storm0).substr(0, 5) + " s for " + std::to_string(o.clients)).c_str(),
                    flood);
        std::fflush(stdout);
    };
    std::printf("# clock match: best GDATETIME round trip %.3f ms; %d reconnects during the first storm\n", bestRtt, refused);
    std::printf("| clients | q/s/product | phase | quotes/s delivered | p50 ms | p99 ms | server CPU | RSS MiB | login storm |%s\n",
                o.chartFlood > 0 ? " flooding clients | chart replies/s | tick history/s | op-log history/s |" : "");
    double st = 0;
    measure(o.seconds, false, &st);
    if (o.storm > 0)
        measure(o.seconds, true, &st);

    g_stop = true;
    for (auto &t : threads)
        t.join();
    ::close(ctl.fd);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}
