#pragma once

// TradingHost: everything of order entry, the trading lists, the account summary and the order
// dialogs, ready for the main window to place and wire.
//
// Construct it with the main window's stores (TradingStores) and the main window as the parent
// of its dialogs. Then give it the session's values:
//   context().channel       the trading socket (requests are written there)
//   context().isConnected   whether the trading connection is connected
//   context().account       the login account
//   context().selection     the market host's CurrentSelection
//   setScheme(), setFontPoints(), setOrderSound(), setHideClosePrice(), setLayout()
//
// Widgets and where they go:
//   orderEntry()->sideOrderBar()  side panel, below the account figures (layouts 1, 2)
//   orderEntry()->bottomOrderBar()  across the window below the lists (layouts 3, 4)
//   accountPanel()             side panel top: the member line and the three account-figure rows
//   ordersPage()               tab 0 "全部單(n)" of the lower page control
//   openPage()                 tab 1 "未平倉(l,s)"
//   closedPage()               tab 2 "已平倉"
//   dayPage()                  the "今日統計" tab (TodayStatisticsView)
//   chartPanel(0), chartPanel(1)  right side panels of the "走勢圖" and "技術分析" tabs; give the
//                              first the five-level book with setBookWidget()
//
// TradingEvents reactions to forward (same names as the interface): memberRecordReceived,
// ordersComplete, openPositionsComplete, closedPositionsComplete, orderPushed,
// profitSummaryReceived, orderResult, resultEndsSession, orderActionSucceeded, orderFilled,
// orderDeleted, tradingStopped, settlementStateChanged; message 2003 calls resetTradingViews.
// Session hooks: resetSession -> resetTradingViews, zeroAccountFigures, tradingLoginSent,
// tradingLoggedOut -> tradingClosed, startOpenPositionWorker (after "LOGIN_SUCCESS"),
// stopOpenPositionWorker, uncheckLockProduct -> orderEntry()->clearProductLocks().
// Also give the quote-refresh step's quotes to repriceQuote() only through the worker; the
// worker calls it by itself. fillPositionColumnRequested() asks the board for its column 1.
// Market: productMasterReceived, productsListed (after a snapshot and after class parameters),
// boardSelected, lowerTabShown; set orderEntry()->onBoard to the board's findBoardRow != -1 so
// that the product box lists only products on the board. Signals back: productChosen (the box
// changed the selection), fillPositionColumnRequested, clearPositionColumnRequested,
// showFullBoardRequested / showStripRequested ("1" / "2"), ordersCaptionChanged /
// openCaptionChanged (tab texts), lowerTabRequested, memberStatusChanged (status bar panel 1),
// commentaryPermission, mainWindowEnabledChanged (settlement), quantitySetupRequested ("設").
// The stores to pass: TradingStores::from(protocolStores).

#include "protocol/messages.h"
#include "trading/closedpositionlist.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "trading/todaystatisticsview.h"
#include "trading/openpositionworker.h"
#include "trading/tradingcontext.h"

#include <QObject>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class OrderEntry;
class ClosedPositionList;
class OpenPositionList;
class OrderList;
class SettlementNoticeDialog;
class TodayStatisticsView;

class TradingHost : public QObject, public OpenPositionWorkerClient
{
    Q_OBJECT
public:
    explicit TradingHost(const TradingStores &stores, QWidget *dialogParent = nullptr, QObject *parent = nullptr);
    ~TradingHost() override;

    TradingContext &context() { return m_ctx; }
    OrderEntry *orderEntry() const { return m_entry; }
    OrderList *orderList() const { return m_orders.data(); }
    OpenPositionList *openList() const { return m_open.data(); }
    ClosedPositionList *closedList() const { return m_closed.data(); }
    TodayStatisticsView *todayStatistics() const { return m_day.data(); }
    QWidget *accountPanel() const { return m_accountPanel.data(); }
    QWidget *ordersPage() const { return m_ordersPage.data(); }
    QWidget *openPage() const { return m_openPage.data(); }
    QWidget *closedPage() const { return m_closedPage.data(); }
    QWidget *dayPage() const;
    QWidget *chartPanel(int i) const { return m_chart[i == 1 ? 1 : 0].panel; }
    void setBookWidget(QWidget *book);

    void setScheme(int scheme);
    void setFontPoints(int points);
    void setOrderSound(bool on) { m_ctx.orderSoundOn = on; }
    void setHideClosePrice(bool hide);
    void setLayout(int layout);
    void setQuantityButtons(const QList<int> &values);

    // Product-name filters "商品名稱": "所有單" then (short name, class code) pairs.
    void setProductFilters(const QList<QPair<QString, QString>> &items);
    // The same from the product master, skipping empty names (custom list: only its classes).
    void rebuildProductFilters(const QStringList &customClasses = {});

    // --- trading channel reactions
    void memberRecordReceived(const MemberRecord &member);
    void ordersComplete();
    void openPositionsComplete();
    void closedPositionsComplete();
    void orderPushed();
    void profitSummaryReceived(const ProfitSummary &profit);
    void orderResult(int32_t code, const QString &text);
    // The error pop-up of the order replies ("代碼: " / "說明: "); code 0 ends the session.
    void showOrderError(int32_t code, const QString &text);
    void resultEndsSession();
    void orderActionSucceeded(uint16_t messageCode, bool playDeleteSound);
    void orderFilled();
    void orderDeleted();
    void tradingStopped();
    void settlementStateChanged(bool running);

