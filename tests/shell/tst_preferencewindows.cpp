// The preferences as the user meets them: start-up from Sys.dat and CustSTK.dat, the dialogs of
// the "設定" and "關於" menus, the menu toggles, and every menu item doing something.
#include "market/markethost.h"
#include "charts/intradaychartview.h"
#include "charts/technicalchartview.h"
#include "market/marketfixture.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "session/appfolders.h"
#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "session/proxysettingsdialog.h"
#include "shell/clientsettings.h"
#include "shell/customproductsdialog.h"
#include "shell/fontsizedialog.h"
#include "shell/layoutdialog.h"
#include "shell/mainwindow.h"
#include "shell/quantitybuttonsdialog.h"
#include "shell/skin.h"
#include "shell/styledialog.h"
#include "shell/termsofusedialog.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>

// Receives the web pages the program opens instead of a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were asked for, so a test can compare both the count and the
    // sequence.
    QList<QUrl> opened;
public slots:
    // Qt calls this slot by the name given to setUrlHandler as the string "open", so a rename must
    // be made there too or no address would arrive here.
    void open(const QUrl &url) { opened << url; }
};

namespace {

// Gives the text "<missing>" when the file cannot be opened, so a comparison can tell a file that
// does not exist from one that exists but is empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole file. The QFile closes when the function returns, so the bytes are on disk
// before the caller builds a MainWindow. A QVERIFY that fails here marks the test as failed but
// leaves only this helper, not the test function.
void writeSysDat(const QByteArray &bytes)
{
    QFile f(sysDatPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString userValue(const QString &key)
{
    IniFile ini(sysDatPath());
    ini.load();
    return ini.value(QStringLiteral("User"), key, QStringLiteral("<none>"));
}

// The top-level dialog that appeared since `before` (null when none).
// A window that was not open before; of the given class when one is named (a slow run can
// also show the login dialog of a session that went silent meanwhile).
QWidget *newWindow(const QWidgetList &before, const QString &className = {})
{
    QCoreApplication::processEvents();
    QWidget *first = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (before.contains(w) || !w->isVisible() || !w->isWindow())
            continue;
        // The class is compared by its exact name, so an object of a derived class does not match.
        // With no class name the first new visible window is the result.
        if (className.isEmpty() || QLatin1String(w->metaObject()->className()) == className)
            return w;
        if (!first)
            first = w;
    }
    // With a class asked for and not found, another new window is still returned. The caller's own
    // comparison of the class name then reports what appeared instead.
    return first;
}

// Looks through all levels below the parent for a T with this object name. When there is none the
// name goes to the test log and the result is null.
template <typename T> T *child(QWidget *parent, const char *name)
{
    T *c = parent->findChild<T *>(QLatin1String(name));
    if (!c)
        qWarning("no %s", name);
    return c;
}

// Board rows for three classes; TXF has two contracts.
void seedProducts(ProtocolStores &stores)
{
    // The order of the records matters: the custom products tests expect the classes as TXF, MXF,
    // GDF. The names matter too, since the dialog shows the part before the space, "台指" for "台指
    // 近月", while "黃金" has no space and is shown whole.
    stores.productMaster.clear();
    stores.productMaster.append(fixture::productRecord({QStringLiteral("TXF"), QStringLiteral("TXF1"), QStringLiteral("台指 近月")}));
    stores.productMaster.append(fixture::productRecord({QStringLiteral("TXF"), QStringLiteral("TXF2"), QStringLiteral("台指 次月")}));
    stores.productMaster.append(fixture::productRecord({QStringLiteral("MXF"), QStringLiteral("MXF1"), QStringLiteral("小台 近月")}));
    stores.productMaster.append(fixture::productRecord({QStringLiteral("GDF"), QStringLiteral("GDF1"), QStringLiteral("黃金")}));
}

// Collects the grids below six views of the market and trading hosts; a view that is null is
// skipped. The font tests use the list to check that one setting reaches all these grids.
QList<CellGrid *> dataGrids(MainWindow &w)
{
    QList<CellGrid *> grids;
    QList<QWidget *> views = {w.marketHost()->board(), w.marketHost()->tickList(), w.tradingHost()->orderList(),
                              w.tradingHost()->openList(), w.tradingHost()->closedList(), w.tradingHost()->todayStatistics()};
    for (QWidget *v : views)
        if (v)
            grids << v->findChildren<CellGrid *>();
    return grids;
}

// Index 0 is the leftmost widget of a horizontal splitter, so the check compares order and not
// coordinates and works before the window is shown. A missing splitter gives false.
bool sidePanelOnTheLeft(MainWindow &w)
{
    auto *split = w.findChild<QSplitter *>(QStringLiteral("sideSplitter"));
    return split && split->widget(0) == w.findChild<QWidget *>(QStringLiteral("sidePanel"));
}

} // namespace

// Most tests build their own MainWindow on an empty home folder or on a file written just before,
// act through a menu item or an open method, and then compare the window's state with the bytes or
// keys on disk. A file must be in place before the window is constructed, because the preferences
// are taken over at that point.
class TestPreferenceWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    // Both message handlers add their text here, so a message is recorded for the test; menuWalk
    // prints the list when an expected window does not appear.
    QStringList messages;

private slots:
    // Runs before each test function and before each data row, so no row sees files left by
    // another.
    void init()
    {
        // Assigning the new folder destroys the previous QTemporaryDir, which removes that test's
        // files.
        home = std::make_unique<QTemporaryDir>();
        // HOME has to point to the new folder before appDataFolder() is called below, and before a
        // test asks for a path.
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        messages.clear();
        setMessageBoxHandler([this](const QString &t) { messages << t; });
        setFadeMessageHandler([this](const QString &t, MsgKind) { messages << t; });
        appDataFolder();
    }
    void cleanup()
    {
        // The test's MainWindow is a local and is already destroyed here along with its child
        // dialogs, so this reaches dialogs that have no such owner. topLevelWidgets() returns a
        // list of its own, which closing a window does not disturb.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                w->close();
        // The handlers are process-wide and capture this, so they are taken out again after each
        // test.
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    // With no Sys.dat the preferences must equal a default-constructed Preferences. The lines
    // after that check what the defaults mean on screen: skin 10, scheme 0, side panel on the
    // right, order entry as a side bar, toggles off, 10 point grids, and quantity buttons that
    // show 1 to 5.
    void freshStartDefaults()
    {
        MainWindow w(ClientHosts{});
        const Preferences &p = w.preferences();
        QCOMPARE(p, Preferences{});
        QCOMPARE(Skin::current(), QStringLiteral("frmStyle10"));
        QCOMPARE(w.colourScheme(), 0);
        QCOMPARE(w.marketHost()->board()->colourScheme(), ColourScheme::Dark);
        QVERIFY(!sidePanelOnTheLeft(w));
        QCOMPARE(w.tradingHost()->orderEntry()->arrangement(), OrderEntry::SideBar);
        for (QAction *a : {w.menu().orderSoundAction(), w.menu().commentarySoundAction(), w.menu().hideClosePriceAction()})
            QVERIFY2(a->isCheckable() && !a->isChecked(), qPrintable(a->objectName()));
        for (CellGrid *g : dataGrids(w))
            QCOMPARE(g->font().pointSize(), 10);
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(child<QPushButton>(&w, qPrintable(QStringLiteral("quantity%1Button").arg(i)))->text(), QString::number(i));
        // Starting reads; it writes nothing.
        QVERIFY(!QFile::exists(sysDatPath()));
        QVERIFY(!QFile::exists(customProductsPath()));
        // The dark scheme has a yellow status bar.
        QVERIFY(w.statusPanel(2)->styleSheet().contains(QStringLiteral("rgb(255,255,0)")));
    }

    // What a stored Sys.dat turns into at start-up.
    void startUpFromSysDat_data()
    {
        // The stored text comes first, then what the window must show. The layout number sets two
        // things at once: 1 is left with SideBar, 2 is right with SideBar, 3 is left with
        // BottomBar and 4 is right with BottomBar. Layout 2 has no row of its own, since the rows
        // that store no layout already expect it.
        QTest::addColumn<QByteArray>("sysDat");
        QTest::addColumn<bool>("left");
        QTest::addColumn<int>("arrangement");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("scheme");
        QTest::newRow("layout C") << QByteArray("[User]\r\nSelLayOut=3\r\n") << true << int(OrderEntry::BottomBar) << 10
                                  << "frmStyle10" << 0;
        QTest::newRow("layout A") << QByteArray("[User]\r\nSelLayOut=1\r\n") << true << int(OrderEntry::SideBar) << 10
                                  << "frmStyle10" << 0;
        QTest::newRow("layout D") << QByteArray("[User]\r\nSelLayOut=4\r\n") << false << int(OrderEntry::BottomBar) << 10
                                  << "frmStyle10" << 0;
        // Font choices are stored as a number and not as a size: 4 gives 14 points, while a file
        // without the key gives 10.
        QTest::newRow("font 4: 14 points") << QByteArray("[User]\r\nSelFontSize=4\r\n") << false
                                           << int(OrderEntry::SideBar) << 14 << "frmStyle10" << 0;
        QTest::newRow("水晶之藍") << QByteArray("[User]\r\nfrmStyle=2\r\nBackGroundColor=1\r\n") << false
                                  << int(OrderEntry::SideBar) << 10 << "frmStyle2" << 1;
        // A number that is no known style gives frmStyle1, not the frmStyle10 used when the key is
        // absent or unreadable. The scheme is still the stored 1.
        QTest::newRow("unknown style, light scheme stored")
            << QByteArray("[User]\r\nfrmStyle=5\r\nBackGroundColor=1\r\n") << false << int(OrderEntry::SideBar) << 10
            << "frmStyle1" << 1;
        // Each bad value falls back by itself: the text x gives layout 2, size 77 gives 10 points,
        // and a style that is no number gives frmStyle10.
        QTest::newRow("hand-edited nonsense") << QByteArray("[User]\r\nSelLayOut=x\r\nSelFontSize=77\r\nfrmStyle=\xa4\r\n")
                                              << false << int(OrderEntry::SideBar) << 10 << "frmStyle10" << 0;
    }
    void startUpFromSysDat()
    {
        QFETCH(QByteArray, sysDat);
        QFETCH(bool, left);
        QFETCH(int, arrangement);
        QFETCH(int, points);
        QFETCH(QString, skin);
        QFETCH(int, scheme);
        writeSysDat(sysDat);
        // Taken before the window exists and compared at the end, to prove that start-up does not
        // rewrite the file, not even to correct values it could not use.
        const QByteArray before = fileBytes(sysDatPath());
        MainWindow w(ClientHosts{});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(sidePanelOnTheLeft(w), left);
        QCOMPARE(int(w.tradingHost()->orderEntry()->arrangement()), arrangement);
        const QList<CellGrid *> grids = dataGrids(w);
        // Without this check the loop below would also pass when no grid was found.
        QVERIFY(grids.size() >= 6);
        for (CellGrid *g : grids)
            QCOMPARE(g->font().pointSize(), points);
        QCOMPARE(Skin::current(), skin);
        QCOMPARE(w.colourScheme(), scheme);
        // The comparison by number relies on ColourScheme::Dark being 0 and Light being 1, the
        // same numbers that BackGroundColor stores.
        QCOMPARE(int(w.marketHost()->board()->colourScheme()), scheme);
        QCOMPARE(fileBytes(sysDatPath()), before);
    }

    void customListAtStartUp()
    {
        QFile f(customProductsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MXF\r\nGONE\r\n");
        // Closed by hand because the window on the next line reads the file in its constructor,
        // and buffered text has to be on disk by then.
        f.close();
        MainWindow w(ClientHosts{});
        // GONE is kept here although no product has that code: at start-up the list is taken as
        // stored. Codes without a product drop out when the dialog saves, which
        // customProductsDialog checks.
        QCOMPARE(w.customProducts(), (QStringList{"MXF", "GONE"}));
        QCOMPARE(w.marketHost()->board()->customProducts(), (QStringList{"MXF", "GONE"}));
    }

    void styleDialogWritesTheSchemeOfTheStyle()
    {
        MainWindow w(ClientHosts{});
        w.show();
        // The trigger returns while the dialog is still open, so the test can look it up on the
        // next line and operate it. A dialog run with exec() would block here.
        w.menu().styleAction()->trigger();
        auto *dlg = w.findChild<StyleDialog *>();
        QVERIFY(dlg && dlg->isVisible());
        QVERIFY(child<QRadioButton>(dlg, "premiumBlackRadio")->isChecked());
        child<QRadioButton>(dlg, "crystalBlueRadio")->click();
        QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
        // findChild also finds a hidden dialog, so this waits until the object is really deleted.
        // The second round below looks for a StyleDialog again and must not get the old one.
        QTRY_VERIFY(!w.findChild<StyleDialog *>());
        QCOMPARE(userValue(QStringLiteral("frmStyle")), QStringLiteral("2"));
        // The dialog stores two keys for one choice: style 2 goes with scheme 1, and style 10,
        // chosen further down, goes with scheme 0.
        QCOMPARE(userValue(QStringLiteral("BackGroundColor")), QStringLiteral("1"));
        QCOMPARE(Skin::current(), QStringLiteral("frmStyle2"));
        // The board turns light at once, with silver grid lines.
        QuoteBoard *board = w.marketHost()->board();
        QCOMPARE(board->colourScheme(), ColourScheme::Light);
        QCOMPARE(boardColoursFor(board->colourScheme()).gridLines, QColor(192, 192, 192));
        // The status panel changes along with the board: black belongs to the light scheme and
        // yellow to the dark one.
        QVERIFY(w.statusPanel(2)->styleSheet().contains(QStringLiteral("black")));
        // The book, tick list and both charts follow the scheme.
        QCOMPARE(w.findChild<IntradayChartView *>()->chartStyle(), ChartStyle::Light);
        QCOMPARE(w.findChild<TechnicalChartView *>()->chartStyle(), ChartStyle::Light);
        QCOMPARE(w.marketHost()->book()->chartStyle(), ChartStyle::Light);
        QCOMPARE(w.marketHost()->tickList()->chartStyle(), ChartStyle::Light);
        // The pointer is kept and used again after the switch back to dark, so the same label must
        // be restyled and not replaced.
        auto *notice = w.findChild<QLabel *>(QStringLiteral("noticeLabel"));
        QVERIFY(notice && notice->styleSheet().contains(QStringLiteral("black")));

        // And back: the dialog shows the stored style checked.
        w.menu().styleAction()->trigger();
        dlg = w.findChild<StyleDialog *>();
        QVERIFY(dlg);
        QVERIFY(child<QRadioButton>(dlg, "crystalBlueRadio")->isChecked());
        child<QRadioButton>(dlg, "premiumBlackRadio")->click();
        QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
        // The board lives on through both switches, so waiting for its scheme to change back shows
        // that the choice was applied to the open window.
        QTRY_COMPARE(board->colourScheme(), ColourScheme::Dark);
        QVERIFY(notice->styleSheet().contains(QStringLiteral("rgb(255,255,0)")));
        QCOMPARE(userValue(QStringLiteral("BackGroundColor")), QStringLiteral("0"));
        QCOMPARE(userValue(QStringLiteral("frmStyle")), QStringLiteral("10"));
    }

    void styleDialogClosedWithoutChoiceChangesNothing()
    {
        MainWindow w(ClientHosts{});
        w.openStyleDialog();
        auto *dlg = w.findChild<StyleDialog *>();
        QVERIFY(dlg);
        // The click only marks the radio button. The skin and the file change on OK, so a reject,
        // which is also what Escape does in a QDialog, must leave both alone.
        child<QRadioButton>(dlg, "lavenderRadio")->click();
        dlg->reject();
        QTRY_VERIFY(!w.findChild<StyleDialog *>());
        QVERIFY(!QFile::exists(sysDatPath()));
        QCOMPARE(Skin::current(), QStringLiteral("frmStyle10"));
    }

    void layoutDialog_data()
    {
        // The letters A to D stand for the stored numbers 1 to 4. B has no row because a fresh
        // window already uses layout 2 and choosing it would show no change.
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("left");
        QTest::addColumn<int>("arrangement");
        QTest::newRow("A") << "layoutAPicture" << 1 << true << int(OrderEntry::SideBar);
        QTest::newRow("C") << "layoutCPicture" << 3 << true << int(OrderEntry::BottomBar);
        QTest::newRow("D") << "layoutDPicture" << 4 << false << int(OrderEntry::BottomBar);
    }
    void layoutDialog()
    {
        QFETCH(QString, picture);
        QFETCH(int, layout);
        QFETCH(bool, left);
        QFETCH(int, arrangement);
        MainWindow w(ClientHosts{});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.menu().layoutAction()->trigger();
        auto *dlg = w.findChild<LayoutDialog *>();
        QVERIFY(dlg);
        QVERIFY(child<QRadioButton>(dlg, "layoutBRadio")->isChecked());
        // The pictures are the window itself; opening the dialog leaves the window as it was.
        for (const char *name : {"layoutAPicture", "layoutBPicture", "layoutCPicture", "layoutDPicture"})
            QVERIFY(!child<QLabel>(dlg, name)->pixmap().isNull());
        QVERIFY(!sidePanelOnTheLeft(w));
        // A click on a picture selects its layout just as the radio button would. chosenLayout()
        // reports it at once, but the file and the window follow only after OK.
        QTest::mouseClick(child<QLabel>(dlg, qPrintable(picture)), Qt::LeftButton);
        QCOMPARE(dlg->chosenLayout(), layout);
        QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<LayoutDialog *>());
        QCOMPARE(userValue(QStringLiteral("SelLayOut")), QString::number(layout));
        QCOMPARE(sidePanelOnTheLeft(w), left);
        QCOMPARE(int(w.tradingHost()->orderEntry()->arrangement()), arrangement);
    }

    void layoutDialogCancelKeepsTheLayout()
    {
        MainWindow w(ClientHosts{});
        w.openLayoutDialog();
        auto *dlg = w.findChild<LayoutDialog *>();
        QVERIFY(dlg);
        // The picture is clicked first so that there is a pending choice, layout 3, for Cancel to
        // drop.
        QTest::mouseClick(child<QLabel>(dlg, "layoutCPicture"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dlg, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<LayoutDialog *>());
        QCOMPARE(w.currentLayout(), 2);
        QVERIFY(!sidePanelOnTheLeft(w));
        QVERIFY(!QFile::exists(sysDatPath()));
    }

    void fontSizeDialog()
    {
        MainWindow w(ClientHosts{});
        w.show();
        seedProducts(w.stores());
        w.openFontSizeDialog();
        auto *dlg = w.findChild<FontSizeDialog *>();
        QVERIFY(dlg);
        QVERIFY(child<QRadioButton>(dlg, "fontSize1Radio")->isChecked());
        // Each choice is drawn in the size it names.
        QCOMPARE(child<QRadioButton>(dlg, "fontSize1Radio")->font().pixelSize(), 13);
        QCOMPARE(child<QRadioButton>(dlg, "fontSize4Radio")->font().pixelSize(), 19);
        QCOMPARE(child<QRadioButton>(dlg, "fontSize4Radio")->text(), QStringLiteral("超大 (0123456789)"));
        child<QRadioButton>(dlg, "fontSize4Radio")->click();
        QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<FontSizeDialog *>());
        QCOMPARE(userValue(QStringLiteral("SelFontSize")), QStringLiteral("4"));
        // The grids of the open window change too, without a restart.
        for (CellGrid *g : dataGrids(w))
            QCOMPARE(g->font().pointSize(), 14);
    }

    void quantityButtonsDialog()
    {
        MainWindow w(ClientHosts{});
        w.show();
        // The order bar's "設" opens it as the menu item does.
        QTest::mouseClick(child<QPushButton>(&w, "quantitySetupButton"), Qt::LeftButton);
        auto *dlg = w.findChild<QuantityButtonsDialog *>();
        QVERIFY(dlg);
        // Without the close button in the title bar the user leaves by the dialog's own buttons,
        // which either save or discard.
        QVERIFY(!(dlg->windowFlags() & Qt::WindowCloseButtonHint));
        QLineEdit *first = child<QLineEdit>(dlg, "quantity1Edit");
        QCOMPARE(first->text(), QStringLiteral("1"));
        // Two characters and digits only keep a typed quantity at 99 or below.
        QCOMPARE(first->maxLength(), 2);
        // Digits only.
        first->clear();
        // Key clicks pass through the field's input check, which setText() would skip. Of the
        // three characters only the 7 is accepted.
        QTest::keyClicks(first, QStringLiteral("a7-"));
        QCOMPARE(first->text(), QStringLiteral("7"));
        // An emptied field becomes 1 when left.
        QLineEdit *third = child<QLineEdit>(dlg, "quantity3Edit");
        third->clear();
        // clear() does not emit editingFinished, so the test emits it in place of moving the focus
        // away.
        emit third->editingFinished();
        QCOMPARE(third->text(), QStringLiteral("1"));
        child<QLineEdit>(dlg, "quantity5Edit")->setText(QStringLiteral("99"));
        QTest::mouseClick(child<QPushButton>(dlg, "saveButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<QuantityButtonsDialog *>());
        IniFile ini(sysDatPath());
        QVERIFY(ini.load());
        QStringList stored;
        for (int i = 1; i <= 5; ++i)
            stored << ini.value(QStringLiteral("QtyBtn"), QStringLiteral("Qty%1").arg(i));
        // Field by field: 7 was typed, 2 was left alone, the emptied third became 1, 4 was left
        // alone and 99 was set.
        QCOMPARE(stored, (QStringList{"7", "2", "1", "4", "99"}));
        // The order bar takes the new numbers at once, from the same save that wrote the file.
        QCOMPARE(child<QPushButton>(&w, "quantity1Button")->text(), QStringLiteral("7"));
        QCOMPARE(child<QPushButton>(&w, "quantity5Button")->text(), QStringLiteral("99"));
        // Only the quantity section is written.
        QVERIFY(!ini.contains(QStringLiteral("User"), QStringLiteral("frmStyle")));
    }

    void quantityDefaultsThenCloseWritesNothing()
    {
        // All five values differ from the defaults 1 to 5, so each field shows whether the restore
        // button reached it.
        writeSysDat("[QtyBtn]\r\nQty1=9\r\nQty2=8\r\nQty3=7\r\nQty4=6\r\nQty5=50\r\n");
        const QByteArray before = fileBytes(sysDatPath());
        MainWindow w(ClientHosts{});
        QCOMPARE(child<QPushButton>(&w, "quantity5Button")->text(), QStringLiteral("50"));
        w.openQuantityButtonsDialog();
        auto *dlg = w.findChild<QuantityButtonsDialog *>();
        QVERIFY(dlg);
        QCOMPARE(child<QLineEdit>(dlg, "quantity1Edit")->text(), QStringLiteral("9"));
        // Restoring fills the fields of the dialog and no more. After the close button the file
        // must be byte for byte as before and the order bar must still show 9.
        QTest::mouseClick(child<QPushButton>(dlg, "restoreDefaultsButton"), Qt::LeftButton);
        QCOMPARE(dlg->values(), (QList<int>{1, 2, 3, 4, 5}));
        QTest::mouseClick(child<QPushButton>(dlg, "closeButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<QuantityButtonsDialog *>());
        QCOMPARE(fileBytes(sysDatPath()), before);
        QCOMPARE(child<QPushButton>(&w, "quantity1Button")->text(), QStringLiteral("9"));
    }

    void customProductsDialog()
    {
        QFile f(customProductsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("GDF\r\nGONE\r\n");
        f.close();
        MainWindow w(ClientHosts{});
        // The product list belongs to the window, so it can be filled only after construction, and
        // it must be filled before the dialog opens and builds its entries.
        seedProducts(w.stores());
        // The item is disabled without a session, and trigger() does nothing on a disabled action,
        // so it is enabled by hand instead of logging in.
        w.menu().customProductsAction()->setEnabled(true);
        w.menu().customProductsAction()->trigger();
        auto *dlg = w.findChild<CustomProductsDialog *>();
        QVERIFY(dlg);
        QListWidget *list = child<QListWidget>(dlg, "productList");
        // Each entry becomes its text plus a star when checked, so one comparison covers order,
        // names and marks. GDF is starred because the file names it; GONE has no product and
        // therefore no entry.
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "*" : "");
        // One entry per class code in master order, named by its first product's short name.
        QCOMPARE(entries, (QStringList{"TXF=台指", "MXF=小台", "GDF=黃金*"}));
        // A click on the entry toggles it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        // The click went to the viewport, where item views receive mouse input, and to the middle
        // of the entry, so the whole row has to react and not just its check box.
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QTest::mouseClick(child<QPushButton>(dlg, "saveButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<CustomProductsDialog *>());
        // In list order; the code no longer in the master is gone.
        QCOMPARE(fileBytes(customProductsPath()), QByteArray("TXF\r\nGDF\r\n"));
        // The window and the board both take over the saved list, so the board can filter by it
        // without reading the file again.
        QCOMPARE(w.customProducts(), (QStringList{"TXF", "GDF"}));
        QCOMPARE(w.marketHost()->board()->customProducts(), (QStringList{"TXF", "GDF"}));
    }

    void customProductsSaveNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("file");
        // The expected bytes are empty, but the file must exist: fileBytes() would give
        // "<missing>" for a file that had been deleted or never written.
        QTest::newRow("全部取消 then 儲存: empty file") << "uncheckAllButton" << QByteArray();
        QTest::newRow("選擇全部 then 儲存") << "checkAllButton" << QByteArray("TXF\r\nMXF\r\nGDF\r\n");
    }
    void customProductsSaveNothing()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, file);
        QFile f(customProductsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file starts with one code of three, so neither saving none nor saving all could pass
        // by leaving it untouched.
        f.write("MXF\r\n");
        f.close();
        MainWindow w(ClientHosts{});
        seedProducts(w.stores());
        w.openCustomProductsDialog();
        auto *dlg = w.findChild<CustomProductsDialog *>();
        QVERIFY(dlg);
        QTest::mouseClick(child<QPushButton>(dlg, qPrintable(button)), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dlg, "saveButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<CustomProductsDialog *>());
        QCOMPARE(fileBytes(customProductsPath()), file);
    }

    void customProductsCloseKeepsTheFile()
    {
        MainWindow w(ClientHosts{});
        seedProducts(w.stores());
        w.openCustomProductsDialog();
        auto *dlg = w.findChild<CustomProductsDialog *>();
        QVERIFY(dlg);
        // Checking everything gives the dialog something to lose; after the close button no file
        // may have been created.
        QTest::mouseClick(child<QPushButton>(dlg, "checkAllButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dlg, "closeButton"), Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<CustomProductsDialog *>());
        QVERIFY(!QFile::exists(customProductsPath()));
    }

    void termsOfUse()
    {
        MainWindow w(ClientHosts{});
        w.menu().termsOfUseAction()->trigger();
        auto *dlg = w.findChild<TermsOfUseDialog *>();
        QVERIFY(dlg);
        auto *text = child<QPlainTextEdit>(dlg, "termsText");
        QVERIFY(text->isReadOnly());
        const QString t = text->toPlainText();
        QVERIFY(t.startsWith(QStringLiteral("軟體使用條款")));
        // Six numbered sections, in order.
        int at = 0;
        for (const char *n : {"一、", "二、", "三、", "四、", "五、", "六、"}) {
            // Each search starts where the previous mark was found, so a mark that comes too early
            // in the text is not found and gives -1. The comparison with at also holds for the
            // first mark, since the title occupies position 0.
            const int i = t.indexOf(QString::fromUtf8(n), at);
            QVERIFY2(i > at, n);
            at = i;
        }
        QVERIFY(t.contains(QStringLiteral("遊戲點數")));
        QVERIFY(t.contains(QStringLiteral("隱私權")));
    }

    void webPages_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("rules");
        // A null host means that webHost is left at its default. The blank row further down is not
        // null, so it is set and has to be rejected.
        QTest::newRow("default host") << QString() << "https://www.quorvel.example/" << "https://www.quorvel.example/info/";
        QTest::newRow("--web-host") << "127.0.0.1:8080" << "https://127.0.0.1:8080/" << "https://127.0.0.1:8080/info/";
        // Text that is more than a host and port opens no page at all; it does not fall back to
        // the default site.
        QTest::newRow("a path is not a host") << "evil.example/x" << "" << "";
        QTest::newRow("user info is not a host") << "me@evil.example" << "" << "";
        QTest::newRow("query is not a host") << "evil.example?a=" << "" << "";
        QTest::newRow("blank") << " " << "" << "";
    }
    void webPages()
    {
        QFETCH(QString, host);
        QFETCH(QString, site);
        QFETCH(QString, rules);
        ClientHosts hosts;
        if (!host.isNull())
            hosts.webHost = host;
        MainWindow w(hosts);
        UrlRecorder recorder;
        // Addresses with the https scheme now go to the recorder. It is a local object, so the
        // handler is removed again as soon as both items have been triggered.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        w.menu().trainingWebsiteAction()->trigger();
        w.menu().tradingRulesAction()->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QStringList opened;
        for (const QUrl &u : recorder.opened)
            opened << u.toString();
        QStringList expected;
        // The site comes before the rules page because the items are triggered in that order. An
        // empty site in the row means that no address may arrive.
        if (!site.isEmpty())
            expected << site << rules;
        QCOMPARE(opened, expected);
    }

    void menuToggles_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::newRow("order sound") << "orderSoundAction" << "UseOrderSound";
        QTest::newRow("commentary sound") << "commentarySoundAction" << "UseCFASound";
        QTest::newRow("hide close price") << "hideClosePriceAction" << "HideClosePrice";
    }
    void menuToggles()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        {
            // This window lives in its own block so that it is destroyed before the next one
            // starts and reads the stored mark.
            MainWindow w(ClientHosts{});
            // The item for hiding the close price is disabled without a session, so the log-in is
            // simulated for all rows.
            w.tradingLoggedIn();
            auto *a = w.findChild<QAction *>(action);
            QVERIFY(a && a->isEnabled());
            a->trigger();
            QVERIFY(a->isChecked());
            QCOMPARE(userValue(key), QStringLiteral("1"));
            // Two of the toggles also have a flag in the trading context, which must follow the
            // menu mark and not only the file.
            if (action == QLatin1String("orderSoundAction"))
                QVERIFY(w.tradingHost()->context().orderSoundOn);
            if (action == QLatin1String("hideClosePriceAction")) {
                QVERIFY(w.tradingHost()->context().hideClosePrice);
                // The window is never shown here, so isVisible() would be false for any child.
                // isHidden() is true only when the box itself was hidden.
                QVERIFY(child<QCheckBox>(&w, "closingOrderBox")->isHidden());
            }
        }
        {
            // The mark survives a restart, and a second click takes it off.
            MainWindow w(ClientHosts{});
            w.tradingLoggedIn();
            auto *a = w.findChild<QAction *>(action);
            QVERIFY(a->isChecked());
            a->trigger();
            QVERIFY(!a->isChecked());
            // Switching off stores 0; the key is not removed.
            QCOMPARE(userValue(key), QStringLiteral("0"));
        }
    }

    // Every item is enabled while logged in (except "登入") and visibly does something.
    void menuWalk_data()
    {
        QTest::addColumn<QString>("action");
        // The effect is a small notation read by menuWalk: "window" accepts any new window and
        // "window:Class" one of that class, "url:" is followed by the address, "toggle" flips the
        // mark, "asks" puts a question, "closes" hides the main window and "disabled" means the
        // item cannot be used.
        QTest::addColumn<QString>("effect");
        QTest::newRow("登入") << "logInAction" << "disabled";
        QTest::newRow("登出") << "logOutAction" << "asks";
        QTest::newRow("設定代理伺服器") << "proxySettingsAction" << "window:ProxySettingsDialog";
        QTest::newRow("會員資訊") << "accountInfoAction" << "window";
        QTest::newRow("商品資訊") << "productTermsAction" << "window";
        QTest::newRow("變更密碼") << "changePasswordAction" << "window";
        QTest::newRow("歷史結算損益查詢") << "settlementHistoryAction" << "window";
        QTest::newRow("歷史報價明細查詢") << "tickHistoryAction" << "window";
        QTest::newRow("儲值記錄查詢") << "topUpHistoryAction" << "window";
        QTest::newRow("操作日誌") << "operationLogAction" << "window";
        QTest::newRow("系統公告") << "noticesAction" << "window";
        QTest::newRow("交易規則") << "tradingRulesAction" << "url:https://www.quorvel.example/info/";
        QTest::newRow("啟用下單通知音效") << "orderSoundAction" << "toggle";
        QTest::newRow("啟用解盤通知音效") << "commentarySoundAction" << "toggle";
        QTest::newRow("自選商品設定") << "customProductsAction" << "window:CustomProductsDialog";
        QTest::newRow("隱藏收盤價") << "hideClosePriceAction" << "toggle";
        QTest::newRow("口數快捷設定") << "quantityButtonsAction" << "window:QuantityButtonsDialog";
        QTest::newRow("風格") << "styleAction" << "window:StyleDialog";
        QTest::newRow("版面配置") << "layoutAction" << "window:LayoutDialog";
        QTest::newRow("字型大小") << "fontSizeAction" << "window:FontSizeDialog";
        QTest::newRow("軟體使用條款") << "termsOfUseAction" << "window:TermsOfUseDialog";
        QTest::newRow("模擬教學網站") << "trainingWebsiteAction" << "url:https://www.quorvel.example/";
        QTest::newRow("離開") << "quitAction" << "closes";
    }
    void menuWalk()
    {
        QFETCH(QString, action);
        QFETCH(QString, effect);
        MainWindow w(ClientHosts{});
        QStringList asked;
        // Answers each question with no, so the log-out item only has to ask and the session
        // stays. The question itself is kept for the comparison below.
        w.setConfirmHandler([&asked](const QString &t) {
            asked << t;
            return false;
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.tradingLoggedIn();
        auto *a = w.findChild<QAction *>(action);
        QVERIFY(a);
        // Checked before the trigger, because a disabled item has no effect to look for.
        if (effect == QLatin1String("disabled")) {
            QVERIFY(!a->isEnabled());
            return;
        }
        QVERIFY(a->isEnabled());
        UrlRecorder recorder;
        // Installed for each row, so an item that opens a page never starts a browser during the
        // test.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        // Taken after the main window is shown and just before the trigger, so that only windows
        // the item opens count as new.
        const QWidgetList before = QApplication::topLevelWidgets();
        const bool checked = a->isChecked();
        a->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        if (effect.startsWith(QLatin1String("window"))) {
            // The part after the first colon: "window:StyleDialog" gives StyleDialog, and plain
            // "window" gives an empty text, which newWindow() takes as no particular class.
            const QString type = effect.section(QLatin1Char(':'), 1);
            QWidget *win = newWindow(before, type);
            // An item that could not open its window may have shown a message instead, so the
            // recorded messages are part of the failure text.
            QVERIFY2(win, qPrintable(QStringLiteral("no window; messages: ") + messages.join(QLatin1Char('|'))));
            if (!type.isEmpty())
                QCOMPARE(QString::fromLatin1(win->metaObject()->className()), type);
            win->close();
        } else if (effect == QLatin1String("toggle")) {
            QCOMPARE(a->isChecked(), !checked);
        } else if (effect.startsWith(QLatin1String("url:"))) {
            // mid(4) removes the four characters of "url:". The comparison of whole lists also
            // fails when the page is opened twice.
            QCOMPARE(recorder.opened, QList<QUrl>{QUrl(effect.mid(4))});
        } else if (effect == QLatin1String("asks")) {
            QCOMPARE(asked, QStringList{QStringLiteral("確定要登出？")});
        } else if (effect == QLatin1String("closes")) {
            QTRY_VERIFY(!w.isVisible());
        } else {
            // Catches a misspelt effect in the data, which would otherwise pass without checking
            // anything.
            QFAIL("unknown effect");
        }
    }

    void menuItemsWithoutSession()
    {
        MainWindow w(ClientHosts{});
        // Not a member item: usable before logging in.
        for (QAction *a : {w.menu().styleAction(), w.menu().layoutAction(), w.menu().fontSizeAction(),
                           w.menu().quantityButtonsAction(), w.menu().orderSoundAction(),
                           w.menu().commentarySoundAction(), w.menu().termsOfUseAction(),
                           w.menu().trainingWebsiteAction(), w.menu().tradingRulesAction()})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // These two depend on a session. Other tests therefore enable the item by hand, call the
        // open method directly or simulate the log-in.
        QVERIFY(!w.menu().customProductsAction()->isEnabled());
        QVERIFY(!w.menu().hideClosePriceAction()->isEnabled());
    }

    void splitterDoubleClicks()
    {
        MainWindow w(ClientHosts{});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *side = w.findChild<QSplitter *>(QStringLiteral("sideSplitter"));
        auto *sidePanel = w.findChild<QWidget *>(QStringLiteral("sidePanel"));
        // Moves the divider well away from the 250 pixels expected below, so the double click has
        // a visible effect.
        side->setSizes({w.width() - 400, 400});
        QCoreApplication::processEvents();
        // Handle 1 is the divider between widgets 0 and 1; the handle at index 0 is always hidden
        // in a QSplitter. The events are processed first so that the handle already sits at its
        // new place.
        QTest::mouseDClick(side->handle(1), Qt::LeftButton);
        QTRY_COMPARE(sidePanel->width(), 250);

        auto *panel = w.findChild<QSplitter *>(QStringLiteral("sidePanelSplitter"));
        panel->setSizes({100, 500});
        QCoreApplication::processEvents();
        QTest::mouseDClick(panel->handle(1), Qt::LeftButton);
        // The value is the size of the upper or first part, which started near 100.
        QTRY_COMPARE(panel->sizes().value(0), 312);

        auto *intraday = w.findChild<QSplitter *>(QStringLiteral("intradayChartSplitter"));
        intraday->setSizes({300, 600});
        QCoreApplication::processEvents();
        QTest::mouseDClick(intraday->handle(1), Qt::LeftButton);
        QTRY_COMPARE(intraday->sizes().value(1), 320);
        // The reset size depends on this box: the second part returns to 320 without the orders
        // and to 410 with them. The second double click starts from 320, so it proves that the
        // size is worked out anew each time.
        w.tradingHost()->chartPanel(0)->findChild<QCheckBox *>(QStringLiteral("showOrdersBox"))->setChecked(true);
        QTest::mouseDClick(intraday->handle(1), Qt::LeftButton);
        QTRY_COMPARE(intraday->sizes().value(1), 410);

        // The same reset after the side panel moved to the left.
        w.applyLayout(1);
        // The side panel is now the first widget, so its 400 comes first in the list.
        side->setSizes({400, w.width() - 400});
        QCoreApplication::processEvents();
        // Moving a widget also moves its handle, so the loop looks for the one that is visible
        // instead of relying on an index.
        for (int i = 0; i < side->count(); ++i)
            if (side->handle(i)->isVisible())
                QTest::mouseDClick(side->handle(i), Qt::LeftButton);
        QTRY_COMPARE(sidePanel->width(), 250);
    }

    // Offscreen pictures of the main window in each skin and layout, for a look by eye; the
    // folder can be chosen with QUORVEL_SCREENSHOT_DIR.
    void screenshots_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("layout");
        // Four styles by four layouts give sixteen rows, each with a fresh window.
        for (int style : {10, 2, 3, 1})
            for (int layout = 1; layout <= 4; ++layout)
                QTest::addRow("style %d layout %d", style, layout) << style << layout;
    }
    void screenshots()
    {
        QFETCH(int, style);
        QFETCH(int, layout);
        const QString out = qEnvironmentVariableIsSet("QUORVEL_SCREENSHOT_DIR")
                                ? qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR")
                                : QDir::currentPath();
        // The scheme is derived from the style, so the file holds a matching pair like the one the
        // style dialog writes.
        writeSysDat(QStringLiteral("[User]\r\nfrmStyle=%1\r\nBackGroundColor=%2\r\nSelLayOut=%3\r\n")
                        .arg(style)
                        .arg(schemeForStyle(style))
                        .arg(layout)
                        .toLatin1());
        MainWindow w(ClientHosts{});
        seedProducts(w.stores());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Layouts 1 and 3 have the side panel on the left, as in the rows of startUpFromSysDat.
        QCOMPARE(sidePanelOnTheLeft(w), layout == 1 || layout == 3);
        const QString name = skinNameForStyle(style);
        QVERIFY(w.grab().save(QDir(out).filePath(QStringLiteral("main-%1-layout%2.png").arg(name).arg(layout))));
        // The dialog pictures carry only the skin in their names, so they are taken for one layout
        // per style; the other three rows would overwrite them.
        if (layout != 2)
            return;
        // The dialogs in this skin.
        w.openStyleDialog();
        w.findChild<StyleDialog *>()->grab().save(QDir(out).filePath(QStringLiteral("style-%1.png").arg(name)));
        // Each dialog is closed before the next one opens, so that one dialog at a time is on
        // screen.
        w.findChild<StyleDialog *>()->close();
        w.openLayoutDialog();
        w.findChild<LayoutDialog *>()->grab().save(QDir(out).filePath(QStringLiteral("layout-%1.png").arg(name)));
        w.findChild<LayoutDialog *>()->close();
        w.openFontSizeDialog();
        w.findChild<FontSizeDialog *>()->grab().save(QDir(out).filePath(QStringLiteral("fontsize-%1.png").arg(name)));
        w.findChild<FontSizeDialog *>()->close();
        w.openQuantityButtonsDialog();
        w.findChild<QuantityButtonsDialog *>()->grab().save(QDir(out).filePath(QStringLiteral("quantity-%1.png").arg(name)));
        w.findChild<QuantityButtonsDialog *>()->close();
        w.openCustomProductsDialog();
        w.findChild<CustomProductsDialog *>()->grab().save(QDir(out).filePath(QStringLiteral("custom-%1.png").arg(name)));
        w.findChild<CustomProductsDialog *>()->close();
        w.openTermsOfUse();
        w.findChild<TermsOfUseDialog *>()->grab().save(QDir(out).filePath(QStringLiteral("terms-%1.png").arg(name)));
        w.findChild<TermsOfUseDialog *>()->close();
        // The menu is taken by its position, the sixth on the bar, so a change in the order of the
        // menus has to be followed here.
        QMenu *settings = w.menuBar()->actions().at(5)->menu();
        // popup() returns at once, which lets the open menu be grabbed on the next line; exec()
        // would wait for the user.
        settings->popup(w.mapToGlobal(QPoint(300, 20)));
        QVERIFY(settings->grab().save(QDir(out).filePath(QStringLiteral("menu-%1.png").arg(name))));
        settings->close();
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestPreferenceWindows)
#include "tst_preferencewindows.moc"
