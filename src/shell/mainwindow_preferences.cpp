// The preferences of the main window: loading and saving them, the colour scheme, font size and
// skin over every view, the dialogs and toggles of the "設定" menu, the "關於" menu and the
// splitter resets.
#include "shell/mainwindow.h"

#include "charts/intradaychartview.h"
#include "charts/technicalchartview.h"
#include "info/infonewshost.h"
#include "info/noticemarquee.h"
#include "market/markethost.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "session/appfolders.h"
#include "session/inifile.h"
#include "shell/customproductsdialog.h"
#include "shell/fontsizedialog.h"
#include "shell/layoutdialog.h"
#include "shell/mainwindowmarketcallbacks.h"
#include "shell/quantitybuttonsdialog.h"
#include "shell/skin.h"
#include "shell/styledialog.h"
#include "shell/termsofusedialog.h"
#include "trading/closedpositionlist.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "trading/todaystatisticsview.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"
#include "ui/colourscheme.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QSplitterHandle>

namespace {

// The first three repeat the starting sizes in mainwindow_views.cpp (SidePanelWidth,
// OrderBarHeight, ChartSidePanelWidth), so a double-click brings a pane back to where it began.
// The numbers stand in both files; change them together.
constexpr int SidePanelResetWidth = 250;
constexpr int OrderBarResetHeight = 312;
constexpr int ChartListsWidth = 320;
constexpr int ChartListsWidthWithLists = 410;
constexpr int LayoutPictureWidth = 480;

// Calls the reset when a handle of the splitter is double-clicked.
class SplitterReset : public QObject
{
public:
    // The splitter is the parent, so Qt deletes this object with it and the caller need not keep
    // the pointer. Handles are picked up during construction, so the splitter must already hold
    // its panes.
    SplitterReset(QSplitter *splitter, std::function<void()> reset)
        : QObject(splitter), m_splitter(splitter), m_reset(std::move(reset))
    {
        watchHandles();
    }
    // Handles come and go with the widgets; watch every one there is.
    void watchHandles()
    {
        for (int i = 0; i < m_splitter->count(); ++i)
            if (QSplitterHandle *h = m_splitter->handle(i))
                h->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true ends the event here, so the handle itself does not see the double-click.
        // With an empty function the event goes on as usual.
        if (event->type() == QEvent::MouseButtonDblClick && m_reset) {
            m_reset();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSplitter *m_splitter;
    std::function<void()> m_reset;
};

// Sizes of a two-pane splitter with pane `fixed` at `size` pixels and the other taking the rest.
void setPaneSize(QSplitter *s, int fixed, int size)
{
    if (!s || s->count() != 2)
        return;
    // The floor of size + 100 keeps the other pane's share positive while the splitter is small or
    // not laid out yet: for size 250, a length of 900 gives 250 and 650, a length of 0 gives 250
    // and 100. QSplitter then scales the pair to the space it has.
    const int total = std::max(s->orientation() == Qt::Horizontal ? s->width() : s->height(), size + 100);
    s->setSizes(fixed == 0 ? QList<int>{size, total - size} : QList<int>{total - size, size});
}

} // namespace

// ---- load and save ----

void MainWindow::loadPreferences()
{
    // buildMainArea() must have run, because applyLayout() moves the side panel inside its
    // splitter without checking either. The hosts may still be missing: the pushes to them are
    // guarded and the values wait in m_prefs, from which createTradingViews() takes the layout
    // later.
    IniFile ini(sysDatPath());
    loadSettingsFile(ini);
    // The leading :: is needed: inside the class the bare name finds this method instead of the
    // free function.
    m_prefs = ::loadPreferences(ini);
    // setChecked() emits toggled but not triggered, and wirePreferenceMenu() connects to
    // triggered. Ticking the items here therefore does not run the setters, which would write the
    // file back while it is being loaded.
    m_menu.orderSoundAction()->setChecked(m_prefs.orderSound);
    m_menu.commentarySoundAction()->setChecked(m_prefs.commentarySound);
    m_menu.hideClosePriceAction()->setChecked(m_prefs.hideClosePrice);
    if (m_trading) {
        m_trading->setOrderSound(m_prefs.orderSound);
        m_trading->setHideClosePrice(m_prefs.hideClosePrice);
        m_trading->setQuantityButtons(m_prefs.quantityButtons);
    }
    if (m_infoNews)
        m_infoNews->setCommentarySound(m_prefs.commentarySound);
    Skin::apply(m_prefs.style);
    applyColourScheme(m_prefs.colourScheme);
    m_customProducts = loadCustomProducts(customProductsPath());
    if (m_market)
        m_market->setCustomProducts(m_customProducts);
    applyLayout(m_prefs.layout);
    // false skips the column fitting in applyFontSize(); openFontSizeDialog() passes true.
    applyFontSize(false);
}

// Writes m_prefs over a freshly read copy of the settings, so entries that writeUserPreferences()
// does not touch keep their values from disk. It ends with a recolouring, so saving even a sound
// switch redraws the technical chart's bars if that chart exists.
void MainWindow::savePreferences()
{
    IniFile ini(sysDatPath());
    loadSettingsFile(ini);
    writeUserPreferences(ini, m_prefs);
    // A file that could not be read is kept beside the new one as "Sys.dat.bad".
    ini.save();
    applyColourScheme(m_prefs.colourScheme);
}

// ---- appearance ----

void MainWindow::applyColourScheme(int scheme)
{
    // Another number, as an edited settings file could hold, changes neither the views nor
    // m_colourScheme; the scheme in force stays.
    if (scheme != 0 && scheme != 1)
        return;
    m_colourScheme = scheme;
    recolourViews(true);
}

// Pushes m_colourScheme to whichever views exist, so it can be repeated at any time, for instance
// after a chart has moved to another window. Pass true when the colours may have changed, so that
// the bars are drawn again and not just given a new style.
void MainWindow::recolourViews(bool redrawBars)
{
    const int scheme = m_colourScheme;
    const bool dark = scheme == 0;
    const ChartStyle style = chartStyleFor(schemeFromSetting(scheme));
    if (m_market)
        m_market->applyColourScheme(scheme);
    if (m_trading)
        m_trading->setScheme(scheme);
    // Panel 0 is the connection indicator with its own colours.
    const QString statusText = dark ? QStringLiteral("color: rgb(255,255,0);") : QStringLiteral("color: black;");
    for (int i = 1; i < m_statusPanels.size(); ++i)
        m_statusPanels.at(i)->setStyleSheet(statusText);
    if (m_infoNews && m_infoNews->marquee())
        m_infoNews->marquee()->setColourScheme(schemeFromSetting(scheme));
    if (m_marketCallbacks) {
        if (IntradayChartView *intraday = m_marketCallbacks->intradayChart())
            intraday->setChartStyle(style);
        if (TechnicalChartView *technical = m_marketCallbacks->technicalChart()) {
            technical->setChartStyle(style);
            if (redrawBars) {
                // Bars drawn again in the new colours; ticks queued for the old ones are dropped.
                m_stores.kLineTickQueue.clear();
                technical->kBarsComplete();
            }
        }
    }
}

void MainWindow::applyFontSize(bool autoFit)
{
    // Sizes go out first and columns are fitted afterwards, because widths measured with the old
    // font would not suit the new one. An exception skips the steps still to come and goes no
    // further than this method.
    try {
        // The board hands the size on to the tick list and the trading lists and resets its pane.
        if (m_market)
            m_market->applyFontSize(m_prefs.fontSize, autoFit);
        const int points = fontPointsFor(m_prefs.fontSize);
        if (m_infoNews && points > 0)
            m_infoNews->setNewsFontSize(points);
        if (autoFit && m_market && m_market->tickList())
            m_market->tickList()->fitColumnsToContent();
        // The lists and the day's figures take the new size in their own grids; widen them to it.
        if (autoFit && m_trading) {
            const QList<QWidget *> lists = {m_trading->orderList(), m_trading->openList(), m_trading->closedList(),
                                            m_trading->todayStatistics()};
            // findChildren() searches every level below the view, so a view built from several
            // grids has each of them fitted.
            for (QWidget *list : lists)
                if (list)
                    for (CellGrid *grid : list->findChildren<CellGrid *>())
                        grid->fitColumnsToContent();
        }
    } catch (...) {
    }
}

// Photographs the live window while switching it through the four layouts. applyLayout()
// overwrites m_prefs.layout on each pass, hence the copy in kept and the last call that puts it
// back. Layout n ends up at index n - 1, and nothing is written to disk.
QList<QPixmap> MainWindow::layoutPictures()
{
    const int kept = m_prefs.layout;
    QList<QPixmap> pictures;
    for (int layout = 1; layout <= 4; ++layout) {
        applyLayout(layout);
        if (QLayout *l = centralWidget()->layout())
            l->activate();
        // Nested widgets may still have layout requests queued; delivering them now keeps grab()
        // from picturing a half-arranged window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pictures << grab().scaledToWidth(LayoutPictureWidth, Qt::SmoothTransformation);
    }
    applyLayout(kept);
    return pictures;
}

// ---- "設定" menu ----

void MainWindow::setOrderSound(bool on)
{
    // m_prefs is set before savePreferences(), which writes what m_prefs holds. When the call
    // comes from a click the item already has this state and setChecked() changes nothing.
    m_prefs.orderSound = on;
    m_menu.orderSoundAction()->setChecked(on);
    if (m_trading)
        m_trading->setOrderSound(on);
    savePreferences();
}

void MainWindow::setCommentarySound(bool on)
{
    m_prefs.commentarySound = on;
    m_menu.commentarySoundAction()->setChecked(on);
    if (m_infoNews)
        m_infoNews->setCommentarySound(on);
    savePreferences();
}

void MainWindow::setHideClosePrice(bool hide)
{
    m_prefs.hideClosePrice = hide;
    m_menu.hideClosePriceAction()->setChecked(hide);
    if (m_trading)
        m_trading->setHideClosePrice(hide);
    savePreferences();
}

namespace {

// Modal, released on close.
void openModal(QDialog *dlg)
{
    // open() returns at once, so callers connect their signals beforehand and must not delete the
    // dialog themselves.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->open();
}

} // namespace

void MainWindow::openStyleDialog()
{
    auto *dlg = new StyleDialog(m_prefs.style, this);
    // The dialog can still be read here: delete-on-close leaves the deletion to the event loop,
    // after accepted has been emitted. Cancelling does not reach this code, so m_prefs stays as it
    // was.
    connect(dlg, &QDialog::accepted, this, [this, dlg] {
        m_prefs.style = dlg->chosenStyle();
        Skin::apply(m_prefs.style);
        savePreferences();
        update();
    });
    openModal(dlg);
}

void MainWindow::openLayoutDialog()
{
    // For a kept layout of 1 to 4, layoutPictures() has restored it on return, so the first
    // argument is the user's layout whichever argument is evaluated first.
    auto *dlg = new LayoutDialog(m_prefs.layout, layoutPictures(), this);
    connect(dlg, &QDialog::accepted, this, [this, dlg] {
        m_prefs.layout = dlg->chosenLayout();
        savePreferences();
        applyLayout(m_prefs.layout);
    });
    openModal(dlg);
}

void MainWindow::openFontSizeDialog()
{
    auto *dlg = new FontSizeDialog(m_prefs.fontSize, this);
    connect(dlg, &QDialog::accepted, this, [this, dlg] {
        m_prefs.fontSize = dlg->chosenSetting();
        savePreferences();
        applyFontSize(true);
    });
    openModal(dlg);
}

void MainWindow::openQuantityButtonsDialog()
{
    auto *dlg = new QuantityButtonsDialog(sysDatPath(), this);
    // Keeps m_prefs in step with the dialog, so a later savePreferences() does not hand out the
    // old quantities.
    connect(dlg, &QuantityButtonsDialog::saved, this, [this](const QList<int> &values) {
        m_prefs.quantityButtons = values;
        if (m_trading)
            m_trading->setQuantityButtons(values);
    });
    openModal(dlg);
}

void MainWindow::openCustomProductsDialog()
{
    auto *dlg = new CustomProductsDialog(m_stores.productMaster, customProductsPath(), this);
    connect(dlg, &CustomProductsDialog::saved, this, [this] {
        // The file is the truth: read back what was written.
        m_customProducts = loadCustomProducts(customProductsPath());
        // The board reloads before the pane is sized, because resetBoardSplitter() goes by the
        // rows the board holds.
        if (m_market)
            m_market->reloadCustomProducts(m_customProducts);
        resetBoardSplitter();
    });
    openModal(dlg);
}

// ---- "關於" and "交易規則" ----

void MainWindow::openTermsOfUse()
{
    openModal(new TermsOfUseDialog(this));
}

QUrl MainWindow::webPageUrl(const QString &path) const
{
    // The host is a setting; anything that is not a plain host (and port) opens nothing.
    const QUrl url(QStringLiteral("https://") + m_hosts.webHost.trimmed() + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.path() != path || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return {};
    return url;
}

QUrl MainWindow::trainingWebsiteUrl() const
{
    return webPageUrl(QStringLiteral("/"));
}

QUrl MainWindow::tradingRulesUrl() const
{
    return webPageUrl(QStringLiteral("/info/"));
}

// A refused host comes back as an empty QUrl, which is not valid, so the click does nothing.
void MainWindow::openTrainingWebsite()
{
    const QUrl url = trainingWebsiteUrl();
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void MainWindow::openTradingRules()
{
    const QUrl url = tradingRulesUrl();
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

// Run it once, after createTradingViews(). A second run would connect every item again and open
// two dialogs per click; without m_trading the quantity request from the trading side stays
// unconnected.
void MainWindow::wirePreferenceMenu()
{
    const auto wire = [this](QAction *item, auto handler) {
        connect(item, &QAction::triggered, this, handler);
        m_menu.markAvailable(item, false);
    };
    wire(m_menu.styleAction(), &MainWindow::openStyleDialog);
    wire(m_menu.layoutAction(), &MainWindow::openLayoutDialog);
    wire(m_menu.fontSizeAction(), &MainWindow::openFontSizeDialog);
    wire(m_menu.quantityButtonsAction(), &MainWindow::openQuantityButtonsDialog);
    wire(m_menu.customProductsAction(), &MainWindow::openCustomProductsDialog);
    wire(m_menu.termsOfUseAction(), &MainWindow::openTermsOfUse);
    wire(m_menu.trainingWebsiteAction(), &MainWindow::openTrainingWebsite);
    wire(m_menu.tradingRulesAction(), &MainWindow::openTradingRules);
    // The check marks toggle themselves; the handlers take the new state.
    wire(m_menu.orderSoundAction(), [this](bool on) { setOrderSound(on); });
    wire(m_menu.commentarySoundAction(), [this](bool on) { setCommentarySound(on); });
    wire(m_menu.hideClosePriceAction(), [this](bool on) { setHideClosePrice(on); });
    if (m_trading)
        connect(m_trading, &TradingHost::quantitySetupRequested, this, &MainWindow::openQuantityButtonsDialog);
}

// ---- splitter resets ----

void MainWindow::resetSideSplitter()
{
    // applyLayout() puts the side panel at index 0 or 1, so its place is looked up at each reset.
    setPaneSize(m_sideSplitter, m_sideSplitter->indexOf(m_sidePanel), SidePanelResetWidth);
}

void MainWindow::resetSidePanelSplitter()
{
    // Pane 0 is the side order bar, which createTradingViews() adds ahead of the tick list.
    setPaneSize(m_sidePanelSplitter, 0, OrderBarResetHeight);
}

void MainWindow::resetIntradaySplitter()
{
    auto *split = findChild<QSplitter *>(QStringLiteral("intradayChartSplitter"));
    if (!split || split->count() != 2 || !m_trading)
        return;
    QWidget *panel = m_trading->chartPanel(0);
    const auto checked = [panel](const char *name) {
        // A missing panel or box counts as not ticked.
        const auto *box = panel ? panel->findChild<QCheckBox *>(QLatin1String(name)) : nullptr;
        return box && box->isChecked();
    };
    const bool lists = checked("showOrdersBox") || checked("showPositionsBox");
    // With a list shown the pane may stay wider but not narrower than 410: 500 stays 500, 350
    // becomes 410. With both boxes clear it goes back to 320.
    const int width = lists ? std::max(split->sizes().value(1), ChartListsWidthWithLists) : ChartListsWidth;
    setPaneSize(split, 1, width);
}

void MainWindow::installSplitterResets()
{
    // Call this after createTradingViews(), which fills the side panel's splitter and creates the
    // intraday one; handles added later would not be watched.
    new SplitterReset(m_sideSplitter, [this] { resetSideSplitter(); });
    new SplitterReset(m_boardSplitter, [this] { resetBoardSplitter(); });
    new SplitterReset(m_sidePanelSplitter, [this] { resetSidePanelSplitter(); });
    if (auto *split = findChild<QSplitter *>(QStringLiteral("intradayChartSplitter")))
        new SplitterReset(split, [this] { resetIntradaySplitter(); });
}
