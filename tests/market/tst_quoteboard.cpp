#include "market/marketcallbacks.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "marketfixture.h"
#include "ui/cellgrid.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
class RecordingPeers : public MarketCallbacks
{
public:
    QStringList calls;
    QList<QByteArray> sent;
    QStringList popups;
    QStringList filters;
    QString minuteProduct;
    void resetProductFilters() override { filters = {QStringLiteral("所有單")}; }
    void addProductFilter(const QString &n, const QString &) override { filters << n; }
    void setupOrderBars(const QString &c, const QString &id) override { calls << QStringLiteral("setup:%1/%2").arg(c, id); }
    void requestTradingLists() override { calls << QStringLiteral("USERTXDATA"); }
    void requestMinuteData(const QString &id, double) override { calls << QStringLiteral("minute:") + id; }
    void selectChartProduct(const QString &id) override { calls << QStringLiteral("chart:") + id; }
    void setOrderQuantity(int q) override { calls << QStringLiteral("qty:%1").arg(q); }
    void clearStopPoints() override { calls << QStringLiteral("stops0"); }
    void sendTradingPacket(const QByteArray &p) override { sent << p; }
    void showPopup(const QString &t) override { popups << t; }
    void setMinuteChartProduct(const QString &id) override { minuteProduct = id; }
    QString minuteChartProduct() const override { return minuteProduct; }
    void rebuildMinuteChart(const QString &id) override { calls << QStringLiteral("rebuild:") + id; }
};

struct Board
{
    ProtocolStores stores;
    RecordingPeers peers;
    OrderBookView book;
    TickListView ticks;
    QuoteBoard board{stores, &peers};
    Board() { board.setViews(&book, &ticks); }
    CellModel *cells() { return board.boardGrid()->cells(); }
    QString text(int row, int col) { return cells()->text(row, col); }
};
} // namespace

class TestQuoteBoard : public QObject
{
    Q_OBJECT
private slots:
    void buildSkipsEmptyNames();
    void namelessProductTakesNoQuote();
    void customListShowsListedClassesInMasterOrder();
    void snapshotFillsRowsAndSelectsFirst();
    void rowTexts();
    void suspendedAndNoNew();
    void marketStateTwoResetsViewsOfSelected();
    void quoteForUnknownRowIgnored_data();
    void quoteForUnknownRowIgnored();
    void findBoardRow();
    void positionColumn();
    void closeAtCloseClickSendsAndWaitsForReply();
    void closeAtCloseNegativeReply();
    void lastPriceFlashesThenClears();
    void flashTimerPutsItOut();
    void stateTwoResetsOncePerTransition_data();
    void stateTwoResetsOncePerTransition();
    void selectionUnderlineAndClick();
    void keysIgnored();
    void stripCopiesSelectedRow();
    void fontSize();
    void fullBoardHeight_data();
    void fullBoardHeight();
    void orderBoxSelectionFollowed();
    void clearBoard();
};

void TestQuoteBoard::buildSkipsEmptyNames()
{
    Board b;
    fixture::fillStandard(b.stores);
    fixture::Product empty{QStringLiteral("ZZZ"), QStringLiteral("ZZZ1"), QStringLiteral("  ")};
    b.stores.productMaster.append(fixture::productRecord(empty));
    QVERIFY(b.board.buildBoard());
    QCOMPARE(b.cells()->rows(), 4);  // header + three named products
    QCOMPARE(b.board.rowIndex().count(), 3);
    QCOMPARE(b.text(0, ColLast), QStringLiteral("成交"));
    QCOMPARE(b.text(0, ColChangePercent), QStringLiteral("漲幅%"));
    QCOMPARE(b.text(2, ColName), QStringLiteral("小台指 12月"));
    // Short names once each; the empty product adds none.
    QCOMPARE(b.peers.filters, (QStringList{QStringLiteral("所有單"), QStringLiteral("台指期"), QStringLiteral("小台指")}));
    QCOMPARE(b.board.selection().row, -1);
}

