#include "protocolfixtures.h"
#include "recordingevents.h"

#include "protocol/dispatch.h"
#include "protocol/receivestate.h"

#include <QTest>

namespace {

QByteArray records(int n, int size, char fill = 'r')
{
    return QByteArray(qsizetype(n) * size, fill);
}

QByteArray orders(std::initializer_list<int> numbers)
{
    QByteArray all;
    for (int n : numbers)
        all += makeOrder(n + 1000, n);
    return all;
}

} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT
private slots:
    void tradingPagedCompletion_data();
    void tradingPagedCompletion();
    void orderChain();
    void quoteServerList();
    void results_data();
    void results();
    void orderEvents_data();
    void orderEvents();
    void simpleTradingMessages();
    void closeAtClose();
    void replyWords_data();
    void replyWords();
    void tradingFailuresAreContained();
    void productMasterChange();
    void replacedQuoteStores();
    void liveQuotesFeedQueues();
    void snapshotAndHistory();
    void chartDataForOtherProductIgnored();
    void chartCompletionEmptiesQueues();
    void newsAndClearNews();
    void quotePagedCompletion_data();
    void quotePagedCompletion();
    void quoteWords();
    void throughReassembler();
};

void TestDispatch::tradingPagedCompletion_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<QString>("event");
    QTest::newRow("1008") << 1008 << 102 << "closedPositionsComplete";
    QTest::newRow("1010") << 1010 << 116 << "ordersComplete";
    QTest::newRow("1014") << 1014 << 116 << "openPositionsComplete";
    QTest::newRow("1189") << 1189 << 20 << "topUpsComplete";
    QTest::newRow("2201") << 2201 << 44 << "settlementHistoryComplete";
    QTest::newRow("2202") << 2202 << 116 << "historyOrdersComplete";
    QTest::newRow("2203") << 2203 << 150 << "historyTradesComplete";
    QTest::newRow("2211") << 2211 << 300 << "operationLogComplete";
}

void TestDispatch::tradingPagedCompletion()
{
    QFETCH(int, code);
    QFETCH(int, recordSize);
    QFETCH(QString, event);
    ProtocolStores stores;
    RecordingTradingEvents ev;
    QVERIFY(dispatchTradingPacket(buildPage(uint16_t(code), 2, 1, records(2, recordSize), recordSize), stores, ev));
    QVERIFY(ev.calls.isEmpty());
    QVERIFY(dispatchTradingPacket(buildPage(uint16_t(code), 2, 2, records(1, recordSize), recordSize), stores, ev));
    QCOMPARE(ev.calls, QStringList{event});
    // A one-packet reply (total 0) completes at once.
    QVERIFY(dispatchTradingPacket(buildPage(uint16_t(code), 0, 1, records(3, recordSize), recordSize), stores, ev));
    QCOMPARE(ev.calls, (QStringList{event, event}));
    // Page above the total: nothing.
    QVERIFY(dispatchTradingPacket(buildPage(uint16_t(code), 2, 3, records(1, recordSize), recordSize), stores, ev));
    QCOMPARE(ev.calls.size(), 2);
}

void TestDispatch::orderChain()
{
    ProtocolStores stores;
    RecordingTradingEvents ev;
    dispatchTradingPacket(buildPage(1010, 0, 1, orders({1, 2}), OrderRecord::Size), stores, ev);
    dispatchTradingPacket(buildRecordPush(1009, makeOrder(1003, 3)), stores, ev);
    QCOMPARE(ev.calls, (QStringList{"ordersComplete", "orderPushed"}));
    QCOMPARE(stores.orders.count(), 3);
    QCOMPARE(stores.orders.at(0).orderNumber(), 3);
    dispatchTradingPacket(buildPage(1014, 0, 1, orders({7}), OrderRecord::Size), stores, ev);
    QCOMPARE(stores.openPositions.count(), 1);
    QCOMPARE(stores.orders.count(), 3); // other stores untouched
    dispatchTradingPacket(buildPage(2202, 0, 1, orders({8, 9}), OrderRecord::Size), stores, ev);
    QCOMPARE(stores.historyOrders.count(), 2);
}

