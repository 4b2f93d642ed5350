#pragma once

#include "protocol/recordstore.h"

#include <QDialog>
#include <QList>

class CellGrid;
class QPushButton;
class TradingContext;

// "刪單": the orders of the given position keys; "刪單" sends one message 1116 per row and closes.
class DeleteOrdersDialog : public QDialog
{
    Q_OBJECT
public:
    DeleteOrdersDialog(TradingContext *ctx, const Store<OrderRecord> *orders, const QList<int> &keys,
                  QWidget *parent = nullptr);

    // The rows, in store order (the dialog fills them when it is created).
    int rowCount() const;
    void sendDeletes();


    static void deleteOrders(TradingContext *ctx, const Store<OrderRecord> *orders, const QList<int> &keys,
                             QWidget *parent = nullptr);

private:
    CellGrid *m_ordersGrid;
    QPushButton *m_deleteButton;
    QPushButton *m_cancelButton;
    struct Row
    {
        int key;
        int priceKind;
        QString name;
        int side;
    };
    TradingContext *m_ctx;
    QList<Row> m_rows;
};
