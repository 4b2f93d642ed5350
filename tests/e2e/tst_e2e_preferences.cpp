// Preferences end to end: a client logged in to the simulator changes style, layout, font size,
// quantity buttons and custom products through their dialogs, is started again, and finds them
// all applied.
#include "e2efixture.h"
#include "market/boardlogic.h"
#include "market/markethost.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "session/appfolders.h"
#include "session/connectionmanager.h"
#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "session/logindialog.h"
#include "shell/customproductsdialog.h"
#include "shell/fontsizedialog.h"
#include "shell/layoutdialog.h"
#include "shell/mainwindow.h"
#include "shell/quantitybuttonsdialog.h"
#include "shell/skin.h"
#include "shell/styledialog.h"
#include "simservice.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int Wait = 15000;

QString screenshotDir()
{
    return qEnvironmentVariableIsSet("QUORVEL_SCREENSHOT_DIR") ? qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR")
                                                               : QString();
}

template <typename T> T *named(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

} // namespace

class TstE2ePreferences : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<SimService> sim;
    std::unique_ptr<MainWindow> w;
    QStringList messages;

    QuoteBoard *board() const { return w->marketHost()->board(); }

    void shot(QWidget *widget, const QString &name)
    {
        const QString dir = screenshotDir();
        if (!dir.isEmpty())
            QVERIFY(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    // A new client (as after a restart) logged in, with the first snapshot on the board.
    void startClientAndLogIn()
    {
        ClientHosts hosts;
        hosts.loginHost = QStringLiteral("127.0.0.1");
        hosts.testHost = QStringLiteral("127.0.0.1");
        w = std::make_unique<MainWindow>(hosts);
        w->resize(1600, 1000);
        w->connection()->setLoginHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), sim->tradingPort()});
        w->setConfirmHandler([](const QString &) { return true; });
        w->show();
        QTRY_VERIFY(w->isLoginDialogOpen());
        LoginDialog *dlg = w->loginDialog();
        auto *account = named<QLineEdit>(dlg, "accountEdit");
        auto *password = named<QLineEdit>(dlg, "passwordEdit");
        auto *login = named<QPushButton>(dlg, "loginButton");
        QVERIFY(account && password && login);
        account->clear();
        password->clear();
        QTest::keyClicks(account, QStringLiteral("student01"));
        QTest::keyClicks(password, QStringLiteral("pass01"));
        QTest::mouseClick(login, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(board()->boardGrid()->cells()->rows() > 1, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!board()->boardGrid()->cells()->text(1, ColLast).isEmpty(), Wait);
    }

    // The lower tabs, the main window and the chart tabs, for a look at every view.
    void shootViews(const QString &prefix)
    {
        QTabWidget *tabs = w->pageTabs();
        for (int page : {MainWindow::OrdersPage, MainWindow::OpenPositionsPage, MainWindow::ClosedPositionsPage,
                         MainWindow::TodayStatisticsPage, MainWindow::SettlementPage, MainWindow::TechnicalChartPage,
                         MainWindow::IntradayChartPage}) {
            tabs->setCurrentIndex(page);
            QTest::qWait(300);
            shot(w.get(), QStringLiteral("%1-tab%2").arg(prefix).arg(page));
        }
    }

    // Board rows the custom list allows: the contracts of its class codes.
    int productsOfClasses(const QStringList &codes) const
    {
        int n = 0;
        for (int i = 0; i < w->stores().productMaster.count(); ++i)
            if (codes.contains(w->stores().productMaster.at(i).classCode().trimmed()))
                ++n;
        return n;
    }

    bool sidePanelOnTheLeft() const
    {
        auto *split = w->findChild<QSplitter *>(QStringLiteral("sideSplitter"));
        return split && split->widget(0) == w->findChild<QWidget *>(QStringLiteral("sidePanel"));
    }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        messages.clear();
        setMessageBoxHandler([this](const QString &t) { messages << t; });
        setFadeMessageHandler([this](const QString &t, MsgKind) { messages << t; });
        SimConfig cfg = loopbackSimConfig(home->filePath(QStringLiteral("sim")), 14);
        cfg.rate = 4.0;
        cfg.accounts = {E2eAccount(QStringLiteral("STUDENT01"))};
        sim = std::make_unique<SimService>(cfg);
        QString error;
        QVERIFY2(sim->start(&error), qPrintable(error));
    }

    void cleanup()
    {
        w.reset();
        if (sim)
            sim->stop();
        sim.reset();
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    void dialogsThenRestart()
    {
        startClientAndLogIn();
        QVERIFY(!sidePanelOnTheLeft());
        shootViews(QStringLiteral("prefs-dark"));

        // "風格": 水晶之藍.
        w->menu().styleAction()->trigger();
        auto *style = w->findChild<StyleDialog *>();
        QVERIFY(style);
        named<QRadioButton>(style, "crystalBlueRadio")->click();
        QTest::mouseClick(named<QPushButton>(style, "okButton"), Qt::LeftButton);
        QTRY_COMPARE(board()->colourScheme(), ColourScheme::Light);

        // "版面配置": C.
        w->menu().layoutAction()->trigger();
        auto *layout = w->findChild<LayoutDialog *>();
        QVERIFY(layout);
        shot(layout, QStringLiteral("prefs-layoutdialog"));
        QTest::mouseClick(named<QLabel>(layout, "layoutCPicture"), Qt::LeftButton);
        QTest::mouseClick(named<QPushButton>(layout, "okButton"), Qt::LeftButton);
        QTRY_VERIFY(sidePanelOnTheLeft());

        // "字型大小": 超大.
        w->menu().fontSizeAction()->trigger();
        auto *font = w->findChild<FontSizeDialog *>();
        QVERIFY(font);
        named<QRadioButton>(font, "fontSize4Radio")->click();
        QTest::mouseClick(named<QPushButton>(font, "okButton"), Qt::LeftButton);
        QTRY_COMPARE(board()->boardGrid()->font().pointSize(), 14);

        // "口數快捷設定".
        w->menu().quantityButtonsAction()->trigger();
        auto *qty = w->findChild<QuantityButtonsDialog *>();
        QVERIFY(qty);
        const QStringList values = {"3", "6", "9", "12", "15"};
        for (int i = 0; i < 5; ++i)
            named<QLineEdit>(qty, qPrintable(QStringLiteral("quantity%1Edit").arg(i + 1)))->setText(values.at(i));
        QTest::mouseClick(named<QPushButton>(qty, "saveButton"), Qt::LeftButton);
        QTRY_VERIFY(!w->findChild<QuantityButtonsDialog *>());

        // "自選商品設定": the first two classes only.
        w->menu().customProductsAction()->trigger();
        auto *custom = w->findChild<CustomProductsDialog *>();
        QVERIFY(custom);
        QListWidget *list = named<QListWidget>(custom, "productList");
        QVERIFY(list->count() >= 2);
        QTest::mouseClick(named<QPushButton>(custom, "uncheckAllButton"), Qt::LeftButton);
        list->item(0)->setCheckState(Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        const QStringList chosen = custom->checkedClassCodes();
        QCOMPARE(chosen.size(), 2);
        QTest::mouseClick(named<QPushButton>(custom, "saveButton"), Qt::LeftButton);
        QTRY_VERIFY(!w->findChild<CustomProductsDialog *>());
        // The board is rebuilt from the list at once.
        const int rows = productsOfClasses(chosen);
        QVERIFY(rows > 0 && rows < w->stores().productMaster.count());
        QTRY_COMPARE_WITH_TIMEOUT(board()->boardGrid()->cells()->rows(), rows + 1, Wait);
        shootViews(QStringLiteral("prefs-light"));

        // Restart: a new window reads everything back.
        w.reset();
        startClientAndLogIn();
        QCOMPARE(Skin::current(), QStringLiteral("frmStyle2"));
        QCOMPARE(w->colourScheme(), 1);
        QCOMPARE(board()->colourScheme(), ColourScheme::Light);
        QVERIFY(sidePanelOnTheLeft());
        QCOMPARE(w->tradingHost()->orderEntry()->arrangement(), OrderEntry::BottomBar);
        QCOMPARE(board()->boardGrid()->font().pointSize(), 14);
        QCOMPARE(w->marketHost()->tickList()->findChild<CellGrid *>()->font().pointSize(), 14);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(named<QPushButton>(w.get(), qPrintable(QStringLiteral("quantity%1Button").arg(i + 1)))->text(), values.at(i));
        QCOMPARE(w->customProducts(), chosen);
        QTRY_COMPARE_WITH_TIMEOUT(board()->boardGrid()->cells()->rows(), rows + 1, Wait);
        shot(w.get(), QStringLiteral("prefs-after-restart"));
    }
};

QTEST_MAIN(TstE2ePreferences)
#include "tst_e2e_preferences.moc"
