#include "barfixtures.h"

#include "charts/chartlayoutfile.h"
#include "charts/technicalchartview.h"
#include "charts/chartsettingsdialog.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

Q_DECLARE_METATYPE(BarPeriod)
Q_DECLARE_METATYPE(PaneKind)

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 200 one-minute bars from 2026-03-02 09:00.
std::vector<KBar> sampleBars(int n = 200)
{
    std::vector<int> closes;
    for (int i = 0; i < n; ++i)
        closes.push_back(17500 + (i * 7) % 40 - 20);
    return barsFromCloses(closes);
}

QuoteRecordWriter tickAt(const QString &id, double time, int price, int volume)
{
    QuoteRecordWriter q;
    q.setClassCode(QStringLiteral("WTX")).setProductId(id).setTradeTime(time).setTradingDate(dayCount(2026, 3, 2));
    q.setLast(price).setTickVolume(volume);
    return q;
}

// A combined chart over its own data folder, two products, a quote channel and a trading
// connection that the test switches.
struct Fixture
{
    QTemporaryDir folder;
    ProtocolStores stores;
    QBuffer channel;
    bool tradingUp = true;
    std::unique_ptr<TechnicalChartView> chart;

    explicit Fixture(const QByteArray &layout = QByteArray(), bool writeLayout = false)
    {
        if (writeLayout)
            writeFile(folder.filePath(QStringLiteral("KChart")), layout);
        for (const auto &[id, name] : {std::pair{"WTX12", "台指12"}, std::pair{"HSI12", "恒指12"}}) {
            ProductMasterRecordWriter pm;
            pm.setClassCode(QStringLiteral("X")).setProductId(QString::fromUtf8(id)).setProductName(QString::fromUtf8(name));
            stores.productMaster.append(pm.bytes());
        }
        channel.open(QIODevice::WriteOnly);
        chart = std::make_unique<TechnicalChartView>(&stores, folder.path());
        chart->setQuoteChannel(&channel);
        chart->setTradingConnectedCheck([this] { return tradingUp; });
        chart->resize(800, 600);
        chart->TopPanel->setSTKProductsList(&stores.productMaster);
    }
    TechnicalChartView &c() { return *chart; }
};
} // namespace

class TestTechnicalChartView : public QObject
{
    Q_OBJECT
private slots:
    void layoutFile_data();
    void layoutFile();
    void fontSizeOption();
    void newDataShowsTheNewestWindow();
    void storeRepliesBecomeBars();
    void liveTickFollowsTheNewestBar();
    void liveTickWithoutFollowKeepsTheWindow();
    void ticksOfOtherProductsOrPendingRequestsAreIgnored();
    void zoomSteps();
    void buttonsNeedTheTradingConnection();
    void productListSelectsTheFirstProduct();
    void userChoiceRaisesOneRequest();
    void requestCarriesThePeriod_data();
    void requestCarriesThePeriod();
    void requestWithoutConnection();
    void followProductOnlyWhenItDiffers();
    void showChartAppliesKinds();
    void scrollBarRangeFollowsPageSize();
    void cursorMovesOnEveryVisiblePane();
    void setupFormSubChartRules();
    void setupFormEditsAndConfirm();
    void setupFormEmptyPeriodIsNotWritten();
    void settingsButtonOpensTheDialogAndAppliesIt();
};

void TestTechnicalChartView::layoutFile_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind2");
    QTest::addColumn<int>("kind3");
    QTest::addColumn<int>("divisor");
    const QByteArray vol = Big5::encode(QStringLiteral("成交量"));
    QTest::newRow("no file") << false << QByteArray() << int(ktNone) << int(ktNone) << 3;
    QTest::newRow("default layout") << true << (vol + "\r\n") << int(ktVolume) << int(ktNone) << 4;
    QTest::newRow("two kinds and an option") << true << (vol + "\r\nMACD\r\nFontSize=12\r\n") << int(ktVolume)
                                             << int(ktMACD) << 5;
    QTest::newRow("unknown kind") << true << QByteArray("Nothing\r\n") << int(ktNone) << int(ktNone) << 4;
    QTest::newRow("third kind line unused") << true << QByteArray("KD\nRSI\nDMI\n") << int(ktKD) << int(ktRSI) << 5;
}

