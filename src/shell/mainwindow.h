#pragma once

#include "protocol/events.h"
#include "protocol/messages.h"
#include "protocol/receivestate.h"
#include "protocol/recordstore.h"
#include "session/sessionhooks.h"
#include "shell/clientsettings.h"
#include "shell/mainmenu.h"
#include "shell/preferences.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

class ConnectionManager;
class InfoHistoryHost;
class InfoNewsHost;
class MainWindowMarketCallbacks;
class ChartWindows;
class MarketHost;
class QLabel;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class LoginDialog;
class TradingHost;

// The main window and composition root: owns the stores, the receive states, the session
// (connection manager) and one object per subsystem, and routes the dispatchers' events to them.
class MainWindow : public QMainWindow, public SessionHooks, public TradingEvents, public QuoteEvents
{
    Q_OBJECT
public:
    explicit MainWindow(const ClientHosts &hosts, QWidget *parent = nullptr);
    // The separate technical-analysis and minute-chart windows.
    ChartWindows *chartWindows() const { return m_chartWindows; }
    ~MainWindow() override;

    ConnectionManager *connection() const { return m_conn; }
    ProtocolStores &stores() { return m_stores; }
    const ClientHosts &hosts() const { return m_hosts; }
    LoginDialog *loginDialog() const;
    const MainMenu &menu() const { return m_menu; }
    MainMenu &menu() { return m_menu; }
    // The tabs below the board (lists, statistics, settlement, charts, commentary).
    QTabWidget *pageTabs() const { return m_pageTabs; }
    // Status bar panels 0..4: indicator, member state, connection, version, clock.
    QLabel *statusPanel(int i) const;
    // "FrmKind" of the login dialog: 0 the main window, 1 the compact window.
    int windowKind() const { return m_windowKind; }

    void setMemberActionsEnabled(bool enabled);
    // The market views (board, book, tick list, information bar) and the trading views (order
    // bars, lists, account figures, order dialogs).
    MarketHost *marketHost() const { return m_market; }
    TradingHost *tradingHost() const { return m_trading; }
    // The history queries and the commentary, notices and account dialogs.
    InfoHistoryHost *infoHistoryHost() const { return m_infoHistory; }
    InfoNewsHost *infoNewsHost() const { return m_infoNews; }
    // Layouts 1..4: side panel left or right, order entry in the side panel or across the bottom.
    // Any other value keeps the docking and arranges the order bar again.
    void applyLayout(int layout);
    int currentLayout() const { return m_prefs.layout; }

    // ---- preferences (Sys.dat "User" and "QtyBtn", CustSTK.dat) ----
    const Preferences &preferences() const { return m_prefs; }
    // The custom product list the board shows (empty: every product).
    const QStringList &customProducts() const { return m_customProducts; }
    // Writes the "User" keys (the colour scheme the style implies) and applies that scheme.
    void savePreferences();
    // 0 dark, 1 light over the board, order bars, lists, account figures, status bar, notice
    // line, book, tick list and charts; other values do nothing.
    void applyColourScheme(int scheme);
    int colourScheme() const { return m_colourScheme; }
    // The current scheme on every view again: a view moved into another window is polished anew
    // by the style sheet and loses its colours. Bars are redrawn only when asked (a new scheme).
    void recolourViews(bool redrawBars = false);
    // The font-size preference on every data view; autoFit sizes the board to its content.
    void applyFontSize(bool autoFit);
    // The window drawn in layouts 1..4 (for the layout dialog); the current layout stays.
    QList<QPixmap> layoutPictures();
    // Menu toggles: check mark, the views concerned, then saved.
    void setOrderSound(bool on);
    void setCommentarySound(bool on);
    void setHideClosePrice(bool hide);
    // "設定" and "關於" dialogs (modal, released on close) and the two web pages.
    void openStyleDialog();
    void openLayoutDialog();
    void openFontSizeDialog();
    void openQuantityButtonsDialog();
    void openCustomProductsDialog();
    void openTermsOfUse();
    void openTrainingWebsite();
    void openTradingRules();
    // https://<web host>/ and https://<web host>/info/; empty when the host is not a plain host.
    QUrl trainingWebsiteUrl() const;
    QUrl tradingRulesUrl() const;
    // Double-click resets of the splitters: side panel 250 wide, order bar 312 high, the
    // intraday tab's lists 320 wide (at least 410 while they show orders or positions).
    void resetSideSplitter();
    void resetSidePanelSplitter();
    void resetIntradaySplitter();
    // The order bar's product box picks the product (nothing when it is not listed) and
    // runs its change handler, as the combined chart asks when it changes product.
    void selectOrderProduct(const QString &productId);
    // Board pane back to the height of every product row (double-click on the splitter below it).
    void resetBoardSplitter();
    // Called on every resize so that charts and the book lay themselves out again.
    void addRelayoutHook(std::function<void()> hook);
    // Brings the window to the front (a second start of the program asks for it).
    void activateFromOtherInstance();
    // The compact window of window kind 1 ("FrmKind" = 1). Until one is given the main window
    // is shown in either kind.
    void setCompactWindowFactory(std::function<QWidget *()> factory) { m_compactFactory = std::move(factory); }
    QWidget *compactWindow() const { return m_compact; }
    // Replaces the yes/no question box (tests, headless runs).
    void setConfirmHandler(std::function<bool(const QString &)> handler) { m_confirmHandler = std::move(handler); }

