// The simulator is killed (SIGKILL) while a client streams market orders into it, then started
// again on the same database. Every order the client saw accepted must still be listed, filled,
// with its position or its closed trade; nothing may be half-written and nothing invented.

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/receivestate.h"
#include "protocol/records.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <sys/prctl.h>

#ifndef QUORVEL_SIM_EXECUTABLE
#error "QUORVEL_SIM_EXECUTABLE must name the simulator executable"
#endif

namespace {

// Generous on purpose: a loaded two-core machine or a sanitizer build is many times slower.
constexpr int StartTimeoutMs = 120000;
constexpr int ReplyTimeoutMs = 60000;
// Orders written but not yet answered: enough that the simulator is busy with orders when the
// kill comes, not idle between them.
constexpr int Window = 48;
constexpr const char *Account = "STUDENT01";
constexpr const char *Password = "student01";
constexpr const char *Product = "TXF1";

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The real executable as a child process. Whatever way the test leaves, the child goes with it:
// the destructor kills it, and the kernel kills it if the test process itself dies.
class SimProcess
{
public:
    ~SimProcess() { kill(); }

    bool start(const QString &dataDir, const QString &configFile, QString *error)
    {
        kill();
        m_log.clear();
        m_tradingPort = 0;
        m_proc = std::make_unique<QProcess>();
        m_proc->setProgram(QStringLiteral(QUORVEL_SIM_EXECUTABLE));
        // Port 0: the system picks free ports and the simulator names them in its start line.
        m_proc->setArguments({"--config", configFile, "--data", dataDir, "--trading-port", "0", "--quote-port", "0",
                              "--rate", "10", "--clock-start", "2026-12-16 10:00"});
        m_proc->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_proc->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(m_proc.get(), &QProcess::readyReadStandardError, m_proc.get(),
                         [this] { m_log += m_proc->readAllStandardError(); });
        m_proc->start();
        if (!m_proc->waitForStarted(StartTimeoutMs)) {
            *error = QStringLiteral("cannot start %1: %2").arg(m_proc->program(), m_proc->errorString());
            return false;
        }
        static const QRegularExpression startLine(QStringLiteral("trading server on \\S+:(\\d+), quote server on port"));
        QRegularExpressionMatch m;
        waitFor(
            [&] {
                m = startLine.match(QString::fromLocal8Bit(m_log));
                return m.hasMatch() || m_proc->state() == QProcess::NotRunning;
            },
            StartTimeoutMs);
        if (!m.hasMatch()) {
            *error = QStringLiteral("the simulator did not start listening; its output:\n") + log();
            return false;
        }
        m_tradingPort = quint16(m.captured(1).toUInt());
        return m_tradingPort != 0;
    }

    bool running() const { return m_proc && m_proc->state() != QProcess::NotRunning; }
    quint16 tradingPort() const { return m_tradingPort; }
    QString log() const { return QString::fromLocal8Bit(m_log); }

    // SIGKILL: no handler, no clean-up, the database is left as the instant found it.
    bool kill()
    {
        if (!running())
            return false;
        m_proc->kill();
        m_proc->waitForFinished(StartTimeoutMs);
        return m_proc->exitStatus() == QProcess::CrashExit;
    }

    // SIGTERM: the orderly stop; the exit code tells whether it went well.
    bool terminate(int *exitCode)
    {
        if (!running())
            return false;
        m_proc->terminate();
        if (!m_proc->waitForFinished(StartTimeoutMs))
            return false;
        *exitCode = m_proc->exitCode();
        return m_proc->exitStatus() == QProcess::NormalExit;
    }

private:
    std::unique_ptr<QProcess> m_proc;
    QByteArray m_log;
    quint16 m_tradingPort = 0;
};

// One trading connection with the protocol library's reassembler; packets queue up until taken.
class TradingClient : public QObject
{
public:
    TradingClient()
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            feedBytes(m_state, m_socket.readAll(), [this](QByteArrayView p) { m_packets << p.toByteArray(); });
        });
    }

    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, ReplyTimeoutMs);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &packet)
    {
        m_socket.write(packet);
        m_socket.flush();
    }
    QList<QByteArray> takeAll() { return std::exchange(m_packets, {}); }

    // The reply word of a trading login.
    QString login()
    {
        send(buildTradingLogin(Account, Password));
        QString word;
        waitFor(
            [&] {
                for (const QByteArray &p : takeAll())
                    if (PacketView(p).code() == 9001)
                        word = Big5::decode(decodeTextCommand(p).word);
                return !word.isEmpty();
            },
            ReplyTimeoutMs);
        return word;
    }

    // The records of one complete paged reply to a text command; nullopt on time-out.
    std::optional<QList<QByteArray>> list(const QString &word, uint16_t code, int recordSize)
    {
        send(buildTextCommand(word));
        QList<QByteArray> records;
        bool complete = false;
        waitFor(
            [&] {
                for (const QByteArray &p : takeAll()) {
                    const PacketView v(p);
                    if (complete || v.code() != code)
                        continue;
                    const int total = v.i32(8);
                    const int page = v.i32(12);
                    const int count = v.u16(16);
                    if (page == 1)
                        records.clear();
                    if (page == 1 || total >= page)
                        for (int i = 0; i < count; ++i)
                            records << v.slice(18 + i * recordSize, recordSize).toByteArray();
                    complete = total == 0 || page == total;
                }
                return complete;
            },
            ReplyTimeoutMs);
        if (!complete)
            return std::nullopt;
        return records;
    }

