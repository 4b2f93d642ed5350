#include "protocolfixtures.h"

#include "protocol/big5codec.h"
#include "protocol/commandwords.h"
#include "protocol/messages.h"
#include "protocol/recordstore.h"
#include "protocol/servermessages.h"

#include <QTest>

namespace {

void checkFrame(const QByteArray &p, int code, int length)
{
    QCOMPARE(int(p.size()), length);
    const PacketView v(p);
    QCOMPARE(int(v.u8(0)), 0x88);
    QCOMPARE(int(v.u32(2)), length);
    QCOMPARE(int(v.code()), code);
    QVERIFY(checkPacket(p.constData(), int(p.size())));
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void fixedLengths_data();
    void fixedLengths();
    void goldenPackets();
    void loginMessages();
    void changePassword();
    void order();
    void closeAll();
    void orderMaintenance();
    void advisers();
    void dateQueries();
    void quoteQueries();
    void kChartPeriods_data();
    void kChartPeriods();
    void lookupCommandText_data();
    void lookupCommandText();
    void pagedReplySplit_data();
    void pagedReplySplit();
    void serverReplies();
    void memberRecordRoundTrip();
};

void TestMessages::fixedLengths_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::newRow("1001") << buildTradingLogin("A", "B") << 1001 << 110;
    QTest::newRow("1002") << buildQuoteLogin("A", "tok") << 1002 << 110;
    QTest::newRow("1011") << buildChangePassword("A", "t", "B", "C") << 1011 << 212;
    QTest::newRow("1100") << buildOrder(OrderRequest()) << 1100 << 90;
    QTest::newRow("1103") << buildCloseAll(CloseAllRequest()) << 1103 << 75;
    QTest::newRow("1110") << buildStopPoints(1, 2, 3) << 1110 << 20;
    QTest::newRow("1116") << buildDeleteOrder(1, 1, "x", 1) << 1116 << 35;
    QTest::newRow("1118") << buildChangeOrder(ChangeOrderRequest()) << 1118 << 59;
    QTest::newRow("5008") << buildSetCloseAtClose("TX", 1) << 5008 << 20;
    QTest::newRow("6103") << buildSaveAdvisers({"a"}) << 6103 << 259;
    QTest::newRow("9002") << buildHistoryTickQuery("TXF", 1, 0.5) << 9002 << 56;
    QTest::newRow("9003") << buildMinuteQuery("TXF", 1) << 9003 << 48;
    QTest::newRow("9004") << buildKChartQuery("TXF", {}) << 9004 << 45;
    QTest::newRow("9006") << buildTopUpQuery(1, 2) << 9006 << 45;
    QTest::newRow("9007") << buildSettlementQuery(1, 2) << 9007 << 45;
    QTest::newRow("9008") << buildSettlementDetailQuery(1) << 9008 << 37;
    QTest::newRow("9009") << buildOperationLogQuery(1, 2) << 9009 << 45;
}

void TestMessages::fixedLengths()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, code);
    QFETCH(int, length);
    checkFrame(packet, code, length);
}

// Whole packets written out by hand, checksum included.
void TestMessages::goldenPackets()
{
    const QByteArray userData = QByteArray::fromHex("8853500000002923085553455244415441") + QByteArray(63, '\0');
    QCOMPARE(buildTextCommand(QStringLiteral("USERDATA")), userData);

    OrderRequest o;
    o.account = QStringLiteral("A01");
    o.priceKind = PriceLimit;
    o.productId = QStringLiteral("TXF");
    o.side = -1;
    o.limitPrice = 17250;
    o.quantity = 2;
    o.tradingDate = 46000;
    o.positionKey = -1;
    o.source = SourceGeneralBar;
    const QByteArray order = QByteArray::fromHex(
        "88b35a0000004c04034130310000000000000000000000000000000000010354584600000000000000000000000000000000"
        "000000000000000000000000ff6243000000000000000000000200000000000076e640ffffffff01");
    QCOMPARE(buildOrder(o).toHex(), order.toHex());
}

