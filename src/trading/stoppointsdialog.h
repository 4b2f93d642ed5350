#pragma once

#include "protocol/recordstore.h"
#include "trading/tradingrules.h"

#include <QByteArray>
#include <QDialog>

class DigitEdit;
class QLabel;
class QPushButton;
class TradingContext;

// "設定損利點": stop-profit and stop-loss points of an open position or a waiting order.
class StopPointsDialog : public QDialog
{
    Q_OBJECT
public:
    StopPointsDialog(TradingContext *ctx, const Store<OrderRecord> *store, int key, const QString &productId,
                   int minProfit, int minLoss, const QByteArray &quote, QWidget *parent = nullptr);

    // A new quote while the dialog is open.
    void noteStopQuote(const QByteArray &quote);
    void okClicked();
    bool pendingOrder() const { return m_pending; }
    StopMinimums required() const { return m_required; }
    int currentPrice() const { return m_price; }

    QLabel *lTxID, *lSTKName, *lBSType, *lQty, *lPopriceTitle, *lPoprice, *lNowPriceTitle, *lNowPrice;
    QLabel *lOldWinTitle, *lOldWin, *lOldLoseTitle, *lOldLose, *lMaxWin, *lMaxLose;
    DigitEdit *WinEdt, *LoseEdt;
    QPushButton *WinPlusBtn, *WinMinusBtn, *LosePlusBtn, *LoseMinusBtn, *ResetBtn, *OkBtn, *CancelBtn;

    static void setStopPoints(TradingContext *ctx, const Store<OrderRecord> *store, int key, const QString &productId,
                              int minProfit, int minLoss, const QByteArray &quote, QWidget *parent = nullptr);

private:
    void recompute();
    void step(DigitEdit *e, int delta);

    TradingContext *m_ctx;
    QString m_productId;
    StopMinimums m_class;
    StopMinimums m_required;
    int m_fill = 0;
    int m_price = 0;
    int m_side = 0;
    int m_key = 0;
    bool m_found = false;
    bool m_pending = false;
    int m_maxStop = 999;
    QByteArray m_quote;
};