private:
    QTcpSocket m_socket;
    ReceiveState m_state;
    QList<QByteArray> m_packets;
};

QByteArray marketOrder(int side)
{
    OrderRequest o;
    o.account = Account;
    o.priceKind = PriceMarket;
    o.productId = Product;
    o.productName = QStringLiteral("台指期");
    o.side = int8_t(side);
    o.quantity = 1;
    o.tradingDate = toDayCount(QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    o.positionKey = -1;
    o.source = SourceGeneralBar;
    return buildOrder(o);
}

// What the client knows over every run of one database.
struct Ledger
{
    QSet<int32_t> accepted; // order numbers of every 1009 received
    int sent = 0;           // every 1100 written
    int nextSide = 1;
};

} // namespace

class TestSimCrash : public QObject
{
    Q_OBJECT

private:
    // A first order, repeated until the freshly started market has a price to fill it at.
    void primeMarket(TradingClient &c, Ledger &ledger)
    {
        QString lastRefusal;
        bool accepted = false;
        waitFor(
            [&] {
                c.send(marketOrder(ledger.nextSide));
                ++ledger.sent;
                bool answered = false;
                waitFor(
                    [&] {
                        for (const QByteArray &p : c.takeAll()) {
                            const PacketView v(p);
                            if (v.code() == 1009) {
                                ledger.accepted.insert(OrderRecord(v.slice(8, OrderRecord::Size)).orderNumber());
                                answered = accepted = true;
                            } else if (v.code() == 1102) {
                                const ResultMessage r = decodeResult(p);
                                lastRefusal = QStringLiteral("%1 %2").arg(r.code).arg(r.text);
                                answered = true;
                            }
                        }
                        return answered;
                    },
                    ReplyTimeoutMs);
                if (accepted)
                    ledger.nextSide = -ledger.nextSide;
                else if (answered)
                    QThread::msleep(200); // no quote yet: the market takes its first step soon
                return accepted || !answered;
            },
            StartTimeoutMs);
        QVERIFY2(accepted, qPrintable(lastRefusal.isEmpty() ? QStringLiteral("no answer to the first order")
                                                            : "no order was accepted; last refusal: " + lastRefusal));
    }

    // Streams orders for killAfterMs, at most Window unanswered and the window topped up as answers
    // come, then kills the simulator with a window of orders in flight. The simulator answers a
    // whole batch after working through it, so the moment of the kill, not a count of answers,
    // decides where in that work it lands.
    void streamAndKill(TradingClient &c, SimProcess &sim, int killAfterMs, Ledger &ledger)
    {
        int sentHere = 0, answered = 0, refused = 0;
        QString lastRefusal;
        auto drain = [&] {
            for (const QByteArray &p : c.takeAll()) {
                const PacketView v(p);
                if (v.code() == 1009) {
                    ledger.accepted.insert(OrderRecord(v.slice(8, OrderRecord::Size)).orderNumber());
                    ++answered;
                } else if (v.code() == 1102) {
                    const ResultMessage r = decodeResult(p);
                    lastRefusal = QStringLiteral("%1 %2").arg(r.code).arg(r.text);
                    ++refused;
                    ++answered;
                }
            }
        };
        auto fillWindow = [&] {
            while (sentHere - answered < Window) {
                c.send(marketOrder(ledger.nextSide));
                ledger.nextSide = -ledger.nextSide;
                ++sentHere;
                ++ledger.sent;
            }
        };
        QDeadlineTimer killAt(killAfterMs);
        do {
            fillWindow();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            drain();
            QVERIFY2(sim.running(), qPrintable("the simulator ended by itself:\n" + sim.log()));
            QVERIFY2(c.connected(), "the simulator closed the trading connection");
            QVERIFY2(refused <= 20, qPrintable("orders keep being refused: " + lastRefusal));
        } while (!killAt.hasExpired());
        fillWindow();
        QVERIFY2(sim.kill(), "the simulator was not running at the kill");
        // Whatever was already on its way still arrives, and was sent only after its commit.
        waitFor(
            [&] {
                drain();
                return !c.connected();
            },
            ReplyTimeoutMs);
        drain();
    }