void TestMessages::loginMessages()
{
    const QByteArray p = buildTradingLogin(QStringLiteral(" TEST01 "), QStringLiteral("pw\t"));
    const PacketView v(p);
    QCOMPARE(v.strBytes(8, 50).toByteArray(), QByteArray("TEST01").toBase64());
    QCOMPARE(v.strBytes(59, 50).toByteArray(), QByteArray("pw").toBase64());
    const LoginRequest r = decodeLogin(p);
    QCOMPARE(r.account, QStringLiteral("TEST01"));
    QCOMPARE(r.password, QStringLiteral("pw"));

    const QByteArray token("S3ss10n+/=");
    const QByteArray q = buildQuoteLogin(QStringLiteral("TEST01"), token);
    QCOMPARE(PacketView(q).strBytes(59, 50).toByteArray(), token); // not encoded
    QCOMPARE(decodeLogin(q).sessionToken, token);
}

void TestMessages::changePassword()
{
    const QByteArray p = buildChangePassword(QStringLiteral("A01"), "tok", QStringLiteral("old"), QStringLiteral(" new "));
    const PacketView v(p);
    QCOMPARE(v.strBytes(8, 50).toByteArray(), QByteArray("A01").toBase64());
    QCOMPARE(v.strBytes(59, 50).toByteArray(), QByteArray("tok"));
    QCOMPARE(v.strBytes(110, 50).toByteArray(), QByteArray("old").toBase64());
    QCOMPARE(v.strBytes(161, 50).toByteArray(), QByteArray("new").toBase64());
    const ChangePasswordRequest r = decodeChangePassword(p);
    QCOMPARE(r.account, QStringLiteral("A01"));
    QCOMPARE(r.sessionToken, QByteArray("tok"));
    QCOMPARE(r.currentPassword, QStringLiteral("old"));
    QCOMPARE(r.newPassword, QStringLiteral("new"));
}

void TestMessages::order()
{
    OrderRequest o;
    o.account = QStringLiteral("A01");
    o.priceKind = PriceLimit;
    o.productId = QStringLiteral("TXF");
    o.productName = QStringLiteral("台指期");
    o.side = -1;
    o.limitPrice = 17250;
    o.stopProfit = 30;
    o.stopLoss = 20;
    o.quantity = 3;
    o.tradingDate = 46000;
    o.positionKey = -1;
    o.source = SourceSpeedBar;
    const QByteArray p = buildOrder(o);
    const PacketView v(p);
    QCOMPARE(v.str(8, 20), QStringLiteral("A01"));
    QCOMPARE(int(v.u8(29)), 1);
    QCOMPARE(v.str(30, 10), QStringLiteral("TXF"));
    QCOMPARE(v.strBytes(41, 20).toByteArray(), Big5::encode(QStringLiteral("台指期")));
    QCOMPARE(int(v.u8(62)), 0xFF); // short goes as byte 0xFF
    QCOMPARE(v.i32(63), 17250);
    QCOMPARE(v.i32(67), 30);
    QCOMPARE(v.i32(71), 20);
    QCOMPARE(int(v.i16(75)), 3);
    QCOMPARE(v.f64(77), 46000.0);
    QCOMPARE(v.i32(85), -1);
    QCOMPARE(int(v.u8(89)), 3);
    const OrderRequest back = decodeOrder(p);
    QCOMPARE(back.productName, o.productName);
    QCOMPARE(back.side, int8_t(-1));
    QCOMPARE(back.positionKey, -1);
    QVERIFY_THROWS_EXCEPTION(PacketError, decodeOrder(p.left(89)));
}

void TestMessages::closeAll()
{
    CloseAllRequest r;
    r.account = QStringLiteral("A01");
    r.priceKind = PriceLimit;
    r.productId = QStringLiteral("MXF");
    r.productName = QStringLiteral("小台");
    r.limitPrice = 17000;
    r.tradingDate = 46001;
    r.source = SourceSpeedBar;
    const QByteArray p = buildCloseAll(r);
    const PacketView v(p);
    QCOMPARE(v.i32(62), 17000);
    QCOMPARE(v.f64(66), 46001.0);
    QCOMPARE(int(v.u8(74)), 3);
    QCOMPARE(decodeCloseAll(p).productName, QStringLiteral("小台"));
}

