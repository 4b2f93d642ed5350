#include "barfixtures.h"

#include "charts/chartlayoutfile.h"
#include "charts/chartpane.h"
#include "charts/intradaychartview.h"
#include "charts/intradaychartwindow.h"
#include "charts/samplebars.h"
#include "charts/technicalchartview.h"
#include "charts/technicalchartwindow.h"

#include "protocol/big5codec.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {
template<typename W>
W *child(const QObject &owner, const char *name)
{
    return owner.findChild<W *>(QString::fromLatin1(name));
}

// Where the test leaves its pictures for a person to look at.
QString screenshotFolder()
{
    QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
    if (dir.isEmpty())
        dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// A stand-in for the main window: the tab host a chart lives in and the panel of the book.
struct Home
{
    QWidget main;
    QWidget *chartHost = nullptr;
    QWidget *bookHost = nullptr;
    Home()
    {
        main.resize(1000, 700);
        auto *row = new QHBoxLayout(&main);
        chartHost = new QWidget(&main);
        bookHost = new QWidget(&main);
        new QVBoxLayout(chartHost);
        new QVBoxLayout(bookHost);
        row->addWidget(chartHost, 1);
        row->addWidget(bookHost);
    }
};

struct MinuteData
{
    ProtocolStores stores;
    double day = dayCount(2026, 12, 18);
    MinuteData()
    {
        ProductMasterRecordWriter pm;
        pm.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setProductName(QStringLiteral("台指期 2612"));
        stores.productMaster.append(pm.bytes());
        SessionTableRecordWriter st;
        st.setClassCode(QStringLiteral("WTX")).setSession1Start((8 * 60 + 45) / 1440.0).setSession1End((13 * 60 + 45) / 1440.0);
        stores.sessionTable.append(st.bytes());
        QuoteRecordWriter q;
        q.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setReferencePrice(17500).setTradingDate(day);
        stores.quotes.append(q.bytes());
        int price = 17500;
        for (int i = 0; i < 180; ++i) {
            price += (i * 37 % 11) - 5 + (i < 90 ? 1 : -1);
            if (i % 17 == 5)
                continue; // a quiet minute
            MinuteRecordWriter m;
            m.setTime(day + (8 * 60 + 45 + i) / 1440.0).setPrice(price).setVolume(20 + i * 13 % 300);
            stores.minuteData.append(m.bytes());
        }
    }
};

bool hasColour(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); y += 1)
        for (int x = 0; x < image.width(); x += 1)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}
} // namespace

class TestChartWindows : public QObject
{
    Q_OBJECT
private slots:
    void borrowedViewsGoHome_data();
    void borrowedViewsGoHome();
    void borrowingTwiceKeepsOneView();
    void hideBookKeepsTheBookAlive();
    void geometryIsRemembered();
    void screenshots_data();
    void screenshots();
};

void TestChartWindows::borrowedViewsGoHome_data()
{
    QTest::addColumn<bool>("technical");
    QTest::newRow("technical analysis") << true;
    QTest::newRow("minute chart") << false;
}

void TestChartWindows::borrowedViewsGoHome()
{
    QFETCH(bool, technical);
    Home home;
    QTemporaryDir folder;
    QWidget *view = technical ? static_cast<QWidget *>(new TechnicalChartView(nullptr, folder.path(), home.chartHost))
                              : static_cast<QWidget *>(new IntradayChartView(nullptr, home.chartHost));
    home.chartHost->layout()->addWidget(view);
    auto *book = new QLabel(QStringLiteral("book"), home.bookHost);
    home.bookHost->layout()->addWidget(book);
    home.main.show();

    QPointer<ChartWindow> window;
    if (technical) {
        auto *w = new TechnicalChartWindow(&home.main);
        w->borrowChart(static_cast<TechnicalChartView *>(view), home.chartHost);
        window = w;
        QCOMPARE(w->windowTitle(), QStringLiteral("技術分析"));
        QCOMPARE(w->size(), QSize(845, 569));
    } else {
        auto *w = new IntradayChartWindow(&home.main);
        w->borrowChart(static_cast<IntradayChartView *>(view), home.chartHost);
        w->borrowBook(book, home.bookHost);
        window = w;
        QCOMPARE(w->windowTitle(), QStringLiteral("走勢圖"));
        QCOMPARE(w->size(), QSize(804, 479));
        QCOMPARE(book->window(), static_cast<QWidget *>(w));
        QCOMPARE(book->parentWidget()->width(), 320);
    }
    window->show();
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(view->window(), static_cast<QWidget *>(window.data()));
    QCOMPARE(home.chartHost->layout()->indexOf(view), -1);
    // Centred on the main window the first time.
    QVERIFY(qAbs(window->frameGeometry().center().x() - home.main.frameGeometry().center().x()) <= 2);

    QSignalSpy closed(window.data(), &ChartWindow::closed);
    child<QPushButton>(*window, "closeWindowButton")->click();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(view->parentWidget(), home.chartHost);
    QVERIFY(home.chartHost->layout()->indexOf(view) >= 0);
    QVERIFY(view->isVisible());
    QCOMPARE(book->parentWidget(), home.bookHost);
    QTRY_VERIFY(window.isNull()); // destroyed, the views survive
    QVERIFY(view->isVisible());
}