void TestTechnicalChartView::layoutFile()
{
    QFETCH(bool, write);
    QFETCH(QByteArray, content);
    QFETCH(int, kind2);
    QFETCH(int, kind3);
    QFETCH(int, divisor);
    Fixture fx(content, write);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCOMPARE(int(c.KChart1->kChartType()), int(ktKLine));
    QCOMPARE(int(c.KChart2->kChartType()), kind2);
    QCOMPARE(int(c.KChart3->kChartType()), kind3);
    QCOMPARE(c.KChart2->isVisible(), kind2 != ktNone);
    QCOMPARE(c.KChart3->isVisible(), kind3 != ktNone);
    QCOMPARE(c.layoutDivisor(), divisor);
    const int h = c.MainPanel->height();
    const int sub = int(std::lround(double(h) / divisor));
    int rest = h;
    if (kind2 != ktNone) {
        QCOMPARE(c.KChart2->height(), sub);
        rest -= sub;
    }
    if (kind3 != ktNone) {
        QCOMPARE(c.KChart3->height(), sub);
        QCOMPARE(c.KChart3->geometry().bottom(), h - 1);
        rest -= sub;
    }
    QCOMPARE(c.KChart1->height(), rest);
}

void TestTechnicalChartView::fontSizeOption()
{
    Fixture fx("KD\r\nFontSize=14\r\n", true);
    for (ChartPane *p : {fx.c().KChart1, fx.c().KChart2, fx.c().KChart3})
        QCOMPARE(p->titleFontSize(), 14);
    // A value that is no number changes nothing.
    Fixture bad("KD\r\nFontSize=big\r\n", true);
    QCOMPARE(bad.c().KChart1->titleFontSize(), 9);
}

void TestTechnicalChartView::newDataShowsTheNewestWindow()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setPageSize(40);
    c.setBars(sampleBars(200));
    QCOMPARE(c.pageSize(), 90);
    QCOMPARE(c.KChart1->pageSize(), 90);
    QCOMPARE(c.rightEdge(), 199);
    QCOMPARE(c.KChart1->visibleENo(), 199);
    QCOMPARE(c.KChart1->visibleSNo(), 110);
    QCOMPARE(c.BottomPanel->ScrollBar->maximum(), 199);
    QCOMPARE(c.BottomPanel->ScrollBar->minimum(), 89);
    QCOMPARE(c.BottomPanel->ScrollBar->value(), 199);
    // The line settings got their defaults, and the file was written because it was missing.
    QCOMPARE(c.lineList().size(), defaultLineSettings(ChartStyle::Dark).size());
    QVERIFY(QFile::exists(c.linesFilePath()));
    QCOMPARE(readLineSettingsFile(c.linesFilePath())->size(), c.lineList().size());
    QVERIFY(!c.KChart2->timeAxisVisible());
    QVERIFY(c.KChart1->timeAxisVisible());
}

void TestTechnicalChartView::storeRepliesBecomeBars()
{
    Fixture fx;
    for (int i = 0; i < 3; ++i) {
        KBarRecordWriter w;
        w.setTime(dayCount(2026, 3, 2, 9, i)).setOpen(100).setHigh(110).setLow(90).setClose(105 + i).setVolume(7);
        fx.stores.kBars.append(w.bytes());
    }
    fx.c().kBarsComplete();
    QCOMPARE(fx.c().dataList().size(), size_t(3));
    QCOMPARE(fx.c().dataList().back().close, 107);
    // Fewer bars than a page: the window ends at the page's last slot.
    QCOMPARE(fx.c().BottomPanel->ScrollBar->value(), 89);
    QCOMPARE(fx.c().rightEdge(), 2);
    // An empty reply empties the chart.
    fx.stores.kBars.clear();
    fx.c().kBarsComplete();
    QVERIFY(fx.c().dataList().empty());
    QCOMPARE(fx.c().rightEdge(), 0);
    QCOMPARE(fx.c().KChart1->seriesByName(QStringLiteral("K線"))->count(), 0);
}