void TestMessages::orderMaintenance()
{
    const QByteArray sp = buildStopPoints(4242, 15, 25);
    const PacketView stop(sp);
    QCOMPARE(stop.i32(8), 4242);
    QCOMPARE(stop.i32(12), 15); // stop-loss first
    QCOMPARE(stop.i32(16), 25);
    QCOMPARE(decodeStopPoints(sp).stopProfit, 25);

    const QByteArray d = buildDeleteOrder(77, 2, QStringLiteral("台指期"), -1);
    const PacketView del(d);
    QCOMPARE(del.i32(8), 77);
    QCOMPARE(int(del.u8(12)), 2);
    QCOMPARE(del.str(13, 20), QStringLiteral("台指期"));
    QCOMPARE(int(del.i8(34)), -1);
    const DeleteOrderRequest dr = decodeDeleteOrder(d);
    QCOMPARE(dr.productName, QStringLiteral("台指期"));
    QCOMPARE(dr.side, int8_t(-1));

    ChangeOrderRequest c;
    c.positionKey = 88;
    c.productId = QStringLiteral("TXF");
    c.productName = QStringLiteral("台指");
    c.side = 1;
    c.priceKind = PriceLimit;
    c.limitPrice = 17100;
    c.quantity = 2;
    c.newPriceKind = PriceMarket;
    c.newLimitPrice = 0;
    c.newQuantity = 1;
    const QByteArray cp = buildChangeOrder(c);
    const PacketView ch(cp);
    QCOMPARE(ch.i32(8), 88);
    QCOMPARE(ch.str(12, 10), QStringLiteral("TXF"));
    QCOMPARE(ch.str(23, 20), QStringLiteral("台指"));
    QCOMPARE(int(ch.i8(44)), 1);
    QCOMPARE(int(ch.u8(45)), 1);
    QCOMPARE(ch.i32(46), 17100);
    QCOMPARE(int(ch.i16(50)), 2);
    QCOMPARE(int(ch.u8(52)), 0);
    QCOMPARE(ch.i32(53), 0);
    QCOMPARE(int(ch.i16(57)), 1);
    QCOMPARE(decodeChangeOrder(cp).newQuantity, int16_t(1));

    const QByteArray cc = buildSetCloseAtClose(QStringLiteral("TX"), 1);
    const PacketView cac(cc);
    QCOMPARE(cac.str(8, 10), QStringLiteral("TX"));
    QCOMPARE(int(cac.u8(19)), 1);
    QCOMPARE(decodeSetCloseAtClose(cc).classCode, QStringLiteral("TX"));
}

void TestMessages::advisers()
{
    QCOMPARE(adviserListText({QStringLiteral("王大明"), QStringLiteral(" 李四 ")}), QStringLiteral("王大明, 李四 ,"));
    const QByteArray p = buildSaveAdvisers({QStringLiteral("王大明"), QStringLiteral("李四")});
    QCOMPARE(PacketView(p).str(8, 250), QStringLiteral("王大明,李四,"));
    QCOMPARE(decodeSaveAdvisers(p), QStringLiteral("王大明,李四,"));
    // 100 names of 3 characters: 700 bytes; the 35 whole names within 250 bytes are sent.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << QStringLiteral("王大明");
    const QByteArray cut = buildSaveAdvisers(many);
    QCOMPARE(int(PacketView(cut).u8(8)), 245);
    QCOMPARE(decodeSaveAdvisers(cut), QStringLiteral("王大明,").repeated(35));
    // A name that would end past the room is left out with the rest; no half character is sent.
    QStringList mixed(QStringLiteral("A").repeated(246));
    mixed << QStringLiteral("王大明") << QStringLiteral("B");
    QCOMPARE(decodeSaveAdvisers(buildSaveAdvisers(mixed)), QStringLiteral("A").repeated(246) + QLatin1Char(','));
}

void TestMessages::dateQueries()
{
    const struct
    {
        QByteArray packet;
        const char *word;
    } rows[] = {{buildTopUpQuery(46000, 46010), "GETRECHARGE"},
                {buildSettlementQuery(46000, 46010), "HSETTLEMENTVIEW"},
                {buildOperationLogQuery(46000, 46010), "GETUSRLOGVIEW"}};
    for (const auto &r : rows) {
        const PacketView v(r.packet);
        QCOMPARE(v.str(8, 20), QLatin1String(r.word));
        QCOMPARE(v.f64(29), 46000.0);
        QCOMPARE(v.f64(37), 46010.0);
        QCOMPARE(decodeDateRangeQuery(r.packet).endDate, 46010.0);
    }
    const QByteArray d = buildSettlementDetailQuery(45999);
    QCOMPARE(PacketView(d).str(8, 20), QStringLiteral("HTXPROFITVIEW"));
    QCOMPARE(PacketView(d).f64(29), 45999.0);
}

