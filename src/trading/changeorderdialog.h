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
    void okClicked();

    QLabel *lTxID, *lSTKName, *lBS;
    DigitEdit *QtyEdt, *CustPriceEdt;
    QRadioButton *ChgLIM, *ChgRT;
    QPushButton *OkBtn, *CancelBtn;

    static void ChangeOrder(TradingContext *ctx, const Store<OrderRecord> *orders, int key, QWidget *parent = nullptr);

private:
    TradingContext *m_ctx;
    bool m_found = false;
    int m_key = 0;
    QString m_classCode, m_productId, m_name;
    int m_side = 0, m_priceKind = 0, m_limitPrice = 0, m_quantity = 0;
};
