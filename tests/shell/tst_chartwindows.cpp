// The separate windows remember where they were across runs; the technical chart's cursor shows
// its bar's time under the time axis. Runs on an offscreen desktop of two 1920 x 1080 screens.
#include "isolatedhome.h"
#include "charts/chartpane.h"
#include "charts/technicalchartview.h"
#include "market/markethost.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "protocol/packet.h"
#include "session/credentialprotector.h"
#include "shell/chartwindows.h"
#include "shell/compactwindow.h"
#include "shell/mainwindow.h"
#include "shell/windowgeometrystore.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(QRect)

namespace {

const QRect LeftScreen(0, 0, 1920, 1080);
const QRect RightScreen(1920, 0, 1920, 1080);

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
    if (dir.isEmpty())
        dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

QString geometryFile() { return WindowGeometryStore().path(); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One-minute bars from 2026-03-02 09:00, bar i at 09:00 + i minutes.
std::vector<KBar> minuteBars(int n)
{
    std::vector<KBar> bars;
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
    for (int i = 0; i < n; ++i) {
        const int close = 17500 + (i * 7) % 40 - 20;
        bars.push_back({toDayCount(start.addSecs(60 * i)), close - 3, close + 6, close - 8, close, 10 + i % 13});
    }
    return bars;
}

// Opens the window of a kind on the main window and returns it.
QWidget *openWindow(MainWindow &w, const QString &kind)
{
    if (kind == QLatin1String("technical"))
        return w.chartWindows()->openTechnicalWindow();
    if (kind == QLatin1String("intraday"))
        return w.chartWindows()->openIntradayWindow();
    auto *compact = new CompactWindow(&w);
    compact->show();
    return compact;
}

QString keyOf(const QString &kind)
{
    if (kind == QLatin1String("technical"))
        return QString::fromLatin1(ChartWindows::TechnicalGeometryKey);
    if (kind == QLatin1String("intraday"))
        return QString::fromLatin1(ChartWindows::IntradayGeometryKey);
    return QString::fromLatin1(CompactWindow::GeometryKey);
}

} // namespace

class TestShellChartWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;

private slots:
    void init()
    {
        home = isolatedHome();
    }

    void desktopHasTwoScreens()
    {
        QCOMPARE(WindowGeometryStore::availableScreens(), (QList<QRect>{LeftScreen, RightScreen}));
    }