    // The lists after a restart against what the client saw before the kill.
    void checkLists(TradingClient &c, const Ledger &ledger)
    {
        const auto orderList = c.list(QStringLiteral("USERTXDATA"), 1010, OrderRecord::Size);
        QVERIFY2(orderList, "no complete order list (1010)");
        QHash<int32_t, OrderRecord> orders;
        for (const QByteArray &r : *orderList) {
            const OrderRecord o{QByteArrayView(r)};
            QVERIFY2(!orders.contains(o.orderNumber()), qPrintable(QStringLiteral("order %1 listed twice").arg(o.orderNumber())));
            orders.insert(o.orderNumber(), o);
        }
        for (const int32_t id : ledger.accepted)
            QVERIFY2(orders.contains(id), qPrintable(QStringLiteral("order %1 was accepted before the kill and is gone").arg(id)));

        int ours = 0, filledLots = 0, netLots = 0;
        for (const OrderRecord &o : std::as_const(orders)) {
            const QString id = QString::number(o.orderNumber());
            if (o.source() != 0) { // the simulator's own closing orders have source 0
                ++ours;
                QCOMPARE(o.productId(), QString::fromLatin1(Product));
                QCOMPARE(o.priceKind(), uint8_t(PriceMarket));
                QCOMPARE(o.quantity(), 1);
                // A market order is stored and filled in one step: a waiting one is half-written.
                QVERIFY2(o.state() == 1, qPrintable("market order " + id + " is listed but not filled"));
            }
            if (o.state() == 1) {
                QVERIFY2(o.fillPrice() > 0, qPrintable("filled order " + id + " has no fill price"));
                filledLots += o.quantity();
                netLots += o.side() * o.quantity();
            }
        }
        QVERIFY2(ours <= ledger.sent, qPrintable(QStringLiteral("%1 orders listed, only %2 sent").arg(ours).arg(ledger.sent)));
        // Listed beyond the accepted ones: committed while their 1009 was still on its way.
        qInfo("sent %d, seen accepted %lld, listed %d", ledger.sent, qlonglong(ledger.accepted.size()), ours);

        const auto openList = c.list(QStringLiteral("USEROPENTXDATA"), 1014, OrderRecord::Size);
        QVERIFY2(openList, "no complete open-position list (1014)");
        int openLots = 0, openNet = 0;
        for (const QByteArray &r : *openList) {
            const OrderRecord p{QByteArrayView(r)};
            const QString key = QString::number(p.positionKey());
            QVERIFY2(orders.contains(p.positionKey()), qPrintable("position " + key + " has no order"));
            const OrderRecord &o = orders[p.positionKey()];
            QVERIFY2(o.state() == 1, qPrintable("position " + key + " comes from an order that is not filled"));
            QCOMPARE(p.side(), o.side());
            QCOMPARE(p.fillPrice(), o.fillPrice());
            QVERIFY(p.quantity() > 0);
            openLots += p.quantity();
            openNet += p.side() * p.quantity();
        }
        QVERIFY2(openNet == netLots,
                 qPrintable(QStringLiteral("filled orders net %1 lots, open positions %2").arg(netLots).arg(openNet)));

        const auto closedList = c.list(QStringLiteral("USERCLOSETXDATA"), 1008, ClosedPositionRecord::Size);
        QVERIFY2(closedList, "no complete closed-position list (1008)");
        int closedLots = 0;
        for (const QByteArray &r : *closedList) {
            const ClosedPositionRecord t{QByteArrayView(r)};
            const QString what = QStringLiteral("closed trade %1/%2").arg(t.openOrderNumber()).arg(t.closeOrderNumber());
            QVERIFY2(orders.contains(t.openOrderNumber()) && orders.contains(t.closeOrderNumber()),
                     qPrintable(what + " names an order that is not listed"));
            const OrderRecord &opened = orders[t.openOrderNumber()];
            const OrderRecord &closing = orders[t.closeOrderNumber()];
            QVERIFY2(opened.state() == 1 && closing.state() == 1, qPrintable(what + ": an order is not filled"));
            QCOMPARE(t.side(), opened.side());
            QCOMPARE(int(closing.side()), -t.side());
            QCOMPARE(t.openFillPrice(), opened.fillPrice());
            QCOMPARE(t.closeFillPrice(), closing.fillPrice());
            QCOMPARE(t.profitPoints(), t.side() * (t.closeFillPrice() - t.openFillPrice()));
            closedLots += t.quantity();
        }
        // Each filled lot is either still open or was used up in a closed trade, on either side.
        QVERIFY2(filledLots == openLots + 2 * closedLots,
                 qPrintable(QStringLiteral("%1 lots filled, %2 open, %3 closed").arg(filledLots).arg(openLots).arg(closedLots)));
    }