void TestMessages::quoteQueries()
{
    const double t = timeOfDayFraction(13, 45);
    QCOMPARE(t, (13 * 60 + 45) / 1440.0);
    const QByteArray h = buildHistoryTickQuery(QStringLiteral("TXF"), 46000, t);
    const PacketView hv(h);
    QCOMPARE(hv.str(8, 20), QStringLiteral("GETHSTKTICK"));
    QCOMPARE(hv.str(29, 10), QStringLiteral("TXF"));
    QCOMPARE(hv.f64(40), 46000.0);
    QCOMPARE(hv.f64(48), t);
    const QByteArray m = buildMinuteQuery(QStringLiteral("MXF"), 46001);
    QCOMPARE(PacketView(m).str(8, 20), QStringLiteral("GHTV1MINUTE"));
    QCOMPARE(PacketView(m).f64(40), 46001.0);
    const ProductQuery q = decodeProductQuery(h);
    QCOMPARE(q.productId, QStringLiteral("TXF"));
    QCOMPARE(q.timeOfDay, t);
}

void TestMessages::kChartPeriods_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("minutes");
    const int minutes[] = {1, 5, 10, 15, 30, 60};
    for (int i = 0; i < 6; ++i)
        QTest::addRow("%d minutes", minutes[i]) << i << 0 << minutes[i];
    QTest::newRow("day") << 6 << 1 << 0;
    QTest::newRow("week") << 7 << 2 << 0;
    QTest::newRow("month") << 8 << 3 << 0;
}

void TestMessages::kChartPeriods()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    QFETCH(int, minutes);
    const QByteArray p = buildKChartQuery(QStringLiteral("TXF"), kChartPeriodOf(index));
    const PacketView v(p);
    QCOMPARE(v.str(8, 20), QStringLiteral("GKCHART"));
    QCOMPARE(int(v.u8(40)), kind);
    QCOMPARE(v.i32(41), minutes);
}

void TestMessages::lookupCommandText_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("text");
    QTest::newRow("CHGPWD_ERR") << "CHGPWD_ERR" << QStringLiteral("密碼變更失敗");
    QTest::newRow("ANSER_SUCCESS") << "ANSER_SUCCESS" << QStringLiteral("自訂投顧人物儲存成功");
    QTest::newRow("ANSER_ERR") << "ANSER_ERR" << QStringLiteral("自訂投顧人物儲存失敗");
    QTest::newRow("trimmed") << " KICK " << QStringLiteral("伺服器中斷連線");
    QTest::newRow("CHGPWD is not CHGPWD_ERR") << "CHGPWD" << QStringLiteral("會員變更密碼");
    QTest::newRow("last entry") << "CHECKVERSION" << QStringLiteral("確認版本");
    QTest::newRow("unknown") << "NO_SUCH_WORD" << QString();
    QTest::newRow("case matters") << "kick" << QString();
}

void TestMessages::lookupCommandText()
{
    QFETCH(QString, word);
    QFETCH(QString, text);
    QCOMPARE(::lookupCommandText(word), text);
}

void TestMessages::pagedReplySplit_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    const int perOrder = (MaxPacketSize - 18) / 116; // 258
    QTest::newRow("none") << 1010 << 116 << 0 << 1;
    QTest::newRow("one page") << 1010 << 116 << perOrder << 1;
    QTest::newRow("just over") << 1010 << 116 << perOrder + 1 << 2;
    QTest::newRow("top-ups") << 1189 << 20 << 4000 << 3;
    QTest::newRow("history ticks") << 6004 << 24 << 2500 << 3;
    QTest::newRow("minutes") << 6007 << 16 << 1875 << 2;
    QTest::newRow("notices") << 6200 << 261 << 230 << 3;
}

void TestMessages::pagedReplySplit()
{
    QFETCH(int, code);
    QFETCH(int, recordSize);
    QFETCH(int, records);
    QFETCH(int, pages);
    QByteArray all;
    for (int i = 0; i < records; ++i) {
        QByteArray r(recordSize, char(i % 251));
        r[0] = char(i & 0xFF);
        r[1] = char(i >> 8);
        all += r;
    }
    const QList<QByteArray> out = buildPagedReply(uint16_t(code), all, recordSize, 17000, QStringLiteral("TXF"));
    QCOMPARE(out.size(), pages);
    RecordStore store(0, recordSize);
    QByteArray joined;
    for (int i = 0; i < out.size(); ++i) {
        QVERIFY(out[i].size() <= MaxPacketSize);
        QVERIFY(checkPacket(out[i].constData(), int(out[i].size())));
        const PageHeader h = readPageHeader(out[i]);
        QCOMPARE(h.totalPages, pages == 1 ? 0 : pages);
        QCOMPARE(h.pageNumber, i + 1);
        QCOMPARE(h.complete(), i == out.size() - 1);
        joined += out[i].mid(h.entriesOffset, qsizetype(h.entryCount) * recordSize);
    }
    QCOMPARE(joined, all);
    if (code == 6004)
        QCOMPARE(PacketView(out[0]).i32(8), 17000);
    if (code == 6007)
        QCOMPARE(PacketView(out[0]).str(8, 10), QStringLiteral("TXF"));
}