void TestTechnicalChartView::liveTickFollowsTheNewestBar()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(200));
    const double last = c.dataList().back().time;
    QVERIFY(c.mergeTick(tickAt(QStringLiteral("WTX12"), last + 20.0 / 86400.0, 17600, 5).reader()));
    QCOMPARE(c.dataList().size(), size_t(200));
    QCOMPARE(c.dataList().back().close, 17600);
    QCOMPARE(c.dataList().back().high, 17600);
    // With "更新連動" the window ends one slot after the newest bar.
    QCOMPARE(c.rightEdge(), 200);
    QVERIFY(c.mergeTick(tickAt(QStringLiteral("WTX12"), last + 1.0 / 1440.0, 17601, 1).reader()));
    QCOMPARE(c.dataList().size(), size_t(201));
    QCOMPARE(c.rightEdge(), 201);
    QCOMPARE(c.BottomPanel->ScrollBar->maximum(), 200);
}

void TestTechnicalChartView::liveTickWithoutFollowKeepsTheWindow()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(200));
    c.TopPanel->CheckBox1->setChecked(false);
    const double last = c.dataList().back().time;
    QVERIFY(c.mergeTick(tickAt(QStringLiteral("WTX12"), last + 5.0 / 86400.0, 17490, 3).reader()));
    QCOMPARE(c.rightEdge(), 199);
    QCOMPARE(c.BottomPanel->ScrollBar->value(), 199);
    QCOMPARE(c.dataList().back().close, 17490);
    // The pane redrew the bar in place: its last candle closes at the tick.
    const ChartSeries *candles = c.KChart1->seriesByName(QStringLiteral("K線"));
    QVERIFY(candles);
    QCOMPARE(candles->point(candles->count() - 1).y, 17490.0);
}

void TestTechnicalChartView::ticksOfOtherProductsOrPendingRequestsAreIgnored()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    const double t = sampleBars(200).back().time + 1.0 / 86400.0;
    // No bars yet.
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("WTX12"), t, 1, 1).reader()));
    c.setBars(sampleBars(200));
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("HSI12"), t, 1, 1).reader()));
    // Another product chosen, its bars not yet arrived: the old bars take no ticks.
    c.TopPanel->setSelSTKID(QStringLiteral("HSI12"));
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("WTX12"), t, 1, 1).reader()));
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("HSI12"), t, 1, 1).reader()));
    QCOMPARE(c.dataList().back().close, sampleBars(200).back().close);
}

void TestTechnicalChartView::zoomSteps()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(300));
    c.TopPanel->Button3->click();
    QCOMPARE(c.pageSize(), 80);
    QCOMPARE(c.KChart1->pageSize(), 80);
    QCOMPARE(c.KChart1->visibleSNo(), 299 - 79);
    c.setPageSize(20);
    c.TopPanel->Button3->click();
    QCOMPARE(c.pageSize(), 20);
    c.setPageSize(250);
    c.TopPanel->Button4->click();
    QCOMPARE(c.pageSize(), 250);
    c.setPageSize(240);
    c.TopPanel->Button4->click();
    QCOMPARE(c.pageSize(), 250);
}

void TestTechnicalChartView::buttonsNeedTheTradingConnection()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(200));
    fx.tradingUp = false;
    for (QPushButton *b : {c.TopPanel->Button1, c.TopPanel->Button2, c.TopPanel->Button3, c.TopPanel->Button4,
                           c.TopPanel->Button5})
        b->click();
    QCOMPARE(c.pageSize(), 90);
    QVERIFY(!c.KChart1->drawLineEnable());
    QVERIFY(!c.TopPanel->findChild<ChartSettingsDialog *>() && !c.findChild<ChartSettingsDialog *>());
    // The selectors still work.
    QSignalSpy spy(&c, &TechnicalChartView::onChangeStock);
    emit c.TopPanel->ComboBox2->activated(1);
    QCOMPARE(spy.count(), 1);
    fx.tradingUp = true;
    c.TopPanel->Button1->click();
    QVERIFY(c.KChart1->drawLineEnable());
    c.TopPanel->Button1->click();
    QVERIFY(!c.KChart1->drawLineEnable());
}

void TestTechnicalChartView::productListSelectsTheFirstProduct()
{
    Fixture fx;
    combinechart::TTopPanel *top = fx.c().TopPanel;
    QCOMPARE(top->ComboBox1->count(), 2);
    QCOMPARE(top->ComboBox1->currentText(), QStringLiteral("台指12"));
    QCOMPARE(top->ComboBox2->count(), 9);
    QCOMPARE(top->ComboBox2->currentText(), QStringLiteral("1分"));
    QCOMPARE(top->selSTKID(), QStringLiteral("WTX12"));
    QCOMPARE(int(top->selTimeType()), int(tt1Minute));
    top->setSelSTKID(QStringLiteral("HSI12"));
    QCOMPARE(top->ComboBox1->currentIndex(), 1);
    // An unlisted product is kept but selects nothing new.
    top->setSelSTKID(QStringLiteral("NONE"));
    QCOMPARE(top->selSTKID(), QStringLiteral("NONE"));
    QCOMPARE(top->ComboBox1->currentIndex(), 1);
}

