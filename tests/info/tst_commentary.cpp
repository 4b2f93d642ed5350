#include "infonewsfixture.h"

#include "info/commentaryview.h"
#include "info/adviserpickerdialog.h"
#include "protocol/messages.h"
#include "ui/cellgrid.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

class TestCommentary : public QObject
{
    Q_OBJECT

    static QStringList column(CommentaryView *f, int col)
    {
        QStringList texts;
        for (int r = 1; r <= f->itemRows(); ++r)
            texts << f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(r, col);
        return texts;
    }
    static void selectNames(QListWidget *list, const QStringList &names)
    {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(names.contains(list->item(i)->text()));
    }

private slots:
    void emptyFilterShowsNothing()
    {
        InfoNewsFixture fx;
        CommentaryView *f = fx.host->commentaryView();
        f->setSoundOn(true);
        QSignalSpy sound(f, &CommentaryView::newsSoundPlayed);
        fx.stores.news.append(NewsItem("A", 3, "old", 900));
        fx.host->newsHistoryComplete();
        fx.live(NewsItem("A", 3, "new", 901));
        QCOMPARE(fx.stores.news.count(), 2);
        QCOMPARE(f->itemRows(), 0);
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->rows(), 2); // header and one empty row
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(1, 1), QString());
        QCOMPARE(sound.count(), 0);
    }

    void rebuildNewestFirstThroughFilter()
    {
        InfoNewsFixture fx;
        fx.host->adviserFilterReceived(QStringLiteral("AB,C,"));
        fx.stores.news.append(NewsItem("AB", 1, "first", 905));
        fx.stores.news.append(NewsItem("X", 2, "skipped", 910));
        fx.stores.news.append(NewsItem("A", 3, "part of a name", 912));
        fx.stores.news.append(NewsItem("C", 4, "third", 1405));
        fx.host->newsHistoryComplete();
        CommentaryView *f = fx.host->commentaryView();
        // "A" is only part of the chosen "AB" and stays out.
        QCOMPARE(column(f, CommentaryView::ColRemark), (QStringList{"third", "first"}));
        QCOMPARE(column(f, CommentaryView::ColAdviser), (QStringList{"C", "AB"}));
        QCOMPARE(column(f, CommentaryView::ColTime), (QStringList{"14:05", "09:05"}));
        QCOMPARE(column(f, CommentaryView::ColCategory), (QStringList{QStringLiteral("股票"), QStringLiteral("選擇權")}));
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(0, 0), QStringLiteral("主題"));
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(0, 3), QStringLiteral("時間"));
        // The last row written is the selection.
        QCOMPARE(f->selectedRow(), 2);
        QCOMPARE(f->detailText(), QStringLiteral("[09:05] AB： first"));
        // A second rebuild does not duplicate rows.
        fx.host->newsHistoryComplete();
        QCOMPARE(f->itemRows(), 2);
    }

    void liveItemOnTop()
    {
        InfoNewsFixture fx;
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        fx.stores.news.append(NewsItem("A", 3, "older", 900));
        fx.host->newsHistoryComplete();
        CommentaryView *f = fx.host->commentaryView();
        f->setSoundOn(true);
        QSignalSpy sound(f, &CommentaryView::newsSoundPlayed);
        fx.live(NewsItem("A", 2, "R", 930));
        QCOMPARE(column(f, CommentaryView::ColRemark), (QStringList{"R", "older"}));
        QCOMPARE(f->selectedRow(), 1);
        QCOMPARE(f->detailText(), QStringLiteral("[09:30] A： R"));
        QCOMPARE(sound.count(), 1);
        // An item of another adviser is stored but neither shown nor sounded.
        fx.live(NewsItem("Z", 2, "other", 931));
        QCOMPARE(f->itemRows(), 2);
        QCOMPARE(sound.count(), 1);
        // Sound off: shown, silent.
        f->setSoundOn(false);
        fx.live(NewsItem("A", 2, "quiet", 932));
        QCOMPARE(f->itemRows(), 3);
        QCOMPARE(sound.count(), 1);
        // The first live item after a clear fills the empty row instead of leaving it below.
        fx.host->newsCleared();
        fx.live(NewsItem("A", 3, "after clear", 933));
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->rows(), 2);
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(1, 1), QStringLiteral("after clear"));
    }

    void selectedRowOutlined()
    {
        InfoNewsFixture fx;
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        fx.live(NewsItem("A", 7, "R", 930));
        fx.live(NewsItem("A", 3, "S", 931));
        CommentaryView *f = fx.host->commentaryView();
        f->selectRow(2);
        QCOMPARE(f->detailText(), QStringLiteral("[09:30] A： R"));
        const auto hook = f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->styleHook();
        CellStyle sel, other;
        hook(2, 1, f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->cell(2, 1), sel);
        hook(1, 1, f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->cell(1, 1), other);
        QCOMPARE(sel.borders.top, QColor(0, 255, 255));
        QCOMPARE(sel.borders.bottom, QColor(0, 255, 255));
        QVERIFY(!other.borders.top.isValid());
        QVERIFY(!other.borders.bottom.isValid());
        // Category 7: empty text and no colour of its own; "期貨" is yellow and bold.
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(2, 0), QString());
        QVERIFY(!f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->cell(2, 0).foreground.isValid());
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->cell(1, 0).foreground, QColor(255, 255, 0));
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->cell(1, 0).fontFace, 1);
        QVERIFY(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->alternateFont().bold());
        // Selecting the header row keeps the detail box as it was.
        f->selectRow(0);
        QCOMPARE(f->detailText(), QStringLiteral("[09:30] A： R"));
        f->resize(900, 300);
        maybeGrab(f, QStringLiteral("news-frame"));
    }

    void clearNewsWithoutAdvisers()
    {
        InfoNewsFixture fx;
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        fx.live(NewsItem("A", 3, "R", 930));
        fx.host->adviserFilterReceived(QString());
        fx.stores.news.clear();
        fx.host->newsCleared();
        CommentaryView *f = fx.host->commentaryView();
        QCOMPARE(f->itemRows(), 0);
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->cells()->rows(), 2);
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(1, 1), QString());
        QCOMPARE(f->selectedRow(), -1);
        QCOMPARE(f->detailText(), QString());
    }

    void remarkColumnFollowsWidth()
    {
        CommentaryView f;
        f.resize(1000, 300);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QHeaderView *h = f.findChild<CellGrid *>(QStringLiteral("newsGrid"))->horizontalHeader();
        const auto sum = [h] { return h->sectionSize(0) + h->sectionSize(1) + h->sectionSize(2) + h->sectionSize(3); };
        QCOMPARE(sum(), f.findChild<CellGrid *>(QStringLiteral("newsGrid"))->width() - 20);
        f.resize(700, 300);
        QTRY_COMPARE(sum(), f.findChild<CellGrid *>(QStringLiteral("newsGrid"))->width() - 20);
        QCOMPARE(h->sectionSize(0), 55);
        QCOMPARE(h->sectionSize(2), 70);
    }

    // --- the adviser dialog

    void dialogQuotaAndButtons()
    {
        InfoNewsFixture fx;
        fx.member(1, 2);
        for (const char *n : {"A", "B", "C", "D"})
            fx.stores.advisers.append(adviserItem(QString::fromLatin1(n)));
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("quotaLabel"))->text(), QStringLiteral("可設定人數：2 位"));
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("addButton"))->isEnabled());
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("removeButton"))->isEnabled());
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
        QCOMPARE(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList"))->count(), 4);
        selectNames(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList")), {"B", "C", "D"});
        d->addSelected();
        QCOMPARE(d->chosen(), (QStringList{"B", "C"}));
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
        QCOMPARE(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList"))->selectedItems().size(), 0);
        // Full: adding is silently ignored.
        selectNames(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList")), {"D"});
        d->addSelected();
        QCOMPARE(d->chosen(), (QStringList{"B", "C"}));
        QVERIFY(d->statusText().isEmpty());
        selectNames(d->findChild<QListWidget *>(QStringLiteral("chosenAdvisersList")), {"B"});
        d->removeSelected();
        QCOMPARE(d->chosen(), (QStringList{"C"}));
        maybeGrab(d, QStringLiteral("adviser-dialog"));
        d->close();
    }

    void dialogWithoutPermissionOrConnection_data()
    {
        QTest::addColumn<int>("commentary");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<int>("mine");
        QTest::newRow("no permission") << 0 << true << QStringLiteral("可設定人數：0 位") << false << 0;
        QTest::newRow("trading down") << 1 << false << QStringLiteral("可設定人數：3 位") << false << 2;
        QTest::newRow("normal") << 1 << true << QStringLiteral("可設定人數：3 位") << true << 2;
    }
    void dialogWithoutPermissionOrConnection()
    {
        QFETCH(int, commentary);
        QFETCH(bool, connected);
        QFETCH(QString, label);
        QFETCH(bool, buttons);
        QFETCH(int, mine);
        InfoNewsFixture fx;
        fx.tradingUp = connected;
        fx.member(uint8_t(commentary), 3);
        fx.host->adviserFilterReceived(QStringLiteral("A,B,"));
        fx.stores.advisers.append(adviserItem("A"));
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("quotaLabel"))->text(), label);
        QCOMPARE(d->findChild<QPushButton *>(QStringLiteral("addButton"))->isEnabled(), buttons);
        QCOMPARE(d->findChild<QPushButton *>(QStringLiteral("removeButton"))->isEnabled(), buttons);
        QCOMPARE(d->findChild<QListWidget *>(QStringLiteral("chosenAdvisersList"))->count(), mine);
        d->close();
    }

    void saveSendsListAndAcknowledgement()
    {
        InfoNewsFixture fx;
        fx.member(1, 5);
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        for (const char *n : {"A", "B"})
            fx.stores.advisers.append(adviserItem(QString::fromLatin1(n)));
        fx.stores.news.append(NewsItem("A", 3, "a-item", 900));
        fx.stores.news.append(NewsItem("B", 3, "b-item", 901));
        fx.host->newsHistoryComplete();
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        QCOMPARE(d->chosen(), QStringList{"A"});
        selectNames(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList")), {"B"});
        d->addSelected();
        d->saveChoice();
        QCOMPARE(d->statusText(), QStringLiteral("儲存更新中..請稍候!"));
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
        QCOMPARE(fx.tradingPackets.size(), 1);
        const QByteArray &p = fx.tradingPackets[0];
        QCOMPARE(p.size(), 259);
        QCOMPARE(PacketView(p).code(), uint16_t(Msg::UserAdvisers));
        QVERIFY(checkPacket(p.constData(), int(p.size())));
        QCOMPARE(decodeSaveAdvisers(p), QStringLiteral("A,B,"));
        // Not yet acknowledged: the filter is the old one.
        QCOMPARE(fx.host->context().selectedAdvisers, QStringLiteral("A,"));

        fx.host->advisersSaved(QStringLiteral("自訂投顧人物儲存成功"));
        QCOMPARE(d->statusText(), QStringLiteral("自訂投顧人物儲存成功"));
        QCOMPARE(fx.host->context().selectedAdvisers, QStringLiteral("A,B,"));
        QCOMPARE(fx.host->commentaryView()->adviserFilter(), QStringLiteral("A,B,"));
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
        // The view changes when the dialog closes.
        QCOMPARE(fx.host->commentaryView()->itemRows(), 1);
        d->close();
        QVERIFY(!fx.host->adviserDialog());
        QCOMPARE(fx.host->commentaryView()->itemRows(), 2);
    }

    void closeBeforeAnswerKeepsOldList()
    {
        InfoNewsFixture fx;
        fx.member(1, 5);
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        fx.stores.advisers.append(adviserItem("B"));
        fx.stores.news.append(NewsItem("A", 3, "a-item", 900));
        fx.stores.news.append(NewsItem("B", 3, "b-item", 901));
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        selectNames(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList")), {"B"});
        d->addSelected();
        d->saveChoice();
        d->close();
        CommentaryView *f = fx.host->commentaryView();
        QCOMPARE(column(f, CommentaryView::ColAdviser), QStringList{"A"});
        // The late acknowledgement switches the filter; the view follows on the next live item.
        fx.host->advisersSaved(QStringLiteral("自訂投顧人物儲存成功"));
        QCOMPARE(f->itemRows(), 1);
        fx.live(NewsItem("B", 3, "b-live", 902));
        QCOMPARE(column(f, CommentaryView::ColRemark), (QStringList{"b-live", "a-item"}));
    }

    void saveRefusedOrNotSent()
    {
        InfoNewsFixture fx;
        fx.member(1, 5);
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        fx.stores.advisers.append(adviserItem("B"));
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        selectNames(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList")), {"B"});
        d->addSelected();
        fx.sendWorks = false;
        d->saveChoice();
        QCOMPARE(fx.boxes, QStringList{QStringLiteral("自訂投顧人物儲存失敗")});
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("saveButton"))->isEnabled());
        QVERIFY(d->statusText().isEmpty());
        fx.sendWorks = true;
        d->saveChoice();
        fx.host->advisersSaveFailed(QStringLiteral("自訂投顧人物儲存失敗"));
        QCOMPARE(d->statusText(), QStringLiteral("自訂投顧人物儲存失敗"));
        QCOMPARE(fx.host->context().selectedAdvisers, QStringLiteral("A,"));
        // A success word after the refusal does not apply the refused list.
        fx.host->advisersSaved(QStringLiteral("自訂投顧人物儲存成功"));
        QCOMPARE(fx.host->context().selectedAdvisers, QStringLiteral("A,"));
        d->close();
    }

    void saveNothingWhenBothEmpty()
    {
        InfoNewsFixture fx;
        fx.member(1, 5);
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        d->saveChoice();
        QVERIFY(fx.tradingPackets.isEmpty());
        QVERIFY(d->statusText().isEmpty());
        d->close();
        // Removing every chosen adviser is a save of an empty list.
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        d = fx.host->openAdviserDialog();
        selectNames(d->findChild<QListWidget *>(QStringLiteral("chosenAdvisersList")), {"A"});
        d->removeSelected();
        d->saveChoice();
        QCOMPARE(fx.tradingPackets.size(), 1);
        QCOMPARE(decodeSaveAdvisers(fx.tradingPackets[0]), QString());
        d->close();
    }

    void refreshAdvisers()
    {
        InfoNewsFixture fx;
        fx.member(1, 5);
        fx.stores.advisers.append(adviserItem("A"));
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        d->findChild<QTimer *>(QStringLiteral("reenableTimer"))->setInterval(30);
        d->refreshAdvisers();
        QCOMPARE(fx.quoteWords, QStringList{"ANALYZER"});
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("refreshButton"))->isEnabled());
        QTRY_VERIFY(d->findChild<QPushButton *>(QStringLiteral("refreshButton"))->isEnabled());
        QVERIFY(!d->findChild<QTimer *>(QStringLiteral("reenableTimer"))->isActive());
        // A completed 6102 refills the open dialog; an empty store leaves the list.
        fx.stores.advisers.append(adviserItem("B"));
        fx.host->advisersComplete();
        QCOMPARE(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList"))->count(), 2);
        fx.stores.advisers.clear();
        fx.host->advisersComplete();
        QCOMPARE(d->findChild<QListWidget *>(QStringLiteral("allAdvisersList"))->count(), 2);
        d->close();
        fx.host->advisersComplete(); // no dialog: nothing to do, no crash
    }

    void permissionSignal()
    {
        InfoNewsFixture fx;
        QSignalSpy spy(fx.host.get(), &InfoNewsHost::commentaryPermissionReceived);
        fx.member(0, 0);
        fx.member(1, 3);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toBool(), false);
        QCOMPARE(spy[1][0].toBool(), true);
    }
};

QTEST_MAIN(TestCommentary)
#include "tst_commentary.moc"
