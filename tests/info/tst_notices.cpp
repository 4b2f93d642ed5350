#include "infonewsfixture.h"

#include "info/noticemarquee.h"
#include "info/noticerules.h"
#include "info/noticesdialog.h"
#include "ui/cellgrid.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class TestNotices : public QObject
{
    Q_OBJECT

    static void setNotices(InfoNewsFixture &fx, const QStringList &texts)
    {
        fx.stores.notices.clear();
        for (const QString &t : texts)
            fx.stores.notices.append(noticeItem(t));
        fx.host->noticesComplete();
    }

private slots:
    void marqueeText_data()
    {
        const QString gap(8, QLatin1Char(' '));
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urgent");
        QTest::newRow("plain and urgent") << QStringList{"A", "!B"} << ("A" + gap + "B" + gap) << QStringList{"B"};
        QTest::newRow("only the mark") << QStringList{"!"} << gap << QStringList{QString()};
        QTest::newRow("mark not first") << QStringList{" !C"} << (" !C" + gap) << QStringList{};
        QTest::newRow("double mark keeps one") << QStringList{"!!D"} << ("!D" + gap) << QStringList{"!D"};
        QTest::newRow("none") << QStringList{} << QString() << QStringList{};
    }
    void marqueeText()
    {
        QFETCH(QStringList, notices);
        QFETCH(QString, text);
        QFETCH(QStringList, urgent);
        const MarqueeContent m = buildMarquee(notices);
        QCOMPARE(m.text, text);
        QCOMPARE(m.urgent, urgent);
    }

    void marqueeStep_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("strip");
        QTest::addColumn<int>("next");
        QTest::newRow("moves left") << 100 << 50 << 400 << 70;
        QTest::newRow("still visible") << -40 << 50 << 400 << -70;
        QTest::newRow("right edge at the strip's left edge") << -50 << 50 << 400 << 400;
        QTest::newRow("gone past") << -80 << 50 << 400 << 400;
    }
    void marqueeStep()
    {
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, strip);
        QFETCH(int, next);
        QCOMPARE(::marqueeStep(left, width, strip), next);
    }

    void urgentPopsUpOncePerLogin()
    {
        InfoNewsFixture fx;
        fx.host->loginSucceeded();
        setNotices(fx, {"A", "!B"});
        const QString gap(8, QLatin1Char(' '));
        QCOMPARE(fx.host->marquee()->text(), "A" + gap + "B" + gap);
        QCOMPARE(fx.popUps, QStringList{"B"});
        QVERIFY(!fx.host->loginPopupPending());
        // A later list updates the marquee without a pop-up.
        setNotices(fx, {"A", "!B", "!C"});
        QCOMPARE(fx.host->marquee()->text(), "A" + gap + "B" + gap + "C" + gap);
        QCOMPARE(fx.popUps, QStringList{"B"});
        // The next login pops up again.
        fx.host->loginSucceeded();
        setNotices(fx, {"!C"});
        QCOMPARE(fx.popUps, (QStringList{"B", "C"}));
    }

    void emptyListAfterLoginClearsFlag()
    {
        InfoNewsFixture fx;
        fx.host->loginSucceeded();
        setNotices(fx, {});
        QVERIFY(!fx.host->loginPopupPending());
        setNotices(fx, {"!late"});
        QVERIFY(fx.popUps.isEmpty());
    }

    void sessionFlagAlsoCounts()
    {
        InfoNewsFixture fx;
        bool pending = true;
        fx.host->context().firstNoticesPending = [&pending] { return pending; };
        fx.host->context().clearFirstNotices = [&pending] { pending = false; };
        setNotices(fx, {"!X"});
        QCOMPARE(fx.popUps, QStringList{"X"});
        QVERIFY(!pending);
    }

    void marqueeMovesAndStops()
    {
        InfoNewsFixture fx;
        NoticeMarquee *m = fx.host->marquee();
        m->resize(300, 20);
        setNotices(fx, {"notice one"});
        const int start = m->labelLeft();
        fx.host->marqueeTick();
        QCOMPARE(m->labelLeft(), start - 30);
        // Run it off the strip: it comes back at the right edge.
        int guard = 0;
        while (m->labelLeft() + m->findChild<QLabel *>(QStringLiteral("noticeLabel"))->width() > 0 && ++guard < 1000)
            fx.host->marqueeTick();
        fx.host->marqueeTick();
        QCOMPARE(m->labelLeft(), 300);
        // An empty list empties the line, which then stays where it is.
        setNotices(fx, {});
        QCOMPARE(m->text(), QString());
        const int at = m->labelLeft();
        fx.host->marqueeTick();
        QCOMPARE(m->labelLeft(), at);
        QVERIFY(fx.host->findChild<QTimer *>(QStringLiteral("marqueeTimer"))->isActive());
        QCOMPARE(fx.host->findChild<QTimer *>(QStringLiteral("marqueeTimer"))->interval(), 1000);
    }

    void compactLabelMirrors()
    {
        InfoNewsFixture fx;
        QWidget strip;
        strip.resize(200, 20);
        auto *label = new QLabel(&strip);
        fx.host->setCompactNoticeLabel(label);
        setNotices(fx, {"x"});
        QCOMPARE(label->text(), fx.host->marquee()->text());
        const int start = label->x();
        fx.host->marqueeTick();
        QCOMPARE(label->x(), start - 30);
    }

    void dialogList()
    {
        InfoNewsFixture fx;
        fx.stores.notices.append(noticeItem(QStringLiteral("!系統維護通知：今晚 22:00 停機"), 46000.0));
        fx.stores.notices.append(noticeItem(QStringLiteral("新商品上市"), 46001.5));
        NoticesDialog *d = fx.host->openNotices();
        CellGrid *g = d->findChild<CellGrid *>(QStringLiteral("noticeGrid"));
        QCOMPARE(g->text(0, 0), QStringLiteral("公告內容"));
        QCOMPARE(g->text(0, 1), QStringLiteral("發佈日期"));
        QCOMPARE(g->text(1, 0), QStringLiteral("!系統維護通知：今晚 22:00 停機"));
        QCOMPARE(g->text(1, 1), fromDayCount(46000.0).toString("yyyy/MM/dd"));
        QCOMPARE(g->text(2, 1), fromDayCount(46001.5).toString("yyyy/MM/dd"));
        QCOMPARE(d->selectedRow(), -1);
        QVERIFY(d->memoText().isEmpty());
        d->selectRow(1);
        QCOMPARE(d->memoText(), QStringLiteral("!系統維護通知：今晚 22:00 停機"));
        CellStyle st;
        g->styleHook()(1, 0, g->cells()->cell(1, 0), st);
        QCOMPARE(st.borders.top, QColor(0, 255, 255));
        QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
        maybeGrab(d, QStringLiteral("notice-dialog"));
        // A list arriving while the dialog is open refreshes it at once.
        setNotices(fx, {});
        QCOMPARE(g->text(1, 0), QStringLiteral("無任何公告"));
        QCOMPARE(g->cells()->rows(), 2);
        QCOMPARE(d->selectedRow(), -1);
        d->selectRow(1); // the placeholder row shows nothing
        QVERIFY(d->memoText().isEmpty());
        d->close();
        QVERIFY(!fx.host->noticesDialog());
    }

    void clickOnMarqueeOpensDialog()
    {
        InfoNewsFixture fx;
        setNotices(fx, {"A"});
        NoticeMarquee *m = fx.host->marquee();
        m->resize(300, 20);
        m->show();
        QTest::mouseClick(m->findChild<QLabel *>(QStringLiteral("noticeLabel")), Qt::LeftButton);
        QVERIFY(fx.host->noticesDialog());
        fx.host->noticesDialog()->close();
    }

    void dateText()
    {
        QCOMPARE(noticeDateText(0), QString());
        QCOMPARE(noticeDateText(-3), QString());
        QCOMPARE(noticeDateText(2.0), QStringLiteral("1900/01/01"));
    }
};

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
