#include "trading/deleteordersdialog.h"

#include "trading/orderconfirmdialog.h"
#include "trading/tradingcontext.h"
#include "trading/tradingtexts.h"
#include "ui/cellgrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

DeleteOrdersDialog::DeleteOrdersDialog(TradingContext *ctx, const Store<OrderRecord> *orders, const QList<int> &keys,
                             QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("DeleteOrdersDialog"));
    setWindowTitle(QStringLiteral("刪單"));
    setFixedSize(588, 214);
    m_ordersGrid = new CellGrid(this);
    m_ordersGrid->setObjectName(QStringLiteral("ordersGrid"));
    m_deleteButton = new QPushButton(QStringLiteral("刪單"), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_deleteButton, &QPushButton::clicked, this, &DeleteOrdersDialog::sendDeletes);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_ordersGrid);
    auto *b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(m_deleteButton);
    b->addWidget(m_cancelButton);
    b->addStretch();
    lay->addLayout(b);

    const QStringList titles = {QStringLiteral("單號"),   QStringLiteral("商品"),     QStringLiteral("倒"),
                                QStringLiteral("多空"),   QStringLiteral("委託價"),   QStringLiteral("口數"),
                                QStringLiteral("下單時間"), QStringLiteral("型別"), QStringLiteral("狀態")};
    CellModel *m = m_ordersGrid->cells();
    resetGridModel(m, 2, titles);
    if (orders) {
        for (int i = 0; i < orders->count(); ++i) {
            const OrderRecord r = orders->at(i);
            if (!keys.contains(r.positionKey()))
                continue;
            m_rows.append({r.positionKey(), r.priceKind(), r.productName(), r.side()});
            const int row = int(m_rows.size());
            if (m->rows() <= row)
                m->setRowCount(row + 1);
            const QStringList cells = {
                QString::number(r.positionKey()),
                r.productName().trimmed(),
                r.reverseFlag() ? QStringLiteral("倒") : QString(),
                TradingText::side(r.side()),
                r.priceKind() == 1 ? QString::number(r.limitPrice()) : TradingText::priceKind(r.priceKind()),
                QString::number(r.quantity()),
                TradingText::timeOfDay(r.orderTime()),
                TradingText::source(r.source()),
                TradingText::orderState(r.state()),
            };
            for (int c = 0; c < cells.size(); ++c) {
                m->setText(row, c, cells[c]);
                Qt::Alignment a = Qt::AlignCenter;
                if (c == 1 || c == 8)
                    a = Qt::AlignLeft | Qt::AlignVCenter;
                else if (c == 4)
                    a = Qt::AlignRight | Qt::AlignVCenter;
                m->setAlignment(row, c, a);
                m->setForeground(row, c, dialogSideColour(r.side()));
            }
        }
    }
    m_ordersGrid->setColumnWidths({60, 110, 30, 40, 60, 40, 70, 50, 80});
}

int DeleteOrdersDialog::rowCount() const
{
    return int(m_rows.size());
}

void DeleteOrdersDialog::sendDeletes()
{
    if (!m_ctx->connected()) {
        m_ctx->showBox(QStringLiteral("尚未連線!!"));
        return;
    }
    for (const Row &r : m_rows)
        m_ctx->send(buildDeleteOrder(r.key, uint8_t(r.priceKind), r.name, int8_t(r.side)));
    accept();
}

void DeleteOrdersDialog::deleteOrders(TradingContext *ctx, const Store<OrderRecord> *orders, const QList<int> &keys,
                                 QWidget *parent)
{
    DeleteOrdersDialog dlg(ctx, orders, keys, parent);
    dlg.exec();
}