void TestChartWindows::borrowingTwiceKeepsOneView()
{
    Home home;
    QTemporaryDir folder;
    auto *chart = new TechnicalChartView(nullptr, folder.path(), home.chartHost);
    home.chartHost->layout()->addWidget(chart);
    TechnicalChartWindow w(&home.main);
    w.borrowChart(chart, home.chartHost);
    w.borrowChart(chart, home.chartHost);
    QCOMPARE(w.findChildren<TechnicalChartView *>().size(), qsizetype(1));
    QCOMPARE(w.contentArea()->layout()->count(), 1);
}

void TestChartWindows::hideBookKeepsTheBookAlive()
{
    Home home;
    auto *chart = new IntradayChartView(nullptr, home.chartHost);
    home.chartHost->layout()->addWidget(chart);
    auto *book = new QLabel(QStringLiteral("17500"), home.bookHost);
    home.bookHost->layout()->addWidget(book);
    IntradayChartWindow w(&home.main);
    w.borrowChart(chart, home.chartHost);
    w.borrowBook(book, home.bookHost);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCheckBox *hide = child<QCheckBox>(w, "hideBookCheck");
    QCOMPARE(hide->text(), QStringLiteral("隱藏五檔"));
    hide->click();
    QVERIFY(w.bookHidden());
    QVERIFY(!book->isVisible());
    // The chart takes the room.
    QTRY_VERIFY(chart->width() > 700);
    book->setText(QStringLiteral("17510")); // still updated while hidden
    hide->click();
    QVERIFY(book->isVisible());
    QCOMPARE(book->text(), QStringLiteral("17510"));
}

void TestChartWindows::geometryIsRemembered()
{
    Home home;
    QRect last;
    {
        auto *w = new TechnicalChartWindow(&home.main);
        w->show();
        w->setGeometry(40, 50, 900, 600);
        last = w->geometry();
        w->close();
    }
    QCOMPARE(ChartWindow::rememberedGeometry(QStringLiteral("technicalChartWindow")), last);
    TechnicalChartWindow again(&home.main);
    QCOMPARE(again.geometry(), last);
}

void TestChartWindows::screenshots_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("dark") << int(ChartStyle::Dark) << QStringLiteral("dark");
    QTest::newRow("light") << int(ChartStyle::Light) << QStringLiteral("light");
}

// Pictures of the windows for a person to check; the test checks they show what was drawn.
void TestChartWindows::screenshots()
{
    QFETCH(int, style);
    QFETCH(QString, suffix);
    const QString out = screenshotFolder();
    Home home;
    QTemporaryDir folder;
    writeChartLayoutFile(folder.filePath(QString::fromLatin1(ChartLayoutFileName)),
                         {QStringLiteral("成交量"), QStringLiteral("MACD")}, 9);
    ProtocolStores stores;
    ProductMasterRecordWriter pm;
    pm.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setProductName(QStringLiteral("台指期 2612"));
    stores.productMaster.append(pm.bytes());
    auto *chart = new TechnicalChartView(&stores, folder.path(), home.chartHost);
    home.chartHost->layout()->addWidget(chart);
    chart->setProducts(&stores.productMaster);
    chart->setChartStyle(ChartStyle(style));
    chart->setSelectedPeriod(BarPeriod::FiveMinutes);
    {
        TechnicalChartWindow w(&home.main);
        w.borrowChart(chart, home.chartHost);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::vector<KBar> bars = generateSampleBars(300, BarPeriod::FiveMinutes, 7);
        // A few of the student's own fills on the shown bars.
        for (int k : {230, 250, 275, 290}) {
            OrderRecordWriter o;
            o.setProductId(QStringLiteral("WTX12")).setSide(int8_t(k % 20 == 10 ? 1 : 2)).setOrderNumber(k);
            o.setFillPrice(bars[size_t(k)].close).setCompletionTime(bars[size_t(k)].time + 60 / 86400.0);
            stores.orders.append(o.bytes());
        }
        chart->setBars(bars);
        QCOMPARE(chart->pane(0)->fillMarks().size(), size_t(4));
        QApplication::processEvents();
        const QImage image = w.grab().toImage();
        QVERIFY(image.save(out + QStringLiteral("/technical-window-%1.png").arg(suffix)));
        const ChartColors &c = ChartColors::forStyle(ChartStyle(style));
        QVERIFY(hasColour(image, c.candleUpBody.rgb()));
        QVERIFY(hasColour(image, c.candleDownBody.rgb()));
        // The empty state of the same window.
        chart->setBars({});
        QApplication::processEvents();
        const QImage empty = w.grab().toImage();
        QVERIFY(empty.save(out + QStringLiteral("/technical-window-empty-%1.png").arg(suffix)));
        QCOMPARE(chart->stateText(), QStringLiteral("無資料"));
    }
    MinuteData minute;
    auto *intraday = new IntradayChartView(&minute.stores, home.chartHost);
    home.chartHost->layout()->addWidget(intraday);
    intraday->setChartStyle(ChartStyle(style));
    intraday->setProductId(QStringLiteral("WTX12"));
    intraday->minuteDataComplete(minute.day + 14.0 / 24.0);
    auto *book = new QLabel(QStringLiteral("五檔"), home.bookHost);
    book->setAlignment(Qt::AlignCenter);
    home.bookHost->layout()->addWidget(book);
    IntradayChartWindow w(&home.main);
    w.borrowChart(intraday, home.chartHost);
    w.borrowBook(book, home.bookHost);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    QVERIFY(image.save(out + QStringLiteral("/intraday-window-%1.png").arg(suffix)));
    QVERIFY(hasColour(image, IntradayChartColors::forStyle(ChartStyle(style)).priceLine.rgb()));
}

QTEST_MAIN(TestChartWindows)
#include "tst_chartwindows.moc"