void TestDispatch::quoteServerList()
{
    ProtocolStores stores;
    RecordingTradingEvents ev;
    QuoteServerRecordWriter a, b;
    a.setHost(QStringLiteral("10.0.0.1")).setPort(2222);
    b.setHost(QStringLiteral("10.0.0.2")).setPort(3333);
    const QByteArray p = buildCountedList(1004, a.toByteArray() + b.toByteArray(), QuoteServerRecord::Size);
    QVERIFY(dispatchTradingPacket(p, stores, ev));
    QCOMPARE(ev.calls, QStringList{"quoteServerListReceived"});
    QCOMPARE(stores.quoteServers.count(), 2);
    QCOMPARE(stores.quoteServers.at(1).host(), QStringLiteral("10.0.0.2"));
    QCOMPARE(stores.quoteServers.at(1).port(), 3333);
    // A list whose count runs past the packet: the entries that fit stay, nothing follows.
    QByteArray cut = p;
    cut[8] = char(3);
    QVERIFY(!dispatchTradingPacket(cut, stores, ev));
    QCOMPARE(ev.calls.size(), 1);
    QCOMPARE(stores.quoteServers.count(), 2);
}

void TestDispatch::results_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("call");
    QTest::newRow("1102 code 0 ends session") << buildResultPacket(1102, 0, QStringLiteral("x")) << "resultEndsSession";
    QTest::newRow("1102 code 5") << buildResultPacket(1102, 5, QStringLiteral("超出額度")) << "orderResult 5 超出額度";
    // 200 double-byte characters: the 127 that fit in 255 bytes arrive, none cut in half.
    QTest::newRow("1102 long text") << buildResultPacket(1102, 5, QStringLiteral("超").repeated(200))
                                    << QStringLiteral("orderResult 5 ") + QStringLiteral("超").repeated(127);
    QTest::newRow("1102 code 1 is a result") << buildResultPacket(1102, 1, QStringLiteral("ok")) << "orderResult 1 ok";
    QTest::newRow("1111 success") << buildResultPacket(1111, 1, QString()) << "orderActionSucceeded 1111 true";
    QTest::newRow("1117 success, no sound") << buildResultPacket(1117, 1, QString()) << "orderActionSucceeded 1117 false";
    QTest::newRow("1119 success") << buildResultPacket(1119, 1, QString()) << "orderActionSucceeded 1119 true";
    QTest::newRow("1119 code 0") << buildResultPacket(1119, 0, QString()) << "resultEndsSession";
    QTest::newRow("1117 failure") << buildResultPacket(1117, -2, QStringLiteral("已成交")) << "orderResult -2 已成交";
}

void TestDispatch::results()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, call);
    ProtocolStores stores;
    RecordingTradingEvents ev;
    QVERIFY(dispatchTradingPacket(packet, stores, ev));
    QCOMPARE(ev.calls, QStringList{call});
}

void TestDispatch::orderEvents_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("11") << 11 << QStringList{"orderFilled"};
    QTest::newRow("12") << 12 << QStringList{"orderDeleted"};
    QTest::newRow("13 ignored") << 13 << QStringList{};
    QTest::newRow("14") << 14 << QStringList{"tradingStopped"};
    QTest::newRow("0 ignored") << 0 << QStringList{};
}

void TestDispatch::orderEvents()
{
    QFETCH(int, code);
    QFETCH(QStringList, calls);
    ProtocolStores stores;
    RecordingTradingEvents ev;
    QVERIFY(dispatchTradingPacket(buildOrderEvent(code), stores, ev));
    QCOMPARE(ev.calls, calls);
}