    // Menu handlers.
    void logIn();   // closes the compact window and opens the login dialog
    void logOut();  // asks first
    void quit();
    void openProxySettings();

    // Page indexes of pageTabs().
    enum Page { OrdersPage, OpenPositionsPage, ClosedPositionsPage, TodayStatisticsPage, SettlementPage,
                IntradayChartPage, TechnicalChartPage, CommentaryPage };

    // ---- SessionHooks ----
    void resetSession() override;
    void clearMarketViews() override;
    void clearMinuteChart() override;
    void zeroAccountFigures() override;
    void tradingLoginSent() override;
    void tradingLoggedIn() override;
    void tradingLoggedOut() override;
    void startOpenPositionWorker() override;
    void stopOpenPositionWorker() override;
    void startTickWorkers() override;
    void stopTickWorkers() override;
    void clearTickQueues() override;
    void uncheckLockProduct() override;
    bool commentaryGranted() const override;
    bool isLoginDialogOpen() const override;
    void openLoginDialog() override;
    void closeLoginDialog() override;
    void enableLoginButtons(bool enabled) override;
    void showLoginMessage(const QString &text) override;
    void setReconnectCountdown(const QString &text) override;
    void closeCompactWindow() override;
    void closeChangePasswordDialog() override;
    void showMessageBox(const QString &text) override;
    void showFadeMessage(const QStringList &lines) override;
    bool confirm(const QString &text) override;
    void writeLog(const QString &text) override;

    // ---- TradingEvents ----
    void quoteServerListReceived() override;
    void memberRecordReceived(const MemberRecord &member) override;
    void ordersComplete() override;
    void openPositionsComplete() override;
    void closedPositionsComplete() override;
    void orderPushed() override;
    void profitSummaryReceived(const ProfitSummary &profit) override;
    void orderResult(int32_t code, const QString &text) override;
    void resultEndsSession() override;
    void orderActionSucceeded(uint16_t messageCode, bool playDeleteSound) override;
    void topUpsComplete() override;
    void orderFilled() override;
    void orderDeleted() override;
    void tradingStopped() override;
    void settlementStateChanged(bool running) override;
    void accountDataChanged() override;
    void settlementHistoryComplete() override;
    void historyOrdersComplete() override;
    void historyTradesComplete() override;
    void operationLogComplete() override;
    void closeAtCloseFailed(const QString &message) override;
    void closeAtCloseChanged(const QString &classCode, int32_t code, const QString &text) override;
    void adviserFilterReceived(const QString &advisers) override;
    void serverDateTimeReceived(double dayCount) override;
    void tradingReplyReceived() override;
    void tradingKicked() override;
    void tradingLoginSucceeded(const QByteArray &sessionToken) override;
    void loginRefused(const QString &word, const QString &dialogText) override;
    void accountAlreadyLoggedIn() override;
    void passwordChanged() override;
    void passwordChangeFailed(const QString &text) override;
    void advisersSaved(const QString &text) override;
    void advisersSaveFailed(const QString &text) override;