void TestQuoteBoard::namelessProductTakesNoQuote()
{
    Board b;
    b.stores.productMaster.append(fixture::productRecord({QStringLiteral("TXF"), QStringLiteral("A1"), QStringLiteral("甲")}));
    b.stores.productMaster.append(fixture::productRecord({QStringLiteral("TXF"), QStringLiteral("B1"), QString()}));
    b.stores.productMaster.append(fixture::productRecord({QStringLiteral("TXF"), QStringLiteral("C1"), QStringLiteral("丙")}));
    for (const char *id : {"A1", "B1", "C1"}) {
        fixture::Quote q{QStringLiteral("TXF"), QString::fromLatin1(id)};
        q.last = 50;
        b.stores.quotes.append(fixture::quoteRecord(q));
    }
    b.board.applyQuoteSnapshot();
    // Without a custom list rows follow the master positions; the nameless product's row stays blank.
    QCOMPARE(b.text(1, ColName), QStringLiteral("甲"));
    QCOMPARE(b.text(3, ColName), QStringLiteral("丙"));
    QCOMPARE(b.text(3, ColLast), QStringLiteral("50"));
    QCOMPARE(b.text(2, ColLast), QString());
    // A live quote for it (as the sweep publishes it, at its master position) is dropped.
    b.board.updateQuoteRow(QuoteRecord(b.stores.quotes.record(1).data()), 2, 2);
    QCOMPARE(b.text(2, ColLast), QString());
    QCOMPARE(b.text(2, ColStatus), QString());
}

void TestQuoteBoard::customListShowsListedClassesInMasterOrder()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.setCustomProducts({QStringLiteral("TXF")});
    b.board.applyQuoteSnapshot();
    QCOMPARE(b.cells()->rows(), 3);
    QCOMPARE(b.text(1, ColName), QStringLiteral("台指期 12月"));
    QCOMPARE(b.text(2, ColName), QStringLiteral("台指期 01月"));
    QCOMPARE(b.text(2, ColLast), QStringLiteral("10003"));
    QCOMPARE(b.board.findBoardRow(QStringLiteral("MXF1")), -1);
    QCOMPARE(b.board.findBoardRow(QStringLiteral("TXF2")), 1);
    QCOMPARE(b.board.boardPlaceOf(QStringLiteral("TXF2")).row, 2);
    QCOMPARE(b.board.boardPlaceOf(QStringLiteral("TXF2")).productNo, 3);
    QCOMPARE(b.board.boardPlaceOf(QStringLiteral("MXF1")).row, -1);
}

void TestQuoteBoard::snapshotFillsRowsAndSelectsFirst()
{
    Board b;
    fixture::fillStandard(b.stores);
    QSignalSpy changed(&b.board, &QuoteBoard::selectionChanged);
    b.board.applyQuoteSnapshot();
    QCOMPARE(b.text(1, ColLast), QStringLiteral("10001"));
    QCOMPARE(b.text(3, ColBid), QStringLiteral("10002"));
    QCOMPARE(b.text(1, ColStatus), QStringLiteral("開盤中"));
    const CurrentSelection &s = b.board.selection();
    QCOMPARE(s.productId, QStringLiteral("TXF1"));
    QCOMPARE(s.classCode, QStringLiteral("TXF"));
    QCOMPARE(s.referencePrice, 10000);
    QCOMPARE(s.row, -1);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(b.ticks.productId(), QStringLiteral("TXF1"));
    QCOMPARE(b.book.productId(), QStringLiteral("TXF1"));
    QCOMPARE(b.book.summaryGrid()->cells()->text(0, 1), QStringLiteral("10001"));
    // Close-at-close column from the class flags (TXF 1, MXF 0).
    QCOMPARE(b.text(1, ColCloseAtClose), QStringLiteral("1"));
    QCOMPARE(b.text(2, ColCloseAtClose), QStringLiteral("0"));
    QCOMPARE(b.cells()->cell(2, ColCloseAtClose).image, 0);
    QCOMPARE(b.cells()->cell(1, ColCloseAtClose).image, 1);
    // Follow-ups in their order.
    const int setup = b.peers.calls.indexOf(QStringLiteral("setup:TXF/TXF1"));
    const int lists = b.peers.calls.indexOf(QStringLiteral("USERTXDATA"));
    const int minute = b.peers.calls.indexOf(QStringLiteral("minute:TXF1"));
    const int chart = b.peers.calls.indexOf(QStringLiteral("chart:TXF1"));
    QVERIFY(setup >= 0 && setup < lists && lists < minute && minute < chart);
    // The tick list takes the first quote once the event loop runs.
    QCOMPARE(b.ticks.tickCount(), 0);
    QTRY_COMPARE(b.ticks.tickCount(), 1);
}