void TestTechnicalChartView::userChoiceRaisesOneRequest()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    QSignalSpy spy(&c, &TechnicalChartView::onChangeStock);
    // The same period or product again: nothing.
    emit c.TopPanel->ComboBox2->activated(0);
    emit c.TopPanel->ComboBox1->activated(0);
    QCOMPARE(spy.count(), 0);
    emit c.TopPanel->ComboBox2->activated(int(ttDay));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("WTX12"));
    QCOMPARE(spy.at(0).at(1).value<BarPeriod>(), ttDay);
    for (ChartPane *p : {c.KChart1, c.KChart2, c.KChart3})
        QCOMPARE(int(p->timeType()), int(ttDay));
    emit c.TopPanel->ComboBox1->activated(1);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("HSI12"));
    QCOMPARE(spy.at(1).at(1).value<BarPeriod>(), ttDay);
}

void TestTechnicalChartView::requestCarriesThePeriod_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("minutes");
    QTest::newRow("1 minute") << int(tt1Minute) << 0 << 1;
    QTest::newRow("60 minutes") << int(tt60Minute) << 0 << 60;
    QTest::newRow("day") << int(ttDay) << 1 << 0;
    QTest::newRow("week") << int(ttWeek) << 2 << 0;
    QTest::newRow("month") << int(ttMonth) << 3 << 0;
}

void TestTechnicalChartView::requestCarriesThePeriod()
{
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(int, minutes);
    Fixture fx;
    QVERIFY(fx.c().requestKBars(QStringLiteral("WTX12"), BarPeriod(type)));
    const ProductQuery q = decodeProductQuery(fx.channel.data());
    QCOMPARE(q.word, QStringLiteral("GKCHART"));
    QCOMPARE(q.productId, QStringLiteral("WTX12"));
    QCOMPARE(int(q.period.kind), kind);
    QCOMPARE(q.period.minutes, minutes);
}

void TestTechnicalChartView::requestWithoutConnection()
{
    Fixture fx;
    fx.channel.close();
    QVERIFY(!fx.c().requestKBars(QStringLiteral("WTX12"), tt1Minute));
    QCOMPARE(fx.channel.data().size(), 0);
    fx.c().setQuoteChannel(nullptr);
    QVERIFY(!fx.c().selectProduct(QStringLiteral("WTX12")));
}

void TestTechnicalChartView::followProductOnlyWhenItDiffers()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    QVERIFY(!c.followProduct(QStringLiteral("WTX12")));
    QCOMPARE(fx.channel.data().size(), 0);
    c.TopPanel->setSelTimeType(tt5Minute);
    QVERIFY(c.followProduct(QStringLiteral("HSI12")));
    QCOMPARE(c.TopPanel->selSTKID(), QStringLiteral("HSI12"));
    QCOMPARE(fx.channel.data(), buildKChartQuery(QStringLiteral("HSI12"), kChartPeriodOf(int(tt5Minute))));
    // The current product changing always asks again.
    QVERIFY(c.selectProduct(QStringLiteral("HSI12")));
    QCOMPARE(fx.channel.data().size(), 2 * 45);
}

void TestTechnicalChartView::showChartAppliesKinds()
{
    Fixture fx(Big5::encode(QStringLiteral("成交量")) + "\r\n", true);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    c.showChart(ktNone, ktRSI, 12);
    QVERIFY(!c.KChart2->isVisible());
    QVERIFY(c.KChart3->isVisible());
    QCOMPARE(int(c.KChart3->kChartType()), int(ktRSI));
    QCOMPARE(c.KChart3->visibleENo(), 199);
    QCOMPARE(c.KChart1->titleFontSize(), 12);
    // The divisor stays the one fixed at creation.
    QCOMPARE(c.layoutDivisor(), 4);
    QCOMPARE(c.KChart3->height(), int(std::lround(c.MainPanel->height() / 4.0)));
}

