// The main window's information views against the simulator, in-process over real TCP: the
// notice marquee, the commentary tab, the history queries through the menu and the password
// change with the next login.
#include "info/daterangebar.h"
#include "info/historygrid.h"
#include "info/infohistoryhost.h"
#include "info/infonewshost.h"
#include "info/tickhistorydialog.h"
#include "info/settlementdetailsdialog.h"
#include "info/settlementhistorydialog.h"
#include "info/topuphistorydialog.h"
#include "info/operationlogdialog.h"
#include "protocol/packet.h"
#include "session/connectionmanager.h"
#include "session/logindialog.h"
#include "shell/mainwindow.h"
#include "e2efixture.h"
#include "simservice.h"
#include "ui/cellgrid.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int Wait = 15000;

const QString Account = QStringLiteral("STUDENT01");
const QString Adviser = QStringLiteral("林老師");

QString screenshotDir()
{
    return qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
}

bool gridContains(const CellModel *m, const QString &text)
{
    for (int r = 0; r < m->rows(); ++r)
        for (int c = 0; c < m->columns(); ++c)
            if (m->text(r, c).contains(text))
                return true;
    return false;
}

} // namespace

class TstE2eInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<SimService> sim;
    std::unique_ptr<MainWindow> w;
    QStringList boxes;
    QStringList fades;

    InfoHistoryHost *history() const { return w->infoHistoryHost(); }
    InfoNewsHost *news() const { return w->infoNewsHost(); }

    void shot(QWidget *widget, const QString &name)
    {
        const QString dir = screenshotDir();
        if (dir.isEmpty() || !widget)
            return;
        QVERIFY(widget->grab().toImage().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    // Menu items are triggered the way a click does, and only when they are enabled.
    void trigger(QAction *item)
    {
        QVERIFY(item);
        QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
        item->trigger();
    }

    QDate serverDate() const
    {
        return fromDayCount(w->connection()->serverDateTime()).date();
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("HOME", home->path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        setMessageBoxHandler([this](const QString &t) { boxes << t; });
        setFadeMessageHandler([this](const QString &t, MsgKind) { fades << t; });

        SimConfig cfg = loopbackSimConfig(home->filePath(QStringLiteral("sim")), 5);
        cfg.rate = 1.0;
        cfg.accounts = {E2eAccount(Account)};
        sim = std::make_unique<SimService>(cfg);
        QString error;
        QVERIFY2(sim->start(&error), qPrintable(error));
        QVERIFY(sim->hasEngine());
        // Known before the login: a chosen adviser, a plain and an urgent notice.
        QVERIFY(sim->storage().setAdvisers(Account, Adviser + QLatin1Char(',')));
        QVERIFY(sim->pushNotice(QStringLiteral("週五盤後系統維護"), false) > 0);
        QVERIFY(sim->pushNotice(QStringLiteral("緊急：今日提早收盤"), true) > 0);

        ClientHosts hosts;
        hosts.loginHost = QStringLiteral("127.0.0.1");
        hosts.testHost = QStringLiteral("127.0.0.1");
        w = std::make_unique<MainWindow>(hosts);
        w->resize(1400, 900);
        w->connection()->setLoginHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), sim->tradingPort()});
        w->setConfirmHandler([](const QString &) { return true; });
        QVERIFY(history());
        QVERIFY(news());

        // Before any session the information items are off and the commentary is hidden.
        QVERIFY(!w->menu().settlementHistoryAction()->isEnabled());
        QVERIFY(!w->menu().changePasswordAction()->isEnabled());
        QVERIFY(!w->pageTabs()->isTabVisible(MainWindow::CommentaryPage));
        QCOMPARE(w->menuBar()->cornerWidget(Qt::TopRightCorner), static_cast<QWidget *>(news()->marquee()));

        w->show();
        QTRY_VERIFY(w->isLoginDialogOpen());
        LoginDialog *dlg = w->loginDialog();
        QTest::keyClicks(dlg->findChild<QLineEdit *>("accountEdit"), QStringLiteral("student01"));
        QTest::keyClicks(dlg->findChild<QLineEdit *>("passwordEdit"), QStringLiteral("pass01"));
        // Remembered, so that the password change must replace it.
        dlg->findChild<QCheckBox *>("rememberPasswordBox")->setChecked(true);
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(w->connection()->serverDateTime() > 0, Wait);
    }

    void cleanupTestCase()
    {
        w.reset();
        sim.reset();
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    void noticesReachTheMarquee()
    {
        QTRY_VERIFY_WITH_TIMEOUT(news()->marquee()->text().contains(QStringLiteral("週五盤後系統維護")), Wait);
        const QString text = news()->marquee()->text();
        // The urgent one runs without its mark and popped up once for this login.
        QVERIFY2(text.contains(QStringLiteral("緊急：今日提早收盤")), qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('!')));
        QCOMPARE(fades.count(QStringLiteral("緊急：今日提早收盤")), 1);
        QVERIFY(!news()->loginPopupPending());

        // The notice list opens from the menu with both notices.
        trigger(w->menu().noticesAction());
        QTRY_VERIFY(news()->noticesDialog());
        QTRY_VERIFY(news()->noticesDialog()->isVisible());
        shot(news()->noticesDialog(), QStringLiteral("info-notices"));
        news()->noticesDialog()->close();
        QTRY_VERIFY(!news()->noticesDialog());
        shot(w.get(), QStringLiteral("info-main"));
    }

    void commentaryTabFollowsTheMember()
    {
        // STUDENT01 may see the commentary: tab and adviser item show, the stored choice filters.
        QTRY_VERIFY_WITH_TIMEOUT(w->pageTabs()->isTabVisible(MainWindow::CommentaryPage), Wait);
        QVERIFY(w->menu().adviserPickerAction()->isVisible());
        QVERIFY(w->menu().adviserPickerAction()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(news()->commentaryView()->adviserFilter(), Adviser + QLatin1Char(','), Wait);

        sim->pushCommentary(Adviser, 2, QStringLiteral("台指量縮整理"));
        sim->pushCommentary(QStringLiteral("周老師"), 2, QStringLiteral("不在自選名單"));
        QTRY_VERIFY_WITH_TIMEOUT(news()->commentaryView()->detailText().contains(QStringLiteral("台指量縮整理")), Wait);
        QTest::qWait(300);
        QVERIFY(!news()->commentaryView()->detailText().contains(QStringLiteral("不在自選名單")));

        w->pageTabs()->setCurrentIndex(MainWindow::CommentaryPage);
        shot(w.get(), QStringLiteral("info-commentary"));
    }

    void settlementHistoryThroughTheMenu()
    {
        QVERIFY(sim->runSettlement());
        trigger(w->menu().settlementHistoryAction());
        SettlementHistoryDialog *dlg = history()->settlementDialog();
        QVERIFY(dlg);
        QTRY_VERIFY(dlg->isVisible());
        const QDate d = serverDate();
        dlg->queryBar()->setDates(d.addDays(-3), d);
        QTest::mouseClick(dlg->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dlg->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("1"), Wait);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
        QVERIFY(gridContains(dlg->settlementGrid()->cells(), d.toString(QStringLiteral("yyyy/MM/dd"))));
        shot(dlg, QStringLiteral("info-settlements"));

        // "明細" of the day: the details window shows the day's replies and closes with Esc.
        emit dlg->settlementGrid()->buttonClicked(1, 0);
        QPointer<SettlementDetailsDialog> details = history()->detailsDialog();
        QVERIFY(details);
        QTRY_VERIFY(details->isVisible());
        QVERIFY(!details->isModal());
        QVERIFY(details->windowTitle().endsWith(d.toString(QStringLiteral("yyyy/MM/dd"))));
        QTRY_VERIFY_WITH_TIMEOUT(!details->waitingForReplies(), Wait);
        QVERIFY(details->statusText().isEmpty());
        shot(details, QStringLiteral("info-details"));
        QTest::keyClick(details, Qt::Key_Escape);
        QTRY_VERIFY(details.isNull());
        QVERIFY(dlg->isVisible());
        dlg->close();
        QTRY_VERIFY(!history()->settlementDialog());

        // The settlement tab runs its own query on the same store.
        SettlementHistoryDialog *tab = history()->embeddedSettlementView();
        QVERIFY(tab);
        w->pageTabs()->setCurrentIndex(MainWindow::SettlementPage);
        tab->queryBar()->setDates(d.addDays(-3), d);
        QTest::mouseClick(tab->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton")), Qt::LeftButton);
        // The query empties the grid to its placeholder; only the reply fills it again.
        QTRY_VERIFY_WITH_TIMEOUT(!gridContains(tab->settlementGrid()->cells(), QStringLiteral("查詢資料中")), Wait);
        QVERIFY(gridContains(tab->settlementGrid()->cells(), d.toString(QStringLiteral("yyyy/MM/dd"))));
        QCOMPARE(tab->totalCountText(), QStringLiteral("1"));
        shot(w.get(), QStringLiteral("info-settlement-tab"));
    }

    void topUpQueryReturnsTheSimulatorsTopUp()
    {
        QVERIFY(sim->addTopUp(Account, 123456));
        trigger(w->menu().topUpHistoryAction());
        TopUpHistoryDialog *dlg = history()->topUpDialog();
        QVERIFY(dlg);
        QTRY_VERIFY(dlg->isVisible());
        QTest::mouseClick(dlg->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(gridContains(dlg->findChild<HistoryGrid *>(QStringLiteral("topUpGrid"))->cells(), QStringLiteral("123,456"))
                                     || gridContains(dlg->findChild<HistoryGrid *>(QStringLiteral("topUpGrid"))->cells(), QStringLiteral("123456")),
                                 Wait);
        QVERIFY(dlg->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text().toInt() >= 1);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
        shot(dlg, QStringLiteral("info-topups"));
        dlg->close();
        QTRY_VERIFY(!history()->topUpDialog());
    }

    // The log of the market's today, more than a page of it: paged, jumped, resized.
    void operationLogAcrossPages()
    {
        const double now = w->connection()->serverDateTime();
        QSqlQuery q(sim->storage().database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO engine_oplog (account, time, text, address) VALUES (?, ?, ?, ?)")));
        for (int i = 0; i < 70; ++i) {
            q.addBindValue(Account);
            q.addBindValue(now - 0.01 + i / 100000.0);
            q.addBindValue(QStringLiteral("練習紀錄 %1").arg(i));
            q.addBindValue(QStringLiteral("127.0.0.1"));
            QVERIFY(q.exec());
        }
        trigger(w->menu().operationLogAction());
        OperationLogDialog *log = history()->logDialog();
        QVERIFY(log);
        QTRY_VERIFY(log->isVisible());
        // The window opens on the market's today: no dates to type.
        QTest::mouseClick(log->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton")), Qt::LeftButton);
        auto *pages = log->findChild<QLabel *>(QStringLiteral("pageCountLabel"));
        QTRY_VERIFY_WITH_TIMEOUT(pages->text().startsWith(QStringLiteral("1 / ")), Wait);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
        const int total = log->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text().toInt();
        QVERIFY2(total >= 71, qPrintable(QString::number(total))); // the login and the 70 above
        const int last = (total + 29) / 30;
        QCOMPARE(pages->text(), QStringLiteral("1 / %1").arg(last));
        QTest::mouseClick(log->findChild<QPushButton *>(QStringLiteral("nextPageButton")), Qt::LeftButton);
        QCOMPARE(pages->text(), QStringLiteral("2 / %1").arg(last));
        auto *grid = log->findChild<HistoryGrid *>(QStringLiteral("logGrid"));
        QVERIFY(!grid->text(1, 1).isEmpty());
        log->findChild<QSpinBox *>(QStringLiteral("pageJumpBox"))->setValue(last);
        QTest::mouseClick(log->findChild<QPushButton *>(QStringLiteral("jumpButton")), Qt::LeftButton);
        QCOMPARE(pages->text(), QStringLiteral("%1 / %1").arg(last));
        auto *sizes = log->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        const int hundred = sizes->findData(100);
        sizes->setCurrentIndex(hundred);
        emit sizes->activated(hundred);
        QCOMPARE(pages->text(), QStringLiteral("1 / %1").arg((total + 99) / 100));
        shot(log, QStringLiteral("info-log"));
        log->close();
        QTRY_VERIFY(!history()->logDialog());
    }

    void otherDialogsOpenFromTheMenu()
    {

        // Ticks of the first product from 09:00 of the server day, when the simulator's clock
        // started: the reply replaces the placeholder and brings the button back.
        trigger(w->menu().tickHistoryAction());
        TickHistoryDialog *ticks = history()->tickDialog();
        QVERIFY(ticks);
        QTRY_VERIFY(ticks->isVisible());
        QVERIFY(ticks->findChild<QComboBox *>(QStringLiteral("productCombo"))->count() > 0);
        ticks->findChild<QComboBox *>(QStringLiteral("productCombo"))->setCurrentIndex(0);
        ticks->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->setDate(serverDate());
        ticks->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->setText(QStringLiteral("09"));
        ticks->findChild<QLineEdit *>(QStringLiteral("minuteEdit"))->setText(QStringLiteral("00"));
        QTRY_VERIFY(ticks->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
        QTest::mouseClick(ticks->findChild<QPushButton *>(QStringLiteral("queryButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(gridContains(ticks->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->cells(), QStringLiteral("09:00:")), Wait);
        QVERIFY(!gridContains(ticks->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->cells(), QStringLiteral("查詢資料中")));
        QVERIFY(ticks->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
        shot(ticks, QStringLiteral("info-ticks"));
        ticks->close();

        trigger(w->menu().accountInfoAction());
        QVERIFY(news()->accountInfoDialog());
        QTRY_VERIFY(news()->accountInfoDialog()->isVisible());
        shot(news()->accountInfoDialog(), QStringLiteral("info-member"));
        news()->accountInfoDialog()->close();
        QTRY_VERIFY(!news()->accountInfoDialog());

        trigger(w->menu().productTermsAction());
        QVERIFY(news()->productTermsDialog());
        QTRY_VERIFY(news()->productTermsDialog()->isVisible());
        shot(news()->productTermsDialog(), QStringLiteral("info-products"));
        news()->productTermsDialog()->close();
        QTRY_VERIFY(!news()->productTermsDialog());

        trigger(w->menu().adviserPickerAction());
        QVERIFY(news()->adviserDialog());
        QTRY_VERIFY(news()->adviserDialog()->isVisible());
        shot(news()->adviserDialog(), QStringLiteral("info-advisers"));
        news()->adviserDialog()->close();
        QTRY_VERIFY(!news()->adviserDialog());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
    }

    // A successful change ends the session.
    void passwordChange()
    {
        trigger(w->menu().changePasswordAction());
        ChangePasswordDialog *dlg = news()->changePasswordDialog();
        QVERIFY(dlg);
        QTRY_VERIFY(dlg->isVisible());
        QVERIFY(dlg->findChild<QPushButton *>(QStringLiteral("changeButton"))->isEnabled());

        QTest::keyClicks(dlg->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit")), QStringLiteral("WRONG1"));
        QTest::keyClicks(dlg->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit")), QStringLiteral("NEWPASS1"));
        QTest::keyClicks(dlg->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit")), QStringLiteral("NEWPASS1"));
        boxes.clear();
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("changeButton")), Qt::LeftButton);
        QCOMPARE(boxes, QStringList{QStringLiteral("舊密碼錯誤，請重新輸入。")});
        QVERIFY(dlg->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->text().isEmpty());
        QTest::qWait(300);
        QCOMPARE(news()->changePasswordDialog(), dlg);
        QCOMPARE(w->connection()->state(), SessionState::Online);

        // The right old password: the server takes it, the dialog closes and the session ends.
        boxes.clear();
        QTest::keyClicks(dlg->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit")), QStringLiteral("PASS01"));
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("changeButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!news()->changePasswordDialog(), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(w->connection()->state() == SessionState::Offline, Wait);
        QVERIFY(!w->menu().changePasswordAction()->isEnabled());
        QVERIFY(!w->menu().settlementHistoryAction()->isEnabled());
        QVERIFY2(boxes.contains(QStringLiteral("密碼變更成功，請使用新密碼登入")), qPrintable(boxes.join(QLatin1Char('|'))));
    }

    // The next login offers the new password, refuses the old one and takes the new one.
    void loginAgainWithTheNewPassword()
    {
        if (!w->isLoginDialogOpen())
            trigger(w->menu().logInAction());
        QTRY_VERIFY_WITH_TIMEOUT(w->isLoginDialogOpen(), Wait);
        LoginDialog *dlg = w->loginDialog();
        auto *password = dlg->findChild<QLineEdit *>("passwordEdit");
        QCOMPARE(password->text(), QStringLiteral("NEWPASS1")); // remembered, and not the old one
        QVERIFY(dlg->findChild<QCheckBox *>("rememberPasswordBox")->isChecked());

        QTest::keyClicks(dlg->findChild<QLineEdit *>("accountEdit"), QStringLiteral("student01"));
        password->clear();
        QTest::keyClicks(password, QStringLiteral("pass01"));
        boxes.clear();
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        auto *message = dlg->findChild<QLabel *>("messageLabel");
        QTRY_VERIFY_WITH_TIMEOUT(!message->text().isEmpty(), Wait);
        QVERIFY(w->isLoginDialogOpen());
        QVERIFY(w->connection()->state() != SessionState::Online);
        QTRY_VERIFY_WITH_TIMEOUT(dlg->findChild<QPushButton *>("loginButton")->isEnabled(), Wait);

        password->clear();
        QTest::keyClicks(password, QStringLiteral("newpass1"));
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(w->menu().changePasswordAction()->isEnabled(), Wait);
    }
};

QTEST_MAIN(TstE2eInfo)
#include "tst_e2e_info.moc"