void TestQuoteBoard::rowTexts()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    q.bid = 0;
    q.ask = 106;
    q.last = 105;
    q.reference = 100;
    q.open = 102;
    q.tradeTime = fixture::timeOnly(10, 0);
    const QByteArray bytes = fixture::quoteRecord(q);
    QSignalSpy rowsChanged(b.cells(), &QAbstractItemModel::dataChanged);
    b.board.updateQuoteRow(QuoteRecord(bytes.constData()), 1, 1);
    QCOMPARE(rowsChanged.count(), 1);  // one row, one notification
    QCOMPARE(b.text(1, ColBid), QStringLiteral("-"));
    QCOMPARE(b.text(1, ColChange), QStringLiteral("5"));
    QCOMPARE(b.text(1, ColChangePercent), QStringLiteral("4.90"));
    QCOMPARE(b.text(1, ColTickVolume), QStringLiteral("-"));
    QCOMPARE(b.text(1, ColReference), QStringLiteral("100"));
    // Unchanged quote again: nothing to repaint.
    b.board.updateQuoteRow(QuoteRecord(bytes.constData()), 1, 1);
    QCOMPARE(rowsChanged.count(), 1);
}

void TestQuoteBoard::suspendedAndNoNew()
{
    Board b;
    fixture::Product p{QStringLiteral("TXF"), QStringLiteral("TXF1"), QStringLiteral("台指期")};
    p.tradable = 0;
    b.stores.productMaster.append(fixture::productRecord(p));
    fixture::Product p2{QStringLiteral("MXF"), QStringLiteral("MXF1"), QStringLiteral("小台指")};
    b.stores.productMaster.append(fixture::productRecord(p2));
    fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    q.noNew = 1;
    q.state = 1;
    b.stores.quotes.append(fixture::quoteRecord(q));
    q.classCode = QStringLiteral("MXF");
    q.id = QStringLiteral("MXF1");
    q.state = 0;
    q.tradeTime = 46000 + fixture::timeOnly(14, 30);  // between 13:45 and 15:00
    b.stores.quotes.append(fixture::quoteRecord(q));
    b.board.applyQuoteSnapshot();
    QCOMPARE(b.text(1, ColStatus), QStringLiteral("暫停交易"));
    QCOMPARE(b.text(2, ColStatus), QStringLiteral("休息中 (禁新)"));
    QCOMPARE(b.board.breakState(QStringLiteral("MXF1"), q.tradeTime), 1);
    QCOMPARE(b.board.breakState(QStringLiteral("NOPE"), q.tradeTime), 255);
}

void TestQuoteBoard::marketStateTwoResetsViewsOfSelected()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    QTRY_COMPARE(b.ticks.tickCount(), 1);
    b.peers.minuteProduct = QStringLiteral("TXF1");
    fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    q.state = 2;
    q.reference = 10050;
    q.last = 10060;
    const QByteArray bytes = fixture::quoteRecord(q);
    b.board.updateQuoteRow(QuoteRecord(bytes.constData()), 1, 1);
    QCOMPARE(b.text(1, ColStatus), QStringLiteral("收盤"));
    QCOMPARE(b.ticks.tickCount(), 0);
    QCOMPARE(b.ticks.productId(), QStringLiteral("TXF1"));
    QCOMPARE(b.ticks.referencePrice(), 10050);
    QCOMPARE(b.book.referencePrice(), 10050);
    QCOMPARE(b.book.summaryGrid()->cells()->text(0, 1), QStringLiteral("-"));
    QVERIFY(b.peers.calls.contains(QStringLiteral("rebuild:TXF1")));
}