void TestDispatch::simpleTradingMessages()
{
    ProtocolStores stores;
    RecordingTradingEvents ev;
    MemberRecord m;
    m.name = QStringLiteral("王小明");
    dispatchTradingPacket(buildMemberRecordPacket(m), stores, ev);
    ProfitSummary p;
    p.todayDeduction = 42;
    dispatchTradingPacket(buildProfitSummaryPacket(p), stores, ev);
    dispatchTradingPacket(buildSettlementState(true), stores, ev);
    dispatchTradingPacket(buildSettlementState(false), stores, ev);
    dispatchTradingPacket(buildAccountChanged(), stores, ev);
    dispatchTradingPacket(buildServerDateTime(46000.5), stores, ev);
    dispatchTradingPacket(buildUserAdvisers(QStringLiteral("  王大明,李四, ")), stores, ev);
    QVERIFY(dispatchTradingPacket(PacketBuilder(4444, 20).take(), stores, ev)); // unknown: ignored
    QCOMPARE(ev.calls, (QStringList{"memberRecordReceived 王小明", "profitSummaryReceived 42", "settlementStateChanged true",
                                    "settlementStateChanged false", "accountDataChanged",
                                    "serverDateTimeReceived 46000.5", "adviserFilterReceived 王大明,李四,"}));
}

void TestDispatch::closeAtClose()
{
    ProtocolStores stores;
    stores.classParams.append(makeClassParam(QStringLiteral("TX"), 0));
    stores.classParams.append(makeClassParam(QStringLiteral("MX"), 0));
    RecordingTradingEvents ev;
    dispatchTradingPacket(buildCloseAtCloseReply(QStringLiteral("MX "), 1, QStringLiteral("設定成功")), stores, ev);
    QCOMPARE(stores.classParams.at(1).closeAtClose(), uint8_t(1));
    QCOMPARE(stores.classParams.at(0).closeAtClose(), uint8_t(0));
    dispatchTradingPacket(buildCloseAtCloseReply(QStringLiteral("MX"), 7, QStringLiteral("其他")), stores, ev);
    QCOMPARE(stores.classParams.at(1).closeAtClose(), uint8_t(1)); // only 0 and 1 reach the store
    dispatchTradingPacket(buildCloseAtCloseReply(QStringLiteral("TX"), -3, QStringLiteral("失敗")), stores, ev);
    QCOMPARE(stores.classParams.at(0).closeAtClose(), uint8_t(0));
    QCOMPARE(ev.calls, (QStringList{"closeAtCloseChanged MX  1 設定成功", "closeAtCloseChanged MX 7 其他",
                                    "closeAtCloseFailed 錯誤碼: -3, 說明: 失敗"}));
}

void TestDispatch::replyWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QString>("call"); // after tradingReplyReceived; empty: nothing more
    QTest::newRow("KICK") << "KICK" << QByteArray() << "tradingKicked";
    QTest::newRow("LOGIN_SUCCESS") << "LOGIN_SUCCESS" << QByteArray("tok123") << "tradingLoginSucceeded tok123";
    QTest::newRow("trailing blank") << "LOGIN_SUCCESS " << QByteArray("tok") << "";
    QTest::newRow("lower case") << "login_success" << QByteArray() << "";
    QTest::newRow("ACCOUNT_ERROR") << "ACCOUNT_ERROR" << QByteArray() << "loginRefused ACCOUNT_ERROR 登入資料有誤";
    QTest::newRow("ACCOUNT_EXIST") << "ACCOUNT_EXIST" << QByteArray() << "accountAlreadyLoggedIn";
    QTest::newRow("ACC_NON_USE") << "ACC_NON_USE" << QByteArray() << "loginRefused ACC_NON_USE 帳號已停用";
    QTest::newRow("ACC_NON_STAR") << "ACC_NON_STAR" << QByteArray() << "loginRefused ACC_NON_STAR 帳號尚未啟用";
    QTest::newRow("ACC_ENDDATE") << "ACC_ENDDATE" << QByteArray() << "loginRefused ACC_ENDDATE 帳號使用期限已到期";
    QTest::newRow("MAX_LOGINED") << "MAX_LOGINED" << QByteArray() << "loginRefused MAX_LOGINED 伺服器已達最大上線人數";
    QTest::newRow("CHGPWD_SUCCESS") << "CHGPWD_SUCCESS" << QByteArray() << "passwordChanged";
    QTest::newRow("CHGPWD_ERR") << "CHGPWD_ERR" << QByteArray() << "passwordChangeFailed 密碼變更失敗";
    QTest::newRow("ANSER_SUCCESS") << "ANSER_SUCCESS" << QByteArray() << "advisersSaved 自訂投顧人物儲存成功";
    QTest::newRow("ANSER_ERR") << "ANSER_ERR" << QByteArray() << "advisersSaveFailed 自訂投顧人物儲存失敗";
    QTest::newRow("CLEARNEWS is a quote word") << "CLEARNEWS" << QByteArray() << "";
    QTest::newRow("prefix only") << "KIC" << QByteArray() << "";
}

