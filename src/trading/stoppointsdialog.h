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
    void updateQuote(const QByteArray &quote);
    void applyStopPoints();
    bool pendingOrder() const { return m_pending; }
    StopMinimums required() const { return m_required; }
    int currentPrice() const { return m_price; }


    static void editStopPoints(TradingContext *ctx, const Store<OrderRecord> *store, int key, const QString &productId,
                              int minProfit, int minLoss, const QByteArray &quote, QWidget *parent = nullptr);

private:
    QLabel *m_orderNoLabel, *m_productLabel, *m_sideLabel, *m_quantityLabel, *m_fillPriceCaption, *m_fillPriceLabel, *m_lastPriceCaption, *m_lastPriceLabel;
    QLabel *m_currentProfitCaption, *m_currentProfitLabel, *m_currentLossCaption, *m_currentLossLabel, *m_minStopProfitLabel, *m_minStopLossLabel;
    DigitEdit *m_stopProfitEdit, *m_stopLossEdit;
    QPushButton *m_stopProfitUpButton, *m_stopProfitDownButton, *m_stopLossUpButton, *m_stopLossDownButton, *m_resetButton, *m_okButton, *m_cancelButton;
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