void TestQuoteBoard::quoteForUnknownRowIgnored_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("productNo");
    QTest::newRow("no such row") << QStringLiteral("TXF2") << 9 << 3;
    QTest::newRow("no such product") << QStringLiteral("TXF2") << 3 << 99;
    QTest::newRow("row of another product") << QStringLiteral("TXF2") << 1 << 3;
    QTest::newRow("master position of another product") << QStringLiteral("TXF2") << 3 << 1;
    QTest::newRow("quote of another product") << QStringLiteral("MXF1") << 3 << 3;
}

// A row takes only a quote of the product it shows, whatever the caller looked up.
void TestQuoteBoard::quoteForUnknownRowIgnored()
{
    QFETCH(QString, product);
    QFETCH(int, row);
    QFETCH(int, productNo);
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    QStringList before;
    for (int r = 1; r <= 3; ++r)
        before << b.text(r, ColLast);
    fixture::Quote q{QStringLiteral("TXF"), product};
    q.last = 1;
    const QByteArray bytes = fixture::quoteRecord(q);
    b.board.updateQuoteRow(QuoteRecord(bytes.constData()), row, productNo);
    for (int r = 1; r <= 3; ++r)
        QCOMPARE(b.text(r, ColLast), before[r - 1]);
    // The right place still takes it.
    b.board.updateQuoteRow(QuoteRecord(bytes.constData()), product == QLatin1String("MXF1") ? 2 : 3,
                           product == QLatin1String("MXF1") ? 2 : 3);
    QCOMPARE(b.text(product == QLatin1String("MXF1") ? 2 : 3, ColLast), QStringLiteral("1"));
}

void TestQuoteBoard::findBoardRow()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.buildBoard();
    QCOMPARE(b.board.findBoardRow(QStringLiteral("TXF2")), -2);
    QCOMPARE(b.board.boardRowOf(QStringLiteral("TXF2")), 2);
    b.board.setCustomProducts({QStringLiteral("MXF")});
    b.board.buildBoard();
    QCOMPARE(b.board.findBoardRow(QStringLiteral("MXF1")), 0);
    QCOMPARE(b.board.findBoardRow(QStringLiteral("TXF1")), -1);
    QCOMPARE(b.board.findBoardRow(QStringLiteral("UNKNOWN")), -1);
}

void TestQuoteBoard::positionColumn()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    b.stores.openPositions.append(fixture::positionRecord(QStringLiteral("TXF1"), 1, 2));
    b.stores.openPositions.append(fixture::positionRecord(QStringLiteral("MXF1"), 1, 4));
    b.stores.openPositions.append(fixture::positionRecord(QStringLiteral("TXF1"), -1, 3));
    b.board.fillPositionColumn();
    QCOMPARE(b.text(1, ColPosition), QStringLiteral("5"));
    QCOMPARE(b.cells()->cell(1, ColPosition).background, QColor(0, 128, 0));
    QCOMPARE(b.text(2, ColPosition), QStringLiteral("4"));
    QCOMPARE(b.cells()->cell(2, ColPosition).background, QColor(255, 0, 0));
    QCOMPARE(b.text(3, ColPosition), QString());
    QVERIFY(!b.cells()->cell(3, ColPosition).background.isValid());
    // Positions closed: column cleared.
    b.stores.openPositions.clear();
    b.board.fillPositionColumn();
    QCOMPARE(b.text(1, ColPosition), QString());
    QVERIFY(!b.cells()->cell(1, ColPosition).background.isValid());
}

