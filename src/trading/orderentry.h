#pragma once

// The order bar of the main window: the general page ("一般") and the speed page ("光速"), in
// the side bar (tabs at the bottom) or the bottom bar (tabs on the left).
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

    // The two page controls; the host puts the side bar into the side panel and the bottom bar below.
    QTabWidget *sideOrderBar() const { return m_bar1; }
    QTabWidget *bottomOrderBar() const { return m_bar2; }
    Arrangement arrangement() const { return m_arrangement; }
    // Layouts 1, 2: side bar; 3, 4: bottom bar.
    void arrangeOrderBars(Arrangement a);
    static Arrangement arrangementForLayout(int layout) { return layout >= 3 ? BottomBar : SideBar; }

    // Actions.
    void placeOrder(int side, int source);
    // A buy or sell button: acts only while the latch is set.
    void clickBuySell(int side, int source);
    void reArmOrderEntry();
    void startReArmTimer();
    bool latched() const { return m_latch; }
    void setLatched(bool on) { m_latch = on; }
    bool checkLimitRange(int price, const QString &productId, const QString &classCode, LimitRange *range) const;
    void setupOrderBar(const QString &classCode, const QString &productId);
    void setupStopFields(const QString &classCode, int kind);
    void fillProductBox();
    void refreshCloseAllButton(const QString &productId);
    bool buildCloseList(const QString &productId, int source, QList<OrderRequest> *list) const;
    void sendCloseAll(const OrderRequest &first, int source);
    void closeAll();
    void speedCloseAll();
    // The board picked a product (the product lock decides what the bar does).
    void boardSelected(const QString &classCode, const QString &productId);
    // The user chose item index in the product box.
    void productChosen(int index);
    void setProductLocked(bool on);
    void clearProductLocks();
    bool productLocked() const;
    void setQuantityButtons(const QList<int> &values);
    // Captions of the five quantity buttons from section "QtyBtn" (Qty1 … Qty5, defaults 1 … 5).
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


    int minStopProfit() const { return m_minStopProfit; }
    int minStopLoss() const { return m_minStopLoss; }

    // What the board and the main window set on the general page.
    void setQuantity(int quantity);
    void setLimitPrice(int price);
    void clearStopPoints();
    // Picks a product in the box by identifier; an unlisted one leaves nothing selected and says so.
    void chooseProduct(const QString &productId);
    // Shows a product in the box by its name, without acting on the choice.
    void showProductByName(const QString &name);
    // The speed page's "今日損益" of the selected product.
    void showSpeedProfit(const QString &text);

signals:
    // Before a buy or sell click acts: the lower half goes to its first tab.
    void ordersTabRequested();
    // A product was chosen in the box that differs from the selection (selection already updated).
    void selectionChosen(int row, const QString &classCode, const QString &productId);
    void quantitySetupRequested();
    void orderSent(const OrderRequest &order);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void build();
    void choosePriceKind(QCheckBox *box, bool checked);
    void chooseLimitPrice(bool checked);
    void fillLastPrice();
    void warnSkipConfirm(bool checked);
    void lockProduct(QCheckBox *box, bool checked);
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
    int m_minStopProfit = 0;
    int m_minStopLoss = 0;
    bool m_buttonsEnabled = true;

    // The controls; tests find them by object name (the member name without "m_").
    QComboBox *m_productBox;
    QCheckBox *m_productLockBox, *m_skipConfirmBox, *m_marketOrderBox, *m_minuteOrderBox, *m_closingOrderBox, *m_limitOrderBox;
    DigitEdit *m_limitPriceEdit, *m_quantityEdit, *m_stopProfitEdit, *m_stopLossEdit, *m_speedBuyQuantityEdit, *m_speedSellQuantityEdit;
    QPushButton *m_lastPriceButton, *m_quantityButtons[5], *m_quantitySetupButton, *m_buyButton, *m_sellButton, *m_closeAllButton;
    QLabel *m_productCaption, *m_quantityCaption, *m_stopProfitCaption, *m_stopLossCaption;
    QCheckBox *m_speedProductLockBox;
    QLabel *m_speedProductCaption, *m_speedProductLabel, *m_speedProfitCaption, *m_speedProfitLabel;
    QLabel *m_speedBuyQuantityCaption, *m_speedSellQuantityCaption;
    QPushButton *m_speedBuyButton, *m_speedSellButton, *m_speedCloseAllButton;
    QWidget *m_sideGeneralPanel, *m_sideSpeedPanel, *m_bottomGeneralPanel, *m_bottomSpeedPanel;
    QWidget *m_sideGeneralPage, *m_sideSpeedPage, *m_bottomGeneralPage, *m_bottomSpeedPage;
    QTimer *m_reArmTimer;
};