    void fitsScreens_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("fits");
        QTest::newRow("on the first screen") << QRect(100, 100, 845, 569) << true;
        QTest::newRow("on the second screen") << QRect(2500, 300, 845, 569) << true;
        QTest::newRow("touching the corners") << QRect(0, 0, 1920, 1080) << true;
        QTest::newRow("across both screens") << QRect(1500, 100, 845, 569) << false;
        QTest::newRow("left of every screen") << QRect(-900, 100, 845, 569) << false;
        QTest::newRow("below every screen") << QRect(100, 1000, 845, 569) << false;
        QTest::newRow("a screen that is gone") << QRect(4000, 100, 845, 569) << false;
        QTest::newRow("smaller than the window may be") << QRect(100, 100, 300, 200) << false;
        QTest::newRow("empty") << QRect() << false;
    }

    void fitsScreens()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, fits);
        QCOMPARE(WindowGeometryStore::fitsScreens(stored, {LeftScreen, RightScreen}, QSize(400, 300)), fits);
    }

    // What the file gives back: the saved rectangle, or nothing for a file that is missing,
    // unreadable, incomplete or out of all reason.
    void storeReadsOnlySaneValues_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<QRect>("expected");  // null: nothing
        QTest::newRow("no file") << QByteArray() << QRect();
        QTest::newRow("saved") << QByteArray("[CompactWindow]\r\nLeft=10\r\nTop=20\r\nWidth=608\r\nHeight=800\r\n")
                               << QRect(10, 20, 608, 800);
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\x01[\x00=\xfe\n\x00", 10) << QRect();
        QTest::newRow("a key missing") << QByteArray("[CompactWindow]\r\nLeft=10\r\nTop=20\r\nWidth=608\r\n") << QRect();
        QTest::newRow("not a number") << QByteArray("[CompactWindow]\r\nLeft=ten\r\nTop=20\r\nWidth=608\r\nHeight=800\r\n")
                                      << QRect();
        QTest::newRow("zero width") << QByteArray("[CompactWindow]\r\nLeft=10\r\nTop=20\r\nWidth=0\r\nHeight=800\r\n")
                                    << QRect();
        QTest::newRow("huge") << QByteArray("[CompactWindow]\r\nLeft=10\r\nTop=20\r\nWidth=999999\r\nHeight=800\r\n")
                              << QRect();
        QTest::newRow("another window only")
            << QByteArray("[TechnicalChartWindow]\r\nLeft=10\r\nTop=20\r\nWidth=845\r\nHeight=569\r\n") << QRect();
    }

    void storeReadsOnlySaneValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QRect, expected);
        const QString path = home->filePath(QStringLiteral("WinPos.dat"));
        if (!file.isEmpty())
            writeFile(path, file);
        const WindowGeometryStore store(path);
        const std::optional<QRect> got = store.load(QStringLiteral("CompactWindow"));
        QCOMPARE(got.has_value(), !expected.isNull());
        if (got)
            QCOMPARE(*got, expected);
        // Saving works whatever was there, and keeps the other windows' entries.
        QVERIFY(store.save(QStringLiteral("IntradayChartWindow"), QRect(5, 6, 804, 479)));
        QCOMPARE(store.load(QStringLiteral("IntradayChartWindow")), std::optional<QRect>(QRect(5, 6, 804, 479)));
        if (got)
            QCOMPARE(*store.load(QStringLiteral("CompactWindow")), expected);
    }

    // Each window opens where the file says when that fits a screen, else centred on the main
    // window; where it is when it closes is what the next run finds.
    void windowsRememberTheirGeometry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("file"); // %1: the window's key; empty: no file
        QTest::addColumn<QRect>("stored");    // null: the window is centred
        for (const char *kind : {"technical", "intraday", "compact"}) {
            const QRect fits = QByteArray(kind) == "compact" ? QRect(2100, 120, 700, 850) : QRect(2100, 120, 900, 600);
            const QByteArray entry = QByteArray("[%1]\r\nLeft=") + QByteArray::number(fits.left()) + "\r\nTop="
                                     + QByteArray::number(fits.top()) + "\r\nWidth=" + QByteArray::number(fits.width())
                                     + "\r\nHeight=" + QByteArray::number(fits.height()) + "\r\n";
            QTest::addRow("%s, stored on the second screen", kind) << QString::fromLatin1(kind) << entry << fits;
            QTest::addRow("%s, stored on a screen that is gone", kind)
                << QString::fromLatin1(kind) << QByteArray("[%1]\r\nLeft=5000\r\nTop=120\r\nWidth=900\r\nHeight=850\r\n")
                << QRect();
            QTest::addRow("%s, corrupt file", kind) << QString::fromLatin1(kind) << QByteArray("\x00\x01\x02\xff", 4) << QRect();
            QTest::addRow("%s, no file", kind) << QString::fromLatin1(kind) << QByteArray() << QRect();
        }
    }

    void windowsRememberTheirGeometry()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, file);
        QFETCH(QRect, stored);
        if (!file.isEmpty())
            writeFile(geometryFile(), QString::fromLatin1(file).arg(keyOf(kind)).toLatin1());
        {
            MainWindow w(ClientHosts{});
            w.setGeometry(200, 150, 1400, 900);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QPointer<QWidget> win = openWindow(w, kind);
            QVERIFY(QTest::qWaitForWindowExposed(win));
            if (stored.isNull()) {
                const QPoint offset = win->frameGeometry().center() - w.frameGeometry().center();
                QVERIFY2(offset.manhattanLength() <= 40, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
            } else {
                QCOMPARE(win->geometry(), stored);
            }
            // Moved by the user, then closed.
            win->setGeometry(300, 200, win->width() + 20, win->height() + 10);
            QTest::qWait(50);
            const QRect last = win->geometry();
            win->close();
            QTRY_VERIFY(win.isNull());
            // The next run.
            MainWindow next(ClientHosts{});
            next.setGeometry(900, 150, 900, 900);
            next.show();
            QPointer<QWidget> again = openWindow(next, kind);
            QVERIFY(QTest::qWaitForWindowExposed(again));
            QCOMPARE(again->geometry(), last);
            again->close();
            QTRY_VERIFY(again.isNull());
        }
    }

    // Hidden at a screen edge, the compact window is remembered where it shows.
    void compactWindowRememberedWhereItShows_data()
    {
        QTest::addColumn<QPoint>("hiddenAt"); // frame position
        QTest::addColumn<QString>("edge");
        QTest::newRow("not docked") << QPoint(300, 100) << QStringLiteral("none");
        QTest::newRow("hidden at the top") << QPoint(300, 3 - 900) << QStringLiteral("top");
        QTest::newRow("hidden at the right of the second screen") << QPoint(3836, 100) << QStringLiteral("right");
    }

    void compactWindowRememberedWhereItShows()
    {
        QFETCH(QPoint, hiddenAt);
        QFETCH(QString, edge);
        MainWindow w(ClientHosts{});
        QPointer<CompactWindow> compact = new CompactWindow(&w);
        compact->resize(700, 900);
        compact->show();
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        compact->move(hiddenAt);
        QTRY_COMPARE(compact->frameGeometry().topLeft(), hiddenAt);
        const QRect frame = compact->frameGeometry();
        const QPoint shownAt = edge == QLatin1String("top")     ? QPoint(hiddenAt.x(), 0)
                               : edge == QLatin1String("right") ? QPoint(RightScreen.right() + 1 - frame.width(), hiddenAt.y())
                                                                : hiddenAt;
        const QRect expected(shownAt + (compact->geometry().topLeft() - frame.topLeft()), compact->size());
        QCOMPARE(compact->geometryToRemember(), expected);
        compact->close();
        QTRY_VERIFY(compact.isNull());
        QCOMPARE(WindowGeometryStore().load(QString::fromLatin1(CompactWindow::GeometryKey)), std::optional<QRect>(expected));
    }

    // "新視窗" twice shows the same window; the minute-chart window has the book and gives it back.
    // Pictures of both windows in both styles.
    void chartWindowsOpenOnceAndGiveBack_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("dark") << int(ChartStyle::Dark);
        QTest::newRow("light") << int(ChartStyle::Light);
    }

    void chartWindowsOpenOnceAndGiveBack()
    {
        QFETCH(int, style);
        const QString suffix = style == int(ChartStyle::Dark) ? QStringLiteral("dark") : QStringLiteral("light");
        MainWindow w(ClientHosts{});
        w.resize(1200, 900);
        w.applyColourScheme(style == int(ChartStyle::Dark) ? 0 : 1);
        TechnicalChartWindow *tw = w.chartWindows()->openTechnicalWindow();
        QVERIFY(QTest::qWaitForWindowExposed(tw));
        QCOMPARE(w.chartWindows()->openTechnicalWindow(), tw);
        QCOMPARE(w.findChildren<TechnicalChartView *>().size(), 1);
        QVERIFY(tw->grab().save(screenshotDir() + QStringLiteral("/technical-window-%1.png").arg(suffix)));
        tw->close();
        QApplication::processEvents();
        IntradayChartWindow *iw = w.chartWindows()->openIntradayWindow();
        QVERIFY(QTest::qWaitForWindowExposed(iw));
        QCOMPARE(w.chartWindows()->openIntradayWindow(), iw);
        QCOMPARE(w.marketHost()->book()->window(), static_cast<QWidget *>(iw));
        QVERIFY(iw->grab().save(screenshotDir() + QStringLiteral("/intraday-window-%1.png").arg(suffix)));
        iw->close();
        QApplication::processEvents();
        QCOMPARE(w.marketHost()->book()->window(), static_cast<QWidget *>(&w));
        QCOMPARE(w.findChild<TechnicalChartView *>()->window(), static_cast<QWidget *>(&w));
    }

    // The cursor's bar time under the time axis, whole inside the pane at either end of the
    // window, readable in both styles: the text colour stands out from the box, the box from
    // the chart behind it.
    void cursorShowsItsTime_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("time");
        for (const auto &[style, name] : {std::pair{int(ChartStyle::Dark), "dark"}, std::pair{int(ChartStyle::Light), "light"}}) {
            QTest::addRow("%s, a bar inside", name) << style << 240 << QStringLiteral("03/02 13:00");
            QTest::addRow("%s, the first bar shown", name) << style << 210 << QStringLiteral("03/02 12:30");
            QTest::addRow("%s, the last bar", name) << style << 299 << QStringLiteral("03/02 13:59");
        }
    }

    void cursorShowsItsTime()
    {
        QFETCH(int, style);
        QFETCH(int, bar);
        QFETCH(QString, time);
        MainWindow w(ClientHosts{});
        w.resize(1400, 900);
        auto *chart = w.findChild<TechnicalChartView *>();
        w.applyColourScheme(style == int(ChartStyle::Dark) ? 0 : 1);
        TechnicalChartWindow *tw = w.chartWindows()->openTechnicalWindow();
        QVERIFY(QTest::qWaitForWindowExposed(tw));
        chart->setBars(minuteBars(300));
        QApplication::processEvents();
        ChartPane *pane = chart->pane(0);
        QVERIFY(pane->timeAxisVisible());
        QCOMPARE(pane->cursorTimeText(), QString()); // no cursor yet
        chart->moveCursorToBar(bar);
        QApplication::processEvents();
        QCOMPARE(pane->cursorTimeText(), time);
        const QRect box = pane->cursorTimeRect();
        const QRect plot = pane->plotRect(pane->rect());
        QVERIFY(box.top() > plot.bottom());
        QVERIFY(pane->rect().contains(box));
        QVERIFY(box.width() > QFontMetrics(pane->font()).horizontalAdvance(time) / 2);
        // The sub panes have no time axis and no label.
        QCOMPARE(chart->pane(1)->cursorTimeText(), QString());

        const QImage img = pane->grab().toImage();
        const ChartColors &c = ChartColors::forStyle(ChartStyle(style));
        const QRect inside = box.adjusted(2, 2, -2, -2);
        int text = 0, fill = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor px = img.pixelColor(x, y);
                fill += px == c.cursorLabelBox;
                // Text pixels: closer to the text colour than to the box (antialiased edges too).
                const auto dist = [](QColor a, QColor b) {
                    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                };
                text += dist(px, c.cursorLabelText) < dist(px, c.cursorLabelBox);
            }
        QVERIFY2(fill > inside.width() * inside.height() / 3, "the box is filled");
        QVERIFY2(text > 20, "the time is drawn");
        const auto contrast = [](QColor a, QColor b) { return std::abs(a.lightness() - b.lightness()); };
        QVERIFY(contrast(c.cursorLabelText, c.cursorLabelBox) > 100);
        // A border in the cursor's colour separates the box from the background of the axis.
        QCOMPARE(img.pixelColor(box.left(), box.center().y()), c.cursorLinePen);
        if (bar == 240) {
            const QString name = style == int(ChartStyle::Dark) ? QStringLiteral("dark") : QStringLiteral("light");
            QVERIFY(tw->grab().save(screenshotDir() + QStringLiteral("/technical-window-cursor-%1.png").arg(name)));
        }
        tw->close();
    }
};

int main(int argc, char **argv)
{
    // Two screens side by side, so that remembered places on either of them can be checked.
    QTemporaryDir configDir;
    const QString config = configDir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 1920, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestShellChartWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chartwindows.moc"