void TestQuoteBoard::closeAtCloseClickSendsAndWaitsForReply()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    QCOMPARE(b.text(3, ColCloseAtClose), QStringLiteral("1"));
    b.board.selectBoardRow(ColCloseAtClose, 3);
    QCOMPARE(b.peers.sent.size(), 1);
    const QByteArray p = b.peers.sent.first();
    const PacketView v(p);
    QCOMPARE(int(v.code()), 5008);
    QCOMPARE(v.str(8, 10), QStringLiteral("TXF"));
    QCOMPARE(int(v.u8(19)), 0);
    QCOMPARE(b.text(3, ColCloseAtClose), QStringLiteral("1"));  // unchanged until the reply

    b.board.showCloseAtCloseReply(QStringLiteral("TXF"), 0, QStringLiteral("設定完成"));
    QCOMPARE(b.text(1, ColCloseAtClose), QStringLiteral("0"));
    QCOMPARE(b.text(3, ColCloseAtClose), QStringLiteral("0"));
    QCOMPARE(b.text(2, ColCloseAtClose), QStringLiteral("0"));  // MXF was 0 already
    QCOMPARE(b.peers.popups, QStringList{QStringLiteral("設定完成")});
    QCOMPARE(int(b.stores.classParams.at(findClassParam(b.stores.classParams, QStringLiteral("TXF"))).closeAtClose()), 0);

    // A "0" cell asks for 1.
    b.board.selectBoardRow(ColCloseAtClose, 2);
    QCOMPARE(b.peers.sent.size(), 2);
    QCOMPARE(int(PacketView(b.peers.sent.last()).u8(19)), 1);
    QCOMPARE(PacketView(b.peers.sent.last()).str(8, 10), QStringLiteral("MXF"));
}

void TestQuoteBoard::closeAtCloseNegativeReply()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    b.board.showCloseAtCloseReply(QStringLiteral("TXF"), -3, QStringLiteral("不允許"));
    QCOMPARE(b.peers.popups, QStringList{QStringLiteral("錯誤碼: -3, 說明: 不允許")});
    QCOMPARE(b.text(1, ColCloseAtClose), QStringLiteral("1"));
}

void TestQuoteBoard::lastPriceFlashesThenClears()
{
    Board b;
    qint64 now = 1000;
    b.board.setClock([&now] { return now; });
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    const auto &hook = b.board.boardGrid()->styleHook();
    const auto box = [&](int row) {
        CellStyle st;
        hook(row, ColLast, b.cells()->cell(row, ColLast), st);
        const bool all = st.borders.top.isValid() && st.borders.left.isValid() && st.borders.right.isValid();
        return all ? st.borders.top : QColor();
    };
    const auto quoteAt = [&](int last) {
        fixture::Quote q{QStringLiteral("MXF"), QStringLiteral("MXF1")};
        q.last = last;
        q.reference = 10000;
        const QByteArray bytes = fixture::quoteRecord(q);
        b.board.updateQuoteRow(QuoteRecord(bytes.constData()), 2, 2);
    };
    const BoardColours &c = boardColoursFor(ColourScheme::Dark);
    QVERIFY(!box(2).isValid());  // the snapshot is no change
    quoteAt(10100);
    QCOMPARE(box(2), c.up);
    QCOMPARE(box(2), c.up);       // still lit on the next repaint
    QVERIFY(!box(1).isValid());   // other rows stay dark
    now += LastPriceFlash::DurationMs - 1;
    b.board.expireFlashes();
    QCOMPARE(box(2), c.up);
    now += 1;
    b.board.expireFlashes();      // no further quote: it goes out by itself
    QVERIFY(!box(2).isValid());
    quoteAt(10100);               // same last price: no flash
    QVERIFY(!box(2).isValid());
    quoteAt(10050);
    QCOMPARE(box(2), c.down);
    CellStyle st;
    hook(2, ColLast, b.cells()->cell(2, ColLast), st);
    QCOMPARE(st.foreground, QColor(219, 0, 0));
}

void TestQuoteBoard::flashTimerPutsItOut()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    fixture::Quote q{QStringLiteral("MXF"), QStringLiteral("MXF1")};
    q.last = 10100;
    const QByteArray bytes = fixture::quoteRecord(q);
    b.board.updateQuoteRow(QuoteRecord(bytes.constData()), 2, 2);
    const auto lit = [&] {
        CellStyle st;
        b.board.boardGrid()->styleHook()(2, ColLast, b.cells()->cell(2, ColLast), st);
        return st.borders.top.isValid();
    };
    QVERIFY(lit());
    QTRY_VERIFY_WITH_TIMEOUT(!lit(), 2000);  // the real clock and the board's own timer
}