void TestDispatch::replyWords()
{
    QFETCH(QString, word);
    QFETCH(QByteArray, argument);
    QFETCH(QString, call);
    ProtocolStores stores;
    RecordingTradingEvents ev;
    QVERIFY(dispatchTradingPacket(buildReplyWord(word, argument), stores, ev));
    QStringList expected{"tradingReplyReceived"};
    if (!call.isEmpty())
        expected << call;
    QCOMPARE(ev.calls, expected);
}

void TestDispatch::tradingFailuresAreContained()
{
    ProtocolStores stores;
    RecordingTradingEvents ev;
    // Too short for its fields.
    QVERIFY(!dispatchTradingPacket(buildMemberRecordPacket({}).left(40), stores, ev));
    QVERIFY(!dispatchTradingPacket(PacketBuilder(2001, 10).take(), stores, ev));
    QVERIFY(!dispatchTradingPacket(QByteArray("\x88\x00\x05", 3), stores, ev));
    QVERIFY(ev.calls.isEmpty());
    // An event that throws is caught; the next packet is handled.
    ev.throwOn = QStringLiteral("ordersComplete");
    QVERIFY(!dispatchTradingPacket(buildPage(1010, 0, 1, orders({1}), OrderRecord::Size), stores, ev));
    QVERIFY(dispatchTradingPacket(buildOrderEvent(12), stores, ev));
    QCOMPARE(ev.calls, (QStringList{"ordersComplete", "orderDeleted"}));
}

void TestDispatch::productMasterChange()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev;
    const QByteArray two = productMasterPacket({makeProduct("TXF"), makeProduct("MXF")});
    dispatchQuotePacket(two, stores, ev);
    QCOMPARE(ev.calls, QStringList{"productMasterReceived"});
    dispatchQuotePacket(two, stores, ev); // the keep-alive re-send of the same list
    QCOMPARE(ev.calls, (QStringList{"productMasterReceived", "productMasterReceived"}));
    ev.calls.clear();
    dispatchQuotePacket(productMasterPacket({makeProduct("TXF"), makeProduct("MXF"), makeProduct("EXF")}), stores, ev);
    QCOMPARE(ev.calls, (QStringList{"productMasterChanged", "productMasterReceived"}));
    QCOMPARE(stores.productMaster.count(), 3);
}

void TestDispatch::replacedQuoteStores()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev;
    dispatchQuotePacket(buildCountedList(5006, makeClassParam("TX") + makeClassParam("MX"), ClassParamRecord::Size), stores, ev);
    dispatchQuotePacket(buildCountedList(5006, makeClassParam("EX"), ClassParamRecord::Size), stores, ev);
    QCOMPARE(stores.classParams.count(), 1);
    SessionTableRecordWriter s;
    s.setClassCode(QStringLiteral("TX")).setSession1Start(0.35);
    dispatchQuotePacket(buildCountedList(5021, s.toByteArray(), SessionTableRecord::Size), stores, ev);
    QCOMPARE(stores.sessionTable.at(0).session1Start(), 0.35);
    QCOMPARE(ev.calls, (QStringList{"classParamsReceived", "classParamsReceived", "sessionTableReceived"}));
}