    // ---- QuoteEvents ----
    QString tickListProduct() const override;
    QString combinedChartProduct() const override;
    QString minuteChartProduct() const override;
    void productMasterChanged() override;
    void productMasterReceived() override;
    void classParamsReceived() override;
    void sessionTableReceived() override;
    void quoteSnapshotComplete() override;
    void historyTicksComplete(int32_t referencePrice) override;
    void minuteDataComplete() override;
    void kBarsComplete() override;
    void newsItemReceived(int index) override;
    void newsHistoryComplete() override;
    void advisersComplete() override;
    void noticesComplete() override;
    void quoteKicked() override;
    // Both channels: a paged reply was dropped.
    void pagedReplyDropped(uint16_t code, const QString &text) override;
    void quoteLoginSucceeded() override;
    void newsCleared() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildStatusBar();
    void buildPages();
    void wireSession();
    void loadProxySettings();
    // Places that the subsystems fill in: the market views (quote board, book, tick list,
    // info bar), the trading views (order bars, lists, account summary), the charts and the
    // information views. Each creates its views and adds them to the hosts below.
    void createMarketViews();
    void createTradingViews();
    void createChartViews();
    void createInfoViews();
    void wireInfoMenu();
    void destroyInfoHosts();
    void buildMainArea(QWidget *central, QVBoxLayout *layout);
    void wireTradingHost();
    void wireMarketHost();
    void destroyHosts();
    void loadPreferences();
    void wirePreferenceMenu();
    void installSplitterResets();
    QUrl webPageUrl(const QString &path) const;
    bool sendTrading(const QString &word);
    bool sendQuote(const QString &word);

    ClientHosts m_hosts;
    ProtocolStores m_stores;
    ReceiveState m_tradingRx;
    ReceiveState m_quoteRx;
    MemberRecord m_member;
    bool m_haveMember = false;
    int m_windowKind = 0;
    ConnectionManager *m_conn = nullptr;
    QPointer<LoginDialog> m_login;
    // Paged replies asked for again after a drop in this session (once each).
    QList<uint16_t> m_pagedRetried;
    MainMenu m_menu;
    QList<std::function<void()>> m_relayoutHooks;
    std::function<bool(const QString &)> m_confirmHandler;
    std::function<QWidget *()> m_compactFactory;
    QPointer<QWidget> m_compact;
    QTimer m_hideMainWindowTimer;  // hides the main window once the compact window shows

    QList<QLabel *> m_statusPanels;   // status bar panels 0..4
    QTimer m_indicatorTimer;    // blinks the connection indicator in panel 0
    bool m_indicatorOn = false;
    QTabWidget *m_pageTabs = nullptr;
    QList<QWidget *> m_pages;
    // Hosts of the embedded views above the page control.
    QWidget *m_quoteBoardHost = nullptr;     // quote board
    QWidget *m_tickListHost = nullptr;       // tick list (the book sits on the "走勢圖" tab)
    QWidget *m_bottomOrderBarHost = nullptr; // the order bar across the bottom

    // Side panel (account figures, vertical order bar, tick list) beside the board and the pages.
    QSplitter *m_sideSplitter = nullptr;      // side panel beside the main area
    QSplitter *m_boardSplitter = nullptr;     // board above the lower half
    QSplitter *m_sidePanelSplitter = nullptr; // order bar above the tick list
    QWidget *m_mainArea = nullptr;
    QWidget *m_sidePanel = nullptr;
    QWidget *m_productInfoHost = nullptr;   // the product information bar
    QWidget *m_accountHost = nullptr;
    Preferences m_prefs;
    QStringList m_customProducts;
    int m_colourScheme = 0;
    MarketHost *m_market = nullptr;
    TradingHost *m_trading = nullptr;
    MainWindowMarketCallbacks *m_marketCallbacks = nullptr;
    ChartWindows *m_chartWindows = nullptr;
    InfoHistoryHost *m_infoHistory = nullptr;
    InfoNewsHost *m_infoNews = nullptr;
};