void TestQuoteBoard::stateTwoResetsOncePerTransition_data()
{
    QTest::addColumn<QList<int>>("states");  // market states of successive quotes of the selected product
    QTest::addColumn<int>("resets");
    QTest::newRow("trading") << QList<int>{0, 0, 1, 0} << 0;
    QTest::newRow("into state 2, then more state-2 quotes") << QList<int>{0, 2, 2, 2, 2} << 1;
    QTest::newRow("first live quote already state 2") << QList<int>{2, 2} << 1;
    QTest::newRow("out and in again") << QList<int>{2, 0, 2, 2, 1, 2} << 3;
}

void TestQuoteBoard::stateTwoResetsOncePerTransition()
{
    QFETCH(QList<int>, states);
    QFETCH(int, resets);
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    b.peers.minuteProduct = QStringLiteral("TXF1");
    QTRY_COMPARE(b.ticks.tickCount(), 1);
    int volume = 100;
    for (int state : states) {
        // A tick arrives first, so that a reset shows as an emptied list.
        fixture::Quote t{QStringLiteral("TXF"), QStringLiteral("TXF1")};
        t.last = 10001;
        t.totalVolume = ++volume;
        b.ticks.append(fixture::quoteRecord(t));
        fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
        q.state = uint8_t(state);
        q.last = 10001;
        q.reference = 10000;
        q.totalVolume = volume;
        const QByteArray bytes = fixture::quoteRecord(q);
        b.board.updateQuoteRow(QuoteRecord(bytes.constData()), 1, 1);
    }
    QCOMPARE(int(b.peers.calls.count(QStringLiteral("rebuild:TXF1"))), resets);
    // The list was emptied at the last reset only if the last quote was the one that entered state 2.
    const bool lastEntered = states.size() >= 2 ? (states.last() == 2 && states[states.size() - 2] != 2)
                                                : states.last() == 2;
    QCOMPARE(b.ticks.tickCount() == 0, lastEntered);
}

void TestQuoteBoard::selectionUnderlineAndClick()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    b.board.resize(900, 200);
    b.board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.board));
    QSignalSpy changed(&b.board, &QuoteBoard::selectionChanged);
    CellGrid *g = b.board.boardGrid();
    const QRect r = g->cellRect(2, ColLast);
    QVERIFY(r.isValid());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(b.board.selection().row, 2);
    QCOMPARE(b.board.selection().productId, QStringLiteral("MXF1"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(b.peers.calls.contains(QStringLiteral("qty:1")));
    QCOMPARE(b.book.productId(), QStringLiteral("MXF1"));
    CellStyle st;
    g->styleHook()(2, ColName, b.cells()->cell(2, ColName), st);
    QCOMPARE(st.borders.bottom, QColor(0, 255, 255));
    CellStyle other;
    g->styleHook()(1, ColName, b.cells()->cell(1, ColName), other);
    QVERIFY(!other.borders.bottom.isValid());
    // The same product again changes nothing but the stop fields.
    b.peers.calls.clear();
    b.board.selectBoardRow(ColBid, 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(b.peers.calls, QStringList{QStringLiteral("stops0")});
}

void TestQuoteBoard::keysIgnored()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    b.board.selectBoardRow(ColBid, 1);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(b.board.boardGrid(), &down);
    QVERIFY(!down.isAccepted());
    QCOMPARE(b.board.selection().row, 1);
    QKeyEvent down2(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(b.board.stripGrid(), &down2);
    QVERIFY(!down2.isAccepted());
}

void TestQuoteBoard::stripCopiesSelectedRow()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    QSignalSpy height(&b.board, &QuoteBoard::heightRequested);
    b.board.showStrip();
    QVERIFY(b.board.stripVisible());
    QCOMPARE(height.last().at(0).toInt(), 65);
    CellModel *s = b.board.stripGrid()->cells();
    QCOMPARE(s->text(1, ColName), QStringLiteral("台指期 12月"));
    QCOMPARE(s->text(1, ColLast), QStringLiteral("10001"));
    // A live quote of the selected product reaches the strip.
    fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    q.last = 10020;
    q.reference = 10000;
    const QByteArray bytes = fixture::quoteRecord(q);
    b.board.updateQuoteRow(QuoteRecord(bytes.constData()), 1, 1);
    QCOMPARE(s->text(1, ColLast), QStringLiteral("10020"));
    // The strip's close-at-close cell toggles the strip product's class.
    b.board.selectStripCell(ColCloseAtClose, 1);
    QCOMPARE(b.peers.sent.size(), 1);
    QCOMPARE(PacketView(b.peers.sent.first()).str(8, 10), QStringLiteral("TXF"));
    QCOMPARE(b.board.selection().productId, QStringLiteral("TXF1"));
    b.board.showFullBoard();
    QVERIFY(!b.board.stripVisible());
}

void TestQuoteBoard::fontSize()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    b.board.applyBoardFontSize(4, true);
    QCOMPARE(b.board.boardGrid()->font().pointSize(), 14);
    QCOMPARE(b.board.stripGrid()->font().pointSize(), 14);
    const int w6 = b.board.boardGrid()->columnWidth(ColChange);
    b.board.applyBoardFontSize(1, true);
    QCOMPARE(b.board.boardGrid()->font().pointSize(), 10);
    QCOMPARE(b.board.boardGrid()->columnWidth(ColChange), w6);  // column 6 is not fitted
}

