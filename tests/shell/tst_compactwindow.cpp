#include "charts/intradaychartview.h"
#include "charts/technicalchartview.h"
#include "market/markethost.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "session/credentialprotector.h"
#include "shell/chartwindows.h"
#include "shell/compactwindow.h"
#include "shell/mainwindow.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QRect)

class TestCompactWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        setMessageBoxHandler([](const QString &) {});
        setFadeMessageHandler([](const QString &, MsgKind) {});
    }

    // A 1920 x 1080 screen; the window is 600 x 800.
    void edgeDocking_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<QPoint>("shown");
        QTest::addColumn<QPoint>("hidden");
        QTest::newRow("free") << QRect(300, 100, 600, 800) << false << QPoint() << QPoint();
        QTest::newRow("at the top") << QRect(300, 2, 600, 800) << true << QPoint(300, 0) << QPoint(300, 3 - 800);
        QTest::newRow("hidden at the top") << QRect(300, -797, 600, 800) << true << QPoint(300, 0) << QPoint(300, -797);
        QTest::newRow("top, past the right edge")
            << QRect(1500, 0, 600, 800) << true << QPoint(1500, 0) << QPoint(1320, 3 - 800);
        QTest::newRow("at the right") << QRect(1320, 100, 600, 800) << true << QPoint(1320, 100) << QPoint(1916, 100);
        QTest::newRow("hidden at the right") << QRect(1916, 100, 600, 800) << true << QPoint(1320, 100) << QPoint(1916, 100);
        QTest::newRow("right, near the top goes up") << QRect(1320, 15, 600, 800) << true << QPoint(1320, 15)
                                                     << QPoint(1320, 3 - 800);
    }

    void edgeDocking()
    {
        QFETCH(QRect, frame);
        QFETCH(bool, docked);
        QFETCH(QPoint, shown);
        QFETCH(QPoint, hidden);
        const QRect screen(0, 0, 1920, 1080);
        QCOMPARE(CompactDocking::isDocked(frame, screen), docked);
        if (!docked)
            return;
        QCOMPARE(CompactDocking::shownPosition(frame, screen), shown);
        QCOMPARE(CompactDocking::hiddenPosition(frame, screen), hidden);
        // Hidden, a strip stays on screen.
        const QRect gone(hidden, frame.size());
        QVERIFY(gone.intersected(screen).height() >= CompactDocking::TopStrip
                || gone.intersected(screen).width() >= CompactDocking::RightStrip);
    }

    void borrowsTheViewsAndGivesThemBack()
    {
        MainWindow w(ClientHosts{});
        w.resize(1200, 900);
        auto *minute = w.findChild<IntradayChartView *>();
        auto *technical = w.findChild<TechnicalChartView *>();
        QWidget *ticks = w.marketHost()->tickList();
        QWidget *book = w.marketHost()->book();
        QWidget *orderBar = w.tradingHost()->orderEntry()->bottomOrderBar();
        QVERIFY(minute && technical && ticks && book && orderBar);
        QWidget *minuteHome = minute->parentWidget();
        QWidget *technicalHome = technical->parentWidget();
        QPointer<CompactWindow> compact = new CompactWindow(&w);
        compact->show();
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        for (QWidget *v : {static_cast<QWidget *>(minute), static_cast<QWidget *>(technical), ticks, book, orderBar})
            QCOMPARE(v->window(), static_cast<QWidget *>(compact.data()));
        QCOMPARE(compact->minimumSize(), QSize(608, 800));
        auto *tabs = compact->findChild<QTabWidget *>(QStringLiteral("compactChartTabs"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("走勢圖"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("技術分析"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("明細&&五檔"));
        QCOMPARE(tabs->currentIndex(), 0);

        // The splitters' double-clicks put the chart area and the book back to their sizes.
        auto *charts = compact->findChild<QSplitter *>(QStringLiteral("chartSplitter"));
        charts->setSizes({400, 300});
        QTest::mouseDClick(charts->handle(1), Qt::LeftButton);
        QCOMPARE(charts->sizes().at(0), CompactWindow::ChartAreaHeight);
        tabs->setCurrentIndex(2);
        auto *bookSplit = compact->findChild<QSplitter *>(QStringLiteral("bookSplitter"));
        bookSplit->setSizes({100, 400});
        QTest::mouseDClick(bookSplit->handle(1), Qt::LeftButton);
        QCOMPARE(bookSplit->sizes().at(1), CompactWindow::BookWidth);

        compact->close();
        QTRY_VERIFY(compact.isNull());
        QCOMPARE(minute->parentWidget(), minuteHome);
        QCOMPARE(technical->parentWidget(), technicalHome);
        for (QWidget *v : {static_cast<QWidget *>(minute), static_cast<QWidget *>(technical), ticks, book, orderBar})
            QCOMPARE(v->window(), static_cast<QWidget *>(&w));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("dark") << int(ChartStyle::Dark);
        QTest::newRow("light") << int(ChartStyle::Light);
    }

    // For a person to look at: the compact window and the two chart windows of a main window
    // without a connection.
    void screenshots()
    {
        QFETCH(int, style);
        QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
        if (dir.isEmpty())
            dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        const QString suffix = style == int(ChartStyle::Dark) ? QStringLiteral("dark") : QStringLiteral("light");
        MainWindow w(ClientHosts{});
        w.resize(1200, 900);
        w.findChild<IntradayChartView *>()->setChartStyle(ChartStyle(style));
        w.findChild<TechnicalChartView *>()->setChartStyle(ChartStyle(style));
        auto *compact = new CompactWindow(&w);
        compact->show();
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        QApplication::processEvents();
        QVERIFY(compact->grab().toImage().save(dir + QStringLiteral("/compact-window-%1.png").arg(suffix)));
        compact->close();
        QApplication::processEvents();
        TechnicalChartWindow *tw = w.chartWindows()->openTechnicalWindow();
        QVERIFY(QTest::qWaitForWindowExposed(tw));
        QCOMPARE(w.chartWindows()->openTechnicalWindow(), tw);
        QVERIFY(tw->grab().toImage().save(dir + QStringLiteral("/main-technical-window-%1.png").arg(suffix)));
        tw->close();
        IntradayChartWindow *iw = w.chartWindows()->openIntradayWindow();
        QVERIFY(QTest::qWaitForWindowExposed(iw));
        QCOMPARE(w.marketHost()->book()->window(), static_cast<QWidget *>(iw));
        QVERIFY(iw->grab().toImage().save(dir + QStringLiteral("/main-intraday-window-%1.png").arg(suffix)));
        iw->close();
        QApplication::processEvents();
        QCOMPARE(w.marketHost()->book()->window(), static_cast<QWidget *>(&w));
    }
};

QTEST_MAIN(TestCompactWindow)
#include "tst_compactwindow.moc"