void TestMessages::serverReplies()
{
    const QByteArray r1102 = buildResultPacket(1102, -5, QStringLiteral("價格超出範圍"));
    QCOMPARE(PacketView(r1102).i32(8), -5);
    QCOMPARE(decodeResult(r1102).text, QStringLiteral("價格超出範圍"));
    const QByteArray r1117 = buildResultPacket(1117, 1, QStringLiteral("刪單成功"));
    QCOMPARE(PacketView(r1117).i32(12), 1);
    QCOMPARE(decodeResult(r1117).text, QStringLiteral("刪單成功"));
    // A result without room for its text still decodes its code.
    QCOMPARE(decodeResult(PacketBuilder(1102, 12).i32(8, 7).take()).code, 7);

    const CloseAtCloseReply c = decodeCloseAtCloseReply(buildCloseAtCloseReply(QStringLiteral("TX"), -3, QStringLiteral("失敗")));
    QCOMPARE(c.classCode, QStringLiteral("TX"));
    QCOMPARE(c.code, -3);
    QCOMPARE(c.text, QStringLiteral("失敗"));

    const QByteArray login = buildReplyWord(QStringLiteral("LOGIN_SUCCESS"), "token-1");
    checkFrame(login, 9001, 80);
    const TextCommand t = decodeTextCommand(login);
    QCOMPARE(t.word.toByteArray(), QByteArray("LOGIN_SUCCESS"));
    QCOMPARE(t.argument.toByteArray(), QByteArray("token-1"));
    QVERIFY(isReplyWord(t.word, CommandWord::LoginSuccess));
    QVERIFY(!isReplyWord(decodeTextCommand(buildReplyWord(QStringLiteral("LOGIN_SUCCESS "))).word, CommandWord::LoginSuccess));

    QCOMPARE(PacketView(buildServerDateTime(46000.75)).f64(8), 46000.75);
    QCOMPARE(int(PacketView(buildSettlementState(true)).u8(8)), 1);
    QCOMPARE(PacketView(buildOrderEvent(11)).i32(8), 11);
    checkFrame(buildAccountChanged(), 2003, 8);
    checkFrame(buildRecordPush(6001, makeQuote("TXF", 1)), 6001, 172);
    checkFrame(buildUserAdvisers(QStringLiteral("王大明,")), 6103, 259);

    ProfitSummary p;
    p.yesterdayBalance1 = 100;
    p.yesterdayBalance2 = 200;
    p.todayDeduction = -30;
    const ProfitSummary back = decodeProfitSummary(buildProfitSummaryPacket(p));
    QCOMPARE(back.yesterdayBalance1, 100);
    QCOMPARE(back.yesterdayBalance2, 200);
    QCOMPARE(back.todayDeduction, -30);
}

void TestMessages::memberRecordRoundTrip()
{
    MemberRecord m;
    m.name = QStringLiteral("王小明");
    m.status = 0;
    m.maxOpenLots = 10;
    m.totalLotLimit = 30;
    m.commentaryFlag = 1;
    m.adviserQuota = 3;
    m.accountState = 4;
    m.defaultQuota = 500000;
    m.balanceCorrection = -1200;
    m.settlementPending = 1;
    const QByteArray p = buildMemberRecordPacket(m);
    const PacketView v(p);
    QCOMPARE(int(v.u8(39)), 0);
    QCOMPARE(int(v.u16(42)), 30);
    QCOMPARE(int(v.u8(46)), 4);
    QCOMPARE(v.i32(47), 500000);
    QCOMPARE(int(v.u8(56)), 1);
    const MemberRecord b = decodeMemberRecord(p);
    QCOMPARE(b.name, m.name);
    QCOMPARE(b.balanceCorrection, -1200);
    QCOMPARE(b.adviserQuota, uint8_t(3));
    QVERIFY_THROWS_EXCEPTION(PacketError, decodeMemberRecord(p.left(50)));
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
