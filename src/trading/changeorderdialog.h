#pragma once

#include "protocol/recordstore.h"

#include <QDialog>

class DigitEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class TradingContext;

// "改價減量": change one waiting order to another limit price or to market, and lower its quantity.
class ChangeOrderDialog : public QDialog
{
    Q_OBJECT
public:
    ChangeOrderDialog(TradingContext *ctx, const Store<OrderRecord> *orders, int key, QWidget *parent = nullptr);

    bool hasRecord() const { return m_found; }
    void sendChange();


    static void changeOrder(TradingContext *ctx, const Store<OrderRecord> *orders, int key, QWidget *parent = nullptr);

private:
    QLabel *m_orderNoLabel, *m_productLabel, *m_sideLabel;
    DigitEdit *m_quantityEdit, *m_limitPriceEdit;
    QRadioButton *m_limitPriceButton, *m_marketPriceButton;
    QPushButton *m_okButton, *m_cancelButton;
    TradingContext *m_ctx;
    bool m_found = false;
    int m_key = 0;
    QString m_classCode, m_productId, m_name;
    int m_side = 0, m_priceKind = 0, m_limitPrice = 0, m_quantity = 0;
};