void TestTechnicalChartView::scrollBarRangeFollowsPageSize()
{
    combinechart::TBottomPanel p;
    QSignalSpy spy(&p, &combinechart::TBottomPanel::onPositionChange);
    p.setScrollCount(50);
    QCOMPARE(p.ScrollBar->maximum(), 89);
    p.setPageSize(20);
    QCOMPARE(p.ScrollBar->minimum(), 19);
    QCOMPARE(spy.count(), 1);
    p.setScrollCount(50);
    QCOMPARE(p.ScrollBar->maximum(), 49);
    p.setPageSize(100);
    QCOMPARE(p.ScrollBar->minimum(), 99);
    QCOMPARE(p.ScrollBar->maximum(), 99);
    p.ScrollBar->setMaximum(300);
    p.ScrollBar->setValue(150);
    QCOMPARE(spy.last().at(0).toInt(), 150);
}

void TestTechnicalChartView::cursorMovesOnEveryVisiblePane()
{
    Fixture fx(Big5::encode(QStringLiteral("成交量")) + "\r\n", true);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    ChartPane *from = c.KChart2;
    const QRect plot = from->plotRect(from->rect());
    const QPointF pos(from->xToPixel(40, plot), plot.center().y());
    QMouseEvent move(QEvent::MouseMove, pos, from->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(from, &move);
    QVERIFY(from->cursor().hasPosition);
    QVERIFY(c.KChart1->cursor().hasPosition);
    QCOMPARE(c.KChart1->cursor().xValue, from->cursor().xValue);
    QVERIFY(!c.KChart3->cursor().hasPosition);
}

void TestTechnicalChartView::setupFormSubChartRules()
{
    QTemporaryDir dir;
    ChartSettingsDialog f(dir.path());
    QStringList messages;
    f.showMessage = [&](const QString &t) { messages << t; };
    QCOMPARE(f.ListBox1->count(), 8);
    QCOMPARE(f.ListBox1->item(0)->text(), QStringLiteral("K線 (主圖)"));
    QCOMPARE(f.ListBox1->currentRow(), 0);
    f.addSelected(); // the main chart is never a sub-chart
    QCOMPARE(f.ListBox2->count(), 0);
    f.ListBox1->setCurrentRow(1);
    f.addSelected();
    f.addSelected(); // the same kind again with one entry
    QCOMPARE(f.ListBox2->count(), 1);
    f.ListBox1->setCurrentRow(3);
    f.addSelected();
    QCOMPARE(f.ListBox2->count(), 2);
    f.ListBox1->setCurrentRow(4);
    f.addSelected();
    QCOMPARE(f.ListBox2->count(), 2);
    QCOMPARE(messages, QStringList{QStringLiteral("副圖只能有兩個")});
    f.ListBox2->setCurrentRow(0);
    f.removeSelected();
    QCOMPARE(f.ListBox2->item(0)->text(), QStringLiteral("MACD"));
    f.clearSubCharts();
    QCOMPARE(f.ListBox2->count(), 0);
}

void TestTechnicalChartView::setupFormEditsAndConfirm()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("KChart")), "KD\r\nFontSize=11\r\n");
    ChartSettingsDialog f(dir.path());
    QCOMPARE(f.ListBox2->count(), 1);
    QCOMPARE(f.FontSizeEdt->value(), 11);
    LineSettingList shared = defaultLineSettings(ChartStyle::Dark);
    f.prepare(&shared);
    // Main chart rows: the three moving averages.
    QVERIFY(!f.Panel6->isHidden());
    QCOMPARE(f.Edit1->text(), QStringLiteral("5"));
    f.Edit1->setFocus();
    f.Edit1->clear();
    QTest::keyClick(f.Edit1, Qt::Key_7);
    QTest::keyClick(f.Edit1, Qt::Key_A); // not a digit: refused
    QCOMPARE(f.Edit1->text(), QStringLiteral("7"));
    QCOMPARE(findLineSetting(f.workingCopy(), QStringLiteral("均線1"))->period, 7);
    // The shared list changes only on confirm.
    QCOMPARE(findLineSetting(shared, QStringLiteral("均線1"))->period, 5);
    f.pickColor = [](const QColor &) { return QColor(0x12, 0x34, 0x56); };
    f.Panel5->click();
    QCOMPARE(findLineSetting(f.workingCopy(), QStringLiteral("均線2"))->color, QColor(0x12, 0x34, 0x56));
    // "成交量" shows one row.
    f.ListBox1->setCurrentRow(1);
    QVERIFY(f.Panel4->isHidden());
    QCOMPARE(f.Edit1->text(), QStringLiteral("10"));

    f.ListBox1->setCurrentRow(5);
    f.addSelected();
    f.FontSizeEdt->setValue(13);
    f.confirm();
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(int(f.chart1Type()), int(ktKD));
    QCOMPARE(int(f.chart2Type()), int(ktBIAS));
    QCOMPARE(f.titleFontSize(), 13);
    QCOMPARE(findLineSetting(shared, QStringLiteral("均線1"))->period, 7);
    const QByteArray layout = readFile(dir.filePath(QStringLiteral("KChart")));
    QCOMPARE(layout, QByteArray("KD\r\n") + Big5::encode(QStringLiteral("乖離率")) + "\r\nFontSize=13\r\n");
    const std::optional<LineSettingList> written = readLineSettingsFile(dir.filePath(QStringLiteral("LineData.dat")));
    QVERIFY(written);
    QCOMPARE(findLineSetting(*written, QStringLiteral("均線1"))->period, 7);
    QCOMPARE(findLineSetting(*written, QStringLiteral("均線2"))->color, QColor(0x12, 0x34, 0x56));
    // The next layout read gives the same kinds.
    const ChartLayout again = readChartLayoutFile(dir.filePath(QStringLiteral("KChart")));
    QCOMPARE(int(again.kind(1)), int(ktBIAS));
    QCOMPARE(again.fontSize(), std::optional<int>(13));
}

