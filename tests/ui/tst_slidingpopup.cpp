#include "ui/messagebox.h"
#include "ui/popuphistorydialog.h"
#include "ui/slidingpopup.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace SlideGeometry;

namespace {
const QSize popupSize(SlidingPopup::ClientWidth, SlidingPopup::ClientHeight);
// A 1920 x 1080 screen with a 40-pixel task bar at the bottom.
const QRect desk(0, 0, 1920, 1040);
} // namespace

class TestSlidingPopup : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        SlidingPopup::destroyAll();
        setFadeMessageHandler({});
        setBeforeMessageBoxHook({});
    }

    void stepSizes_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("step");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("3") << 3 << 1;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("6") << 6 << 2;
        QTest::newRow("7") << 7 << 2;
        QTest::newRow("8") << 8 << 3;
        QTest::newRow("11") << 11 << 4;
        QTest::newRow("40") << 40 << 11;
    }
    void stepSizes()
    {
        QFETCH(int, n);
        QFETCH(int, step);
        QCOMPARE(stepSize(n), step);
    }

    void startPositions_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("start");
        QTest::newRow("left") << 0 << desk << QPoint(0 - 312 + 1, (1040 - 237) / 2);
        QTest::newRow("right") << 1 << desk << QPoint(1920 - 1, (1040 - 237) / 2);
        QTest::newRow("top") << 2 << desk << QPoint(1920 - 312, 0 - 237 + 1);
        QTest::newRow("bottom") << 3 << desk << QPoint(1920 - 312, 1040 - 1);
        // Task bar at the top: the work area starts lower, the bottom edge is the screen's.
        QTest::newRow("bottom, bar on top") << 3 << QRect(0, 40, 1920, 1040) << QPoint(1608, 1079);
        QTest::newRow("top, bar on top") << 2 << QRect(0, 40, 1920, 1040) << QPoint(1608, 40 - 236);
        // Second monitor to the right of the first.
        QTest::newRow("bottom, second screen") << 3 << QRect(1920, 0, 1280, 984) << QPoint(2888, 983);
    }
    void startPositions()
    {
        QFETCH(int, edge);
        QFETCH(QRect, area);
        QFETCH(QPoint, start);
        QCOMPARE(startPos(MsgEdge(edge), fromRect(area), popupSize), start);
    }

    // Walk the slide in and out as the timers do; the window comes to rest exactly on the
    // work area's edge and leaves again until only a sliver would remain.
    void slideInAndOut_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("height");
        QTest::newRow("bottom") << 3 << 237;
        QTest::newRow("bottom, grown") << 3 << 237 + 64;
        QTest::newRow("top") << 2 << 237;
        QTest::newRow("left") << 0 << 237;
        QTest::newRow("right") << 1 << 237;
    }
    void slideInAndOut()
    {
        QFETCH(int, edge);
        QFETCH(int, height);
        const MsgEdge e = MsgEdge(edge);
        const QSize size(312, height);
        const Area a = fromRect(desk);
        QPoint pos = startPos(e, a, size);
        const QPoint rest = restPos(e, a, size, pos);
        int n = 0;
        int ticks = 0;
        while (true) {
            ++n;
            ++ticks;
            QVERIFY2(ticks < 1000, "slide-in never ends");
            if (slideInDone(e, a, size, pos))
                break;
            const QPoint next = slideInMove(e, a, size, pos, stepSize(n));
            QVERIFY(next != pos);
            pos = next;
        }
        QCOMPARE(pos, rest);
        QVERIFY(QRect(pos, size).intersects(desk));
        QVERIFY(desk.contains(QRect(pos, size)));

        int outTicks = 0;
        while (true) {
            n = std::max(0, n - 1);
            pos = slideOutMove(e, pos, stepSize(n));
            ++outTicks;
            QVERIFY2(outTicks < 1000, "slide-out never ends");
            if (!slideOutContinues(e, a, size, pos))
                break;
        }
        // At most two pixels of it are left inside the work area.
        const QRect left = QRect(pos, size).intersected(desk);
        QVERIFY2(left.isEmpty() || left.width() <= 2 || left.height() <= 2,
                 qPrintable(QString("left visible %1x%2").arg(left.width()).arg(left.height())));
    }

    void gradient_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("x");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("error, left edge") << 0 << 0 << QColor(255, 255, 255);
        // 255 + 156 * (240 - 255) / 312 = 255 - 7 (truncated), 255 - 63, 255 - 63
        QTest::newRow("error, middle") << 0 << 156 << QColor(248, 192, 192);
        QTest::newRow("info, middle") << 1 << 156 << QColor(192, 240, 248);
        QTest::newRow("warning, last column") << 2 << 311 << QColor(225, 241, 129);
    }
    void gradient()
    {
        QFETCH(int, kind);
        QFETCH(int, x);
        QFETCH(QColor, colour);
        const MsgKind k = MsgKind(kind);
        QCOMPARE(QColor(gradientColumn(leftColour(k), rightColour(k), x, 312)), colour);
    }

    void backgroundHasFrame()
    {
        const QImage img = background(MsgKind::Warning, popupSize);
        QCOMPARE(img.size(), popupSize);
        const QColor frame(119, 119, 119);
        for (QPoint p : {QPoint(0, 0), QPoint(311, 0), QPoint(0, 236), QPoint(311, 236), QPoint(150, 0),
                         QPoint(150, 236), QPoint(0, 100), QPoint(311, 100)})
            QCOMPARE(img.pixelColor(p), frame);
        const QColor mid = QColor(gradientColumn(leftColour(MsgKind::Warning), rightColour(MsgKind::Warning), 200, 312));
        QCOMPARE(img.pixelColor(200, 1), mid);
        QCOMPARE(img.pixelColor(200, 235), mid);
        QCOMPARE(img.pixelColor(1, 120), QColor(gradientColumn(qRgb(255, 255, 255), qRgb(224, 240, 128), 1, 312)));
    }

    void restsAtBottomRightAndLeavesAfterStay()
    {
        QPointer<SlidingPopup> f = new SlidingPopup;
        f->setWorkArea(desk);
        f->setStayTime(1000);
        f->showMessage(QStringLiteral("系統將於今晚十點進行維護"), MsgKind::Info);
        QCOMPARE(f->size(), popupSize);
        QCOMPARE(f->pos(), QPoint(1920 - 312, 1039));
        QCOMPARE(f->titleLabel()->text(), QStringLiteral("重要通知"));
        QCOMPARE(f->messageLabel()->geometry(), QRect(9, 54, 296, 179));
        QVERIFY(f->isSlidingIn());
        QVERIFY(!f->isActiveWindow());

        QTRY_VERIFY_WITH_TIMEOUT(f && f->isStaying(), 5000);
        QCOMPARE(f->pos(), QPoint(1608, 1040 - 237));
        QTRY_VERIFY_WITH_TIMEOUT(f && f->isSlidingOut(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(f.isNull(), 5000);
        QVERIFY(SlidingPopup::livePopups().isEmpty());
    }

    // Several at once (urgent notices, the test-account message, commentary) stack upwards
    // from the corner, each with its own stay.
    void popupsStackUpwards()
    {
        QList<QPointer<SlidingPopup>> shown;
        const QList<int> stays = {600, 1200, 1800};
        for (int i = 0; i < 3; ++i) {
            auto *f = new SlidingPopup;
            f->setWorkArea(desk);
            f->setStayTime(stays.at(i));
            f->showMessage(QStringLiteral("公告 %1").arg(i + 1), MsgKind::Info);
            shown << f;
        }
        for (const auto &f : shown)
            QTRY_VERIFY_WITH_TIMEOUT(f && (f->isStaying() || f->isSlidingOut() ), 5000);
        QCOMPARE(shown.at(0)->pos(), QPoint(1608, 1040 - 237));
        QCOMPARE(shown.at(1)->pos(), QPoint(1608, 1040 - 2 * 237));
        QCOMPARE(shown.at(2)->pos(), QPoint(1608, 1040 - 3 * 237));
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                QVERIFY(!shown.at(i)->geometry().intersects(shown.at(j)->geometry()));
        // Each leaves after its own stay: the first goes while the others stay.
        QTRY_VERIFY_WITH_TIMEOUT(shown.at(0).isNull(), 5000);
        QVERIFY(shown.at(2) && !shown.at(2)->isSlidingOut());
        QTRY_VERIFY_WITH_TIMEOUT(shown.at(2).isNull(), 8000);
    }

    void stackOffsets_data()
    {
        QTest::addColumn<QList<int>>("offsetsAndHeights");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expected");
        QTest::newRow("first in the corner") << QList<int>{} << 237 << 0;
        QTest::newRow("above one") << QList<int>{0, 237} << 237 << 237;
        QTest::newRow("above the highest, gap below kept") << QList<int>{474, 237} << 237 << 711;
        QTest::newRow("tall one above") << QList<int>{0, 500} << 237 << 500;
        QTest::newRow("full column starts again") << QList<int>{711, 237} << 237 << 0;
    }
    void stackOffsets()
    {
        QFETCH(QList<int>, offsetsAndHeights);
        QFETCH(int, height);
        QFETCH(int, expected);
        QList<QPair<int, int>> shown;
        for (int i = 0; i + 1 < offsetsAndHeights.size(); i += 2)
            shown << qMakePair(offsetsAndHeights.at(i), offsetsAndHeights.at(i + 1));
        QCOMPARE(stackOffsetFor(shown, height, 1040), expected);
    }

    // The day's pop-ups stay readable afterwards; the record is bounded and starts anew each day.
    void popupHistory()
    {
        PopupHistory::clear();
        const QDateTime day(QDate(2026, 3, 4), QTime(9, 0));
        PopupHistory::add(QStringLiteral("第一則"), day);
        PopupHistory::add(QStringLiteral("第二則"), day.addSecs(60));
        QCOMPARE(PopupHistory::entries().size(), 2);
        QCOMPARE(PopupHistory::entries().first().text, QStringLiteral("第一則"));
        for (int i = 0; i < PopupHistory::MaxEntries + 10; ++i)
            PopupHistory::add(QString::number(i), day.addSecs(120 + i));
        QCOMPARE(PopupHistory::entries().size(), PopupHistory::MaxEntries);
        QCOMPARE(PopupHistory::entries().first().text, QStringLiteral("10"));
        PopupHistory::add(QStringLiteral("隔天"), day.addDays(1));
        QCOMPARE(PopupHistory::entries().size(), 1);
        // What showFadeMessage shows is recorded, also when a handler takes the display.
        QStringList handled;
        setFadeMessageHandler([&handled](const QString &t, MsgKind) { handled << t; });
        showFadeMessage(QStringLiteral("測試帳號訊息"), MsgKind::Info);
        setFadeMessageHandler({});
        QCOMPARE(handled, QStringList{QStringLiteral("測試帳號訊息")});
        QCOMPARE(PopupHistory::entries().last().text, QStringLiteral("測試帳號訊息"));
        // The "訊息記錄" window lists them newest first.
        PopupHistory::add(QStringLiteral("公告\n第二行"), QDateTime(PopupHistory::entries().last().time.date(), QTime(23, 59, 58)));
        PopupHistoryDialog dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("訊息記錄"));
        QCOMPARE(dlg.rowCount(), 2);
        QCOMPARE(dlg.textAt(0), QStringLiteral("公告 第二行"));
        QCOMPARE(dlg.timeAt(0), QStringLiteral("23:59:58"));
        QCOMPARE(dlg.textAt(1), QStringLiteral("測試帳號訊息"));
        PopupHistory::clear();
        dlg.refresh();
        QCOMPARE(dlg.rowCount(), 0);
    }

    void defaultStayIsFifteenSeconds()
    {
        SlidingPopup f;
        f.setWorkArea(desk);
        f.showMessage("x", MsgKind::Info);
        QTRY_VERIFY_WITH_TIMEOUT(f.isStaying(), 5000);
        const QTimer *stay = nullptr;
        for (const QTimer *t : f.findChildren<QTimer *>())
            if (t->isActive())
                stay = t;
        QVERIFY(stay);
        QCOMPARE(stay->interval(), 15000);
    }

    void clickLeavesAtOnce_data()
    {
        QTest::addColumn<bool>("whileSliding");
        QTest::newRow("resting") << false;
        QTest::newRow("sliding in") << true;
    }
    void clickLeavesAtOnce()
    {
        QFETCH(bool, whileSliding);
        QPointer<SlidingPopup> f = new SlidingPopup;
        f->setWorkArea(desk);
        f->showMessage(QStringLiteral("點一下就離開"), MsgKind::Warning);
        if (whileSliding)
            QTRY_VERIFY(f->pos().y() < 1039 && f->isSlidingIn());
        else
            QTRY_VERIFY_WITH_TIMEOUT(f->isStaying(), 5000);
        const int n = f->stepCounter();
        QTest::mouseClick(f->messageLabel(), Qt::LeftButton);  // on the text, not only the frame
        QVERIFY(f->isSlidingOut());
        QVERIFY(!f->isSlidingIn());
        QVERIFY(!f->isStaying());
        QCOMPARE(f->stepCounter(), n);
        QTRY_VERIFY_WITH_TIMEOUT(f.isNull(), 5000);
    }

    void longTextGrows()
    {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("期貨交易所公告：今日盤後進行系統維護。");
        QPointer<SlidingPopup> f = new SlidingPopup;
        f->setWorkArea(desk);
        const int need = f->textHeight(text);
        QVERIFY(need > SlidingPopup::LabelHeight);
        f->showMessage(text, MsgKind::Error);
        const int grow = need - SlidingPopup::LabelHeight;
        QCOMPARE(f->height(), SlidingPopup::ClientHeight + grow);
        QCOMPARE(f->messageLabel()->height(), need);
        QCOMPARE(f->width(), SlidingPopup::ClientWidth);
        QCOMPARE(f->pos().y(), 1039);  // still starts below the bottom edge
        QTRY_VERIFY_WITH_TIMEOUT(f->isStaying(), 10000);
        QCOMPARE(f->pos().y() + f->height(), 1040);

        // A short text keeps the fixed size.
        SlidingPopup g;
        g.setWorkArea(desk);
        g.showMessage("short", MsgKind::Error);
        QCOMPARE(g.size(), popupSize);
    }

    void twoPopupsStartTogether()
    {
        QPointer<SlidingPopup> a = showFadeMessage(QStringLiteral("第一則"), MsgKind::Info);
        QPointer<SlidingPopup> b = showFadeMessage(QStringLiteral("第二則"), MsgKind::Info);
        QVERIFY(a && b && a != b);
        QCOMPARE(a->pos().x(), b->pos().x());
        QCOMPARE(SlidingPopup::livePopups().size(), 2);
        // Each has its own timers; the second rests right above the first, never on it.
        QTRY_VERIFY_WITH_TIMEOUT(a->isStaying() && b->isStaying(), 5000);
        QCOMPARE(b->stackOffset(), a->height());
        QCOMPARE(b->pos(), a->pos() - QPoint(0, a->height()));
        QVERIFY(!a->geometry().intersects(b->geometry()));
        SlidingPopup::destroyAll();
        QVERIFY(a.isNull() && b.isNull());
        QVERIFY(SlidingPopup::livePopups().isEmpty());
    }

    void usesScreenWorkArea()
    {
        QPointer<SlidingPopup> f = showFadeMessage("x", 2);
        QVERIFY(f);
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(f->workArea(), avail);
        QCOMPARE(f->pos(), QPoint(avail.x() + avail.width() - 312, avail.y() + avail.height() - 1));
        QCOMPARE(f->kind(), MsgKind::Warning);
        QCOMPARE(f->edge(), MsgEdge::Bottom);
    }

    void hookAndHandler()
    {
        QStringList calls;
        setBeforeMessageBoxHook([&] { calls << "hook"; });
        setFadeMessageHandler([&](const QString &t, MsgKind k) { calls << t + QString::number(int(k)); });
        QVERIFY(showFadeMessage("notice", MsgKind::Error) == nullptr);
        QCOMPARE(calls, QStringList({"hook", "notice0"}));
        QVERIFY(SlidingPopup::livePopups().isEmpty());

        // Without a handler a real pop-up is made, and the hook still runs.
        setFadeMessageHandler({});
        calls.clear();
        QVERIFY(showFadeMessage("real") != nullptr);
        QCOMPARE(calls, QStringList({"hook"}));
    }

    void grabToPng()
    {
        const QString out = QString::fromLocal8Bit(qgetenv("QUORVEL_GRAB_DIR"));
        if (out.isEmpty())
            QSKIP("set QUORVEL_GRAB_DIR to write pictures");
        int i = 0;
        for (MsgKind k : {MsgKind::Error, MsgKind::Info, MsgKind::Warning}) {
            SlidingPopup f;
            f.setWorkArea(desk);
            f.showMessage(QStringLiteral("此為測試體驗帳號，所有損益不計盈虧。\n祝您使用愉快!!"), k);
            QVERIFY(f.grab().save(QString("%1/popup%2.png").arg(out).arg(i++)));
        }
        QString text;
        for (int j = 0; j < 12; ++j)
            text += QStringLiteral("期貨交易所公告：今日盤後進行系統維護。");
        SlidingPopup f;
        f.setWorkArea(desk);
        f.showMessage(text, MsgKind::Info);
        QVERIFY(f.grab().save(out + "/popup-long.png"));
    }
};

QTEST_MAIN(TestSlidingPopup)
#include "tst_slidingpopup.moc"