void TestDispatch::liveQuotesFeedQueues()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev;
    ev.tickList = QStringLiteral("TXF");
    ev.combinedChart = QStringLiteral("MXF ");
    dispatchQuotePacket(productMasterPacket({makeProduct("TXF"), makeProduct("MXF"), makeProduct("EXF")}), stores, ev);
    dispatchQuotePacket(buildPage(6002, 0, 1, makeQuote("TXF", 100) + makeQuote("MXF", 200), QuoteRecord::Size), stores, ev);
    QCOMPARE(stores.quotes.count(), 2);

    dispatchQuotePacket(buildRecordPush(6001, makeQuote("TXF  ", 101)), stores, ev);
    dispatchQuotePacket(buildRecordPush(6001, makeQuote("MXF", 201)), stores, ev);
    dispatchQuotePacket(buildRecordPush(6001, makeQuote("EXF", 301)), stores, ev); // in the master, no quote yet
    QCOMPARE(stores.quotes.at(0).last(), 101);
    QCOMPARE(stores.quotes.at(1).last(), 201);
    QCOMPARE(stores.quotes.count(), 2);
    QCOMPARE(stores.tickDetailQueue.size(), 1);
    QCOMPARE(stores.kLineTickQueue.size(), 1);
    QuoteCopy head;
    QVERIFY(stores.tickDetailQueue.peekHead(head));
    QCOMPARE(QuoteRecord(head.data()).last(), 101);
    QVERIFY(stores.kLineTickQueue.peekHead(head));
    QCOMPARE(QuoteRecord(head.data()).last(), 201);

    // Both views on one product: one copy for each queue.
    ev.combinedChart = QStringLiteral("TXF");
    dispatchQuotePacket(buildRecordPush(6001, makeQuote("TXF", 102)), stores, ev);
    QCOMPARE(stores.tickDetailQueue.size(), 2);
    QCOMPARE(stores.kLineTickQueue.size(), 2);
    QVERIFY(!dispatchQuotePacket(buildRecordPush(6001, QByteArray(50, 'x')), stores, ev));
}

void TestDispatch::snapshotAndHistory()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev;
    dispatchQuotePacket(productMasterPacket({makeProduct("TXF")}), stores, ev);
    dispatchQuotePacket(buildPage(6002, 2, 1, makeQuote("TXF", 1), QuoteRecord::Size), stores, ev);
    dispatchQuotePacket(buildPage(6002, 2, 2, makeQuote("EXF", 2), QuoteRecord::Size), stores, ev);
    QCOMPARE(stores.quotes.count(), 1);
    const QList<QByteArray> ticks = buildPagedReply(6004, records(3, HistoryTickRecord::Size), HistoryTickRecord::Size, 16888);
    QCOMPARE(ticks.size(), 1);
    dispatchQuotePacket(ticks[0], stores, ev);
    QCOMPARE(stores.historyTicks.count(), 3);
    QCOMPARE(ev.calls, (QStringList{"productMasterReceived", "quoteSnapshotComplete", "historyTicksComplete 16888"}));
}

void TestDispatch::chartDataForOtherProductIgnored()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev(&stores);
    ev.minuteChart = QStringLiteral("TXF");
    ev.combinedChart = QStringLiteral("TXF");
    dispatchQuotePacket(buildPage(6007, 0, 1, records(4, MinuteRecord::Size), MinuteRecord::Size, 0, "TXF"), stores, ev);
    dispatchQuotePacket(buildPage(6009, 0, 1, records(5, KBarRecord::Size), KBarRecord::Size, 0, "TXF"), stores, ev);
    QCOMPARE(stores.minuteData.count(), 4);
    QCOMPARE(stores.kBars.count(), 5);
    ev.calls.clear();
    // The user switched to MXF; a late TXF reply changes nothing, not even by its page 1.
    ev.minuteChart = QStringLiteral("MXF");
    ev.combinedChart = QStringLiteral("MXF");
    for (int page = 1; page <= 2; ++page) {
        dispatchQuotePacket(buildPage(6007, 2, page, records(1, MinuteRecord::Size), MinuteRecord::Size, 0, "TXF"), stores, ev);
        dispatchQuotePacket(buildPage(6009, 2, page, records(1, KBarRecord::Size), KBarRecord::Size, 0, "TXF"), stores, ev);
    }
    QCOMPARE(stores.minuteData.count(), 4);
    QCOMPARE(stores.kBars.count(), 5);
    QVERIFY(ev.calls.isEmpty());
    // No chart product at all: everything is dropped.
    ev.minuteChart.clear();
    dispatchQuotePacket(buildPage(6007, 0, 1, QByteArray(), MinuteRecord::Size, 0, QString()), stores, ev);
    QVERIFY(ev.calls.isEmpty());
}