    // --- account summary
    void applyAccountData(const MemberRecord &member);
    void showMemberStatus();
    void updateAccountSummary(double floatingTotal, double feeAdjustment);
    void repricePositions(const QuoteRecord &quote);
    void sumRealisedProfit();
    void startSettlement();
    void endSettlement();
    void resetTradingViews();

    // --- session
    void tradingConnectionOpened();
    // Remaining balance, realised total and profit summary set to 0.
    void zeroAccountFigures();
    void tradingLoginSent();
    void tradingClosed();
    void startOpenPositionWorker();
    void stopOpenPositionWorker();
    // Something besides a quote moved the account figures (a list reply, the profit summary, the
    // stop flags): the worker reprices every quote once, or the summary runs at once without
    // positions or quotes.
    void requestRepricing();
    OpenPositionWorker *repricingWorker() const { return m_worker; }

    // --- market
    void productMasterReceived();
    void productsListed();
    void boardSelected(const QString &classCode, const QString &productId);
    void lowerTabShown(int index);
    void arrangeChartLists(int chartTab);

    bool successSoundPending() const { return m_successPending; }
    // Adds a product-name filter to both filter boxes unless it is there already.
    void addProductFilter(const QString &shortName, const QString &classCode);
    QString statusText() const { return m_statusText; }
    // Caption of the compact main window: member line + " - " + member status.
    QString compactCaption() const;

    // OpenPositionWorkerClient
    QObject *uiContext() override { return this; }
    const Store<OrderRecord> *openPositionStore() const override { return m_ctx.stores.openPositions; }
    const Store<QuoteRecord> *quoteStore() const override { return m_ctx.stores.quotes; }
    QuoteChangeSet *quoteChanges() override { return m_ctx.stores.repricingChanges; }
    bool tradingStopFlags() const override { return m_ctx.figures.tradingStopped(); }
    void summaryWithoutPositions() override { updateAccountSummary(0, 0); }
    void repriceQuote(const QByteArray &quote) override;
    void fillPositionColumn() override { emit fillPositionColumnRequested(); }

signals:
    void ordersCaptionChanged(const QString &caption);
    void openCaptionChanged(const QString &caption);
    void lowerTabRequested(int index);
    void memberStatusChanged(const QString &text);
    void memberLineChanged(const QString &text);
    void commentaryPermissionChanged(bool granted);
    void mainWindowEnabledChanged(bool enabled);
    void fillPositionColumnRequested();
    void clearPositionColumnRequested();
    void historyProfitClearRequested();
    void showFullBoardRequested();
    void showStripRequested();
    void productChosen(int row, const QString &classCode, const QString &productId);
    void quantitySetupRequested();

private:
    // The side panel beside a chart: two check boxes, the selection buttons and two panels that take
    // the order list and the open-position list (and, in the minute-chart tab, the five-level book).
    struct ChartListsPanel
    {
        QWidget *panel = nullptr;
        QCheckBox *showOrders = nullptr;      // "顯示未成交單"
        QCheckBox *showPositions = nullptr;   // "顯示未平倉單"
        QPushButton *tickAll = nullptr, *tickNone = nullptr, *closeTicked = nullptr, *deleteTicked = nullptr;
        QWidget *upper = nullptr;             // takes a list
        QWidget *lower = nullptr;             // takes a list or the book
        QWidget *book = nullptr;              // the five-level book (minute-chart tab only)
        bool ordersTarget = false;            // "全選"/"全不選" act on the order list
    };

    void buildPages();
    void buildAccountPanel();
    void buildChartPanel(int i);
    void recolourTotals();
    void updateCaptions();
    void showFigure(QLabel *l, qint64 v);

    TradingContext m_ctx;
    QWidget *m_dialogParent;
    QTimer *m_refreshTimer;
    QLabel *m_floatingTotalLabel = nullptr;
    QLabel *m_realisedTotalLabel = nullptr;
    QLabel *m_memberLabel = nullptr;
    QLabel *m_defaultQuotaLabel = nullptr, *m_todayProfitLabel = nullptr, *m_balanceLabel = nullptr;
    QComboBox *m_orderFilterBox = nullptr, *m_closedFilterBox = nullptr;
    QCheckBox *m_pendingOnlyBox = nullptr, *m_openProductsOnlyBox = nullptr;
    OrderEntry *m_entry;
    // The widgets may end up owned by the main window; the guards tell whether they still exist.
    QPointer<OrderList> m_orders;
    QPointer<OpenPositionList> m_open;
    QPointer<ClosedPositionList> m_closed;
    QPointer<TodayStatisticsView> m_day;
    QPointer<QWidget> m_accountPanel;
    QPointer<QWidget> m_ordersPage, m_openPage, m_closedPage;
    QPointer<QWidget> m_chartPanels[2];
    ChartListsPanel m_chart[2];
    OpenPositionWorker *m_worker = nullptr;
    QList<QPointer<OpenPositionWorker>> m_columnWorkers;
    QPointer<SettlementNoticeDialog> m_settlement;
    QList<QString> m_filterClasses;
    bool m_successPending = false;
    QString m_statusText;
};
