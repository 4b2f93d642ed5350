#pragma once

#include "protocol/messages.h"

#include <QDialog>
#include <QList>

class CellGrid;
class QPushButton;

// "下單確認": one order, or the close list of "全平". Answers OK or cancel; the caller sends.
class OrderConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    // Single-order mode when the request's account is not blank, close-all mode otherwise.
    OrderConfirmDialog(const OrderRequest &order, const QList<OrderRequest> &closeList, QWidget *parent = nullptr);

    bool singleMode() const { return m_single; }

    static bool confirmOrder(const OrderRequest &order, QWidget *parent = nullptr);
    static bool confirmCloseAll(const QList<OrderRequest> &list, QWidget *parent = nullptr);

private:
    CellGrid *m_orderGrid;
    CellGrid *m_closeAllGrid;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    bool m_single = false;
};

// Side colours of the order dialogs: long red, short lime, anything else black.
QColor dialogSideColour(int side);
