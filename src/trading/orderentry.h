#pragma once

// The order bar of the main window: the general page ("一般") and the speed page ("光速"), in
// the side bar (OrderBar1, tabs at the bottom) or the bottom bar (OrderBar2, tabs on the left).
// One set of controls is moved between the two arrangements.

#include "protocol/messages.h"
#include "trading/orderchecks.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTabWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class DigitEdit;
class TradingContext;
class IniFile;

class OrderEntry : public QObject
{
    Q_OBJECT
public:
    enum Arrangement { SideBar = 0, BottomBar = 1 };

    explicit OrderEntry(TradingContext *ctx, QObject *parent = nullptr);
    ~OrderEntry() override;

    // The two page controls; the host puts OrderBar1 into the side panel and OrderBar2 below.
    QTabWidget *orderBar1() const { return m_bar1; }
    QTabWidget *orderBar2() const { return m_bar2; }
    Arrangement arrangement() const { return m_arrangement; }
    // Layouts 1, 2: side bar; 3, 4: bottom bar.
    void arrangeOrderBars(Arrangement a);
    static Arrangement arrangementForLayout(int layout) { return layout >= 3 ? BottomBar : SideBar; }

    // Actions.
    void placeOrder(int side, int source);
    // A buy or sell button: acts only while the latch is set.
    void clickBuySell(int side, int source);
    void reArmOrderEntry();
    void startContinuousTime();
    bool latched() const { return m_latch; }
    void setLatch(bool on) { m_latch = on; }
    bool checkLimitRange(int price, const QString &productId, const QString &classCode, LimitRange *range) const;
    void setupOrderBar(const QString &classCode, const QString &productId);
    void setupStopFields(const QString &classCode, int kind);
    void fillProductBox();
    void refreshCloseAllButton(const QString &productId);
    bool buildCloseList(const QString &productId, int source, QList<OrderRequest> *list) const;
    void sendCloseAll(const OrderRequest &first, int source);
    void closeAllClicked();
    void speedCloseAllClicked();
    // The board picked a product (the product lock decides what the bar does).
    void boardSelected(const QString &classCode, const QString &productId);
    // The user chose item index in the product box.
    void productChosen(int index);
    void setProductLock(bool on);
    void clearProductLocks();
    bool productLocked() const;
    void setQuantityButtons(const QList<int> &values);
    // Captions of DefQty1Btn … DefQty5Btn from section "QtyBtn" (Qty1 … Qty5, defaults 1 … 5).
    void loadQuantityButtons(const IniFile &ini);
    // Compact main window: the product box moves onto the bottom bar's page shown (0 general, 1 speed).
    void placeProductBoxForCompact(int page);
    void setHideClosePrice(bool hide);
    void applyScheme();
    // Trading connection closed: latch and product locks cleared.
    void tradingClosed();
    // Order buttons enabled or disabled by the member status.
    void setOrderButtonsEnabled(bool on);

    // The product of the box (identifier, class code), empty when none.
    QString boxProductId() const;
    QString boxClassCode() const;

    // Replaces the confirmation dialogs (tests); default: the modal dialogs.
    std::function<bool(const OrderRequest &)> confirmOrder;
    std::function<bool(const QList<OrderRequest> &)> confirmCloseAll;
    // Whether a product has a row on the board (findBoardRow != −1); every product when unset.
    std::function<bool(const QString &productId)> onBoard;

    // Controls, by their names.
    QComboBox *ProductListCob;
    QCheckBox *ProductLockCB, *QuickOrderCB, *MarketPriceCB, *MinutePriceCB, *ClosePriceCB, *lCustPrice;
    DigitEdit *CustPriceEdt, *QtyEdt, *WinEdt, *LoseEdt, *lSpeedBuyQtyEdt, *lSpeedSellQtyEdt;
    QPushButton *GetNowTradeBtn, *DefQtyBtn[5], *DefQtySetupBtn, *TxBuyBtn, *TxSellBtn, *AllptradeBtn;
    QLabel *lProductName, *lQty, *lWin, *lLose;
    QCheckBox *SpeedProductLockCB;
    QLabel *lSpeedProductNameTitle, *lSpeedProductName, *lSpeedProductTodayProfitTitle, *lSpeedProductTodayProfit;
    QLabel *lSpeedBuyQty, *lSpeedSellQty;
    QPushButton *SpeedTxBuyBtn, *SpeedTxSellBtn, *SpeedAllptradeBtn;
    QWidget *OrderBarPanel0, *SpeedOrderBarPanel0, *OrderBarPanel, *SpeedOrderBarPanel;
    QWidget *OrderPage1, *SpeedOrderPage1, *OrderPage2, *SpeedOrderPage2;
    QTimer *ContinuousTime;

    int minStopProfit() const { return m_minWin; }
    int minStopLoss() const { return m_minLose; }

signals:
    // Before a buy or sell click acts: the lower half goes to its first tab.
    void showOrdersTab();
    // A product was chosen in the box that differs from the selection (selection already updated).
    void selectionChosen(int row, const QString &classCode, const QString &productId);
    void quantitySetupRequested();
    void orderSent(const OrderRequest &order);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void build();
    void kindClicked(QCheckBox *box, bool checked);
    void limitClicked(bool checked);
    void nowPriceClicked();
    void quickOrderClicked(bool checked);
    void lockClicked(QCheckBox *box, bool checked);
    void confirmAndSend(bool skipConfirm, const OrderRequest &order);
    void sendNewOrder(const OrderRequest &order);
    void setCloseAllEnabled(bool on);
    void showBuySell(bool on);
    void centrePanel(QWidget *page);
    int lastPriceOfBox() const;
    void repaintBar();

    TradingContext *m_ctx;
    QPointer<QTabWidget> m_bar1;
    QPointer<QTabWidget> m_bar2;
    Arrangement m_arrangement = SideBar;
    bool m_latch = false;
    int m_minWin = 0;
    int m_minLose = 0;
    bool m_buttonsEnabled = true;
};