void TestQuoteBoard::fullBoardHeight_data()
{
    QTest::addColumn<QStringList>("custom");
    QTest::addColumn<int>("rows");
    QTest::newRow("every product") << QStringList{} << 3;
    QTest::newRow("one class, one product") << QStringList{QStringLiteral("MXF")} << 1;
    QTest::newRow("one class, two products") << QStringList{QStringLiteral("TXF")} << 2;
    QTest::newRow("a class without products") << QStringList{QStringLiteral("MXF"), QStringLiteral("NOPE")} << 1;
}

// The height follows the rows the board shows, not the number of class codes listed.
void TestQuoteBoard::fullBoardHeight()
{
    QFETCH(QStringList, custom);
    QFETCH(int, rows);
    Board b;
    QCOMPARE(b.board.fullBoardHeight(), 200);
    fixture::fillStandard(b.stores);
    b.board.setCustomProducts(custom);
    b.board.applyQuoteSnapshot();
    CellGrid *g = b.board.boardGrid();
    QCOMPARE(b.board.fullBoardHeight(), rows * g->rowPixelHeight(1) + g->headerPixelHeight() + 6);
}

void TestQuoteBoard::orderBoxSelectionFollowed()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.setCustomProducts({QStringLiteral("MXF")});
    b.board.applyQuoteSnapshot();
    QSignalSpy changed(&b.board, &QuoteBoard::selectionChanged);
    // The order entry wrote the selection itself.
    CurrentSelection &sel = b.board.mutableSelection();
    sel.productId = QStringLiteral("MXF1");
    sel.classCode = QStringLiteral("MXF");
    sel.productName = QStringLiteral("小台指 12月");
    sel.referencePrice = 10000;
    b.board.followOrderBoxSelection();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(b.board.selection().row, 1);  // its board row, not its master position
    QCOMPARE(b.book.productId(), QStringLiteral("MXF1"));
    QCOMPARE(b.ticks.productId(), QStringLiteral("MXF1"));
    QVERIFY(b.peers.calls.contains(QStringLiteral("chart:MXF1")));
    // A product without a board row is followed by the views but underlines nothing.
    sel.productId = QStringLiteral("TXF1");
    b.board.followOrderBoxSelection();
    QCOMPARE(b.board.selection().row, -1);
    QCOMPARE(b.book.productId(), QStringLiteral("TXF1"));
}

void TestQuoteBoard::clearBoard()
{
    Board b;
    fixture::fillStandard(b.stores);
    b.board.applyQuoteSnapshot();
    b.board.clearBoard();
    QCOMPARE(b.cells()->rows(), 2);
    QCOMPARE(b.text(1, ColName), QString());
    QCOMPARE(b.text(0, ColStatus), QStringLiteral("狀態"));
    QVERIFY(!b.board.selection().hasProduct());
    QCOMPARE(b.book.productId(), QString());
    QCOMPARE(b.peers.filters, QStringList{QStringLiteral("所有單")});
}

QTEST_MAIN(TestQuoteBoard)
#include "tst_quoteboard.moc"