void TestDispatch::chartCompletionEmptiesQueues()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev(&stores);
    ev.minuteChart = ev.combinedChart = QStringLiteral("TXF");
    stores.tickDetailQueue.push(makeQuote("TXF", 1));
    stores.kLineTickQueue.push(makeQuote("TXF", 1));
    dispatchQuotePacket(buildPage(6007, 0, 1, records(1, MinuteRecord::Size), MinuteRecord::Size, 0, "TXF "), stores, ev);
    dispatchQuotePacket(buildPage(6009, 0, 1, records(1, KBarRecord::Size), KBarRecord::Size, 0, "TXF"), stores, ev);
    // Minute chart drawn first, then its queue emptied; K-line queue emptied before drawing.
    QCOMPARE(ev.calls, (QStringList{"minuteDataComplete queue=1", "kBarsComplete queue=0"}));
    QVERIFY(stores.tickDetailQueue.isEmpty());
    QVERIFY(stores.kLineTickQueue.isEmpty());
}

void TestDispatch::newsAndClearNews()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev;
    NewsRecordWriter n;
    n.setAdviser(QStringLiteral("王大明")).setRemark(QStringLiteral("台指偏多")).setTimeHHMM(930);
    dispatchQuotePacket(buildPage(6100, 0, 1, n.toByteArray() + n.toByteArray(), NewsRecord::Size), stores, ev);
    dispatchQuotePacket(buildRecordPush(6099, n.toByteArray()), stores, ev);
    dispatchQuotePacket(buildReplyWord(QStringLiteral("CLEARNEWS")), stores, ev);
    QCOMPARE(stores.news.count(), 0);
    dispatchQuotePacket(buildRecordPush(6099, n.toByteArray()), stores, ev);
    QCOMPARE(stores.news.at(0).remark(), QStringLiteral("台指偏多"));
    QCOMPARE(ev.calls, (QStringList{"newsHistoryComplete", "newsItemReceived 2", "newsCleared", "newsItemReceived 0"}));
}

void TestDispatch::quotePagedCompletion_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<QString>("event");
    QTest::newRow("6102") << 6102 << 11 << "advisersComplete";
    QTest::newRow("6200") << 6200 << 261 << "noticesComplete";
    QTest::newRow("6100") << 6100 << 175 << "newsHistoryComplete";
}

void TestDispatch::quotePagedCompletion()
{
    QFETCH(int, code);
    QFETCH(int, recordSize);
    QFETCH(QString, event);
    ProtocolStores stores;
    RecordingQuoteEvents ev;
    const QList<QByteArray> pages =
        buildPagedReply(uint16_t(code), records(5, recordSize), recordSize, 0, {}, 2);
    QCOMPARE(pages.size(), 3);
    for (const QByteArray &p : pages)
        QVERIFY(dispatchQuotePacket(p, stores, ev));
    QCOMPARE(ev.calls, QStringList{event});
}

void TestDispatch::quoteWords()
{
    ProtocolStores stores;
    RecordingQuoteEvents ev;
    dispatchQuotePacket(buildReplyWord(QStringLiteral("LOGIN_SUCCESS")), stores, ev);
    dispatchQuotePacket(buildReplyWord(QStringLiteral("KICK")), stores, ev);
    dispatchQuotePacket(buildReplyWord(QStringLiteral("KICK ")), stores, ev);
    dispatchQuotePacket(buildReplyWord(QStringLiteral("ACCOUNT_ERROR")), stores, ev);
    QCOMPARE(ev.calls, (QStringList{"quoteLoginSucceeded", "quoteKicked"}));
}

void TestDispatch::throughReassembler()
{
    // Bytes from the wire, one at a time, reach the dispatcher in order.
    ProtocolStores stores;
    RecordingTradingEvents ev;
    ReceiveState st;
    const QByteArray stream = QByteArray("\x00\x13", 2) + buildOrderEvent(11) + buildReplyWord(QStringLiteral("KICK"))
        + buildPage(1010, 0, 1, orders({4}), OrderRecord::Size);
    for (char c : stream)
        feedBytes(st, QByteArrayView(&c, 1), [&](QByteArrayView p) { dispatchTradingPacket(p, stores, ev); });
    QCOMPARE(ev.calls, (QStringList{"orderFilled", "tradingReplyReceived", "tradingKicked", "ordersComplete"}));
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