    // The file itself, as the kill left it (opened read-only, so nothing is checkpointed).
    void checkDatabaseFile(const QString &file)
    {
        const QString name = QStringLiteral("crash-check");
        bool ok = false;
        QString result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery q(db);
                ok = q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next();
                if (ok)
                    result = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(name);
        QVERIFY2(ok, "cannot read the database after the kill");
        QCOMPARE(result, QStringLiteral("ok"));
    }

private slots:
    void killedWhileOrdering_data()
    {
        // Milliseconds of streaming before each kill; one kill per entry, each on the database the
        // previous one left.
        QTest::addColumn<QList<int>>("kills");
        QTest::newRow("first batch in flight") << QList<int>{0};
        QTest::newRow("early in the stream") << QList<int>{30};
        QTest::newRow("in the stream") << QList<int>{120};
        QTest::newRow("well into the stream") << QList<int>{500};
        QTest::newRow("killed again after a restart") << QList<int>{80, 0, 300};
        QTest::newRow("killed five times") << QList<int>{15, 200, 45, 0, 90};
    }

    void killedWhileOrdering()
    {
        QFETCH(QList<int>, kills);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dataDir = dir.filePath("data");
        const QString configFile = dir.filePath("sim.ini");
        {
            QFile f(configFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The cheapest password hash keeps the first start (which seeds the accounts) quick.
            f.write("[storage]\npasswordHash=min\n[commentary]\nintervalSeconds=0\n");
        }

        SimProcess sim;
        Ledger ledger;
        QString error;
        QVERIFY2(sim.start(dataDir, configFile, &error), qPrintable(error));
        auto client = std::make_unique<TradingClient>();
        QVERIFY(client->connectTo(sim.tradingPort()));
        QCOMPARE(client->login(), QStringLiteral("LOGIN_SUCCESS"));
        for (const int killAfterMs : kills) {
            primeMarket(*client, ledger);
            if (QTest::currentTestFailed())
                return;
            streamAndKill(*client, sim, killAfterMs, ledger);
            if (QTest::currentTestFailed())
                return;
            checkDatabaseFile(dataDir + "/quorvel-sim.db");
            if (QTest::currentTestFailed())
                return;

            QVERIFY2(sim.start(dataDir, configFile, &error), qPrintable(error));
            client = std::make_unique<TradingClient>();
            QVERIFY(client->connectTo(sim.tradingPort()));
            QCOMPARE(client->login(), QStringLiteral("LOGIN_SUCCESS"));
            checkLists(*client, ledger);
            if (QTest::currentTestFailed())
                return;
        }
        // The last run stops the orderly way; a sanitizer report or a failed close shows here.
        int exitCode = -1;
        QVERIFY2(sim.terminate(&exitCode), "the simulator did not stop on SIGTERM");
        QVERIFY2(exitCode == 0, qPrintable(QStringLiteral("exit code %1; output:\n%2").arg(exitCode).arg(sim.log())));
    }
};

QTEST_GUILESS_MAIN(TestSimCrash)
#include "tst_simcrash.moc"