void TestTechnicalChartView::setupFormEmptyPeriodIsNotWritten()
{
    QTemporaryDir dir;
    ChartSettingsDialog f(dir.path());
    LineSettingList shared = defaultLineSettings(ChartStyle::Dark);
    f.prepare(&shared);
    f.ListBox1->setCurrentRow(2); // KD
    f.Edit2->setFocus();
    f.Edit2->clear();
    QTest::keyClick(f.Edit2, Qt::Key_Backspace);
    QCOMPARE(findLineSetting(f.workingCopy(), QStringLiteral("D"))->period, 9);
    // Cancel leaves the shared list alone.
    QTest::keyClick(f.Edit2, Qt::Key_3);
    f.Button5->click();
    QCOMPARE(findLineSetting(shared, QStringLiteral("D"))->period, 9);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("LineData.dat"))));
}

void TestTechnicalChartView::settingsButtonOpensTheDialogAndAppliesIt()
{
    Fixture fx(Big5::encode(QStringLiteral("成交量")) + "\r\n", true);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    bool seen = false;
    // The dialog runs modally: answer it from inside its own event loop.
    QTimer::singleShot(0, &c, [&] {
        ChartSettingsDialog *f = c.TopPanel->findChild<ChartSettingsDialog *>();
        QVERIFY(f);
        seen = f->isVisible();
        f->ListBox1->setCurrentRow(7); // DMI
        f->addSelected();
        f->FontSizeEdt->setValue(10);
        f->Button4->click();
    });
    c.TopPanel->Button5->click();
    QVERIFY(seen);
    QVERIFY(c.KChart2->isVisible());
    QVERIFY(c.KChart3->isVisible());
    QCOMPARE(int(c.KChart3->kChartType()), int(ktDMI));
    QCOMPARE(c.KChart2->titleFontSize(), 10);
    QCOMPARE(readChartLayoutFile(c.layoutFilePath()).kinds,
             (QStringList{QStringLiteral("成交量"), QStringLiteral("DMI")}));
    QVERIFY(QFile::exists(c.linesFilePath()));
    // The dialog is kept for the next opening; cancelling changes nothing.
    QTimer::singleShot(0, &c, [&] { c.TopPanel->findChild<ChartSettingsDialog *>()->Button5->click(); });
    c.TopPanel->Button5->click();
    QCOMPARE(c.TopPanel->findChildren<ChartSettingsDialog *>().size(), qsizetype(1));
    QCOMPARE(int(c.KChart3->kChartType()), int(ktDMI));
}

QTEST_MAIN(TestTechnicalChartView)
#include "tst_technicalchartview.moc"
