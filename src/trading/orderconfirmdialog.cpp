#include "trading/orderconfirmdialog.h"

#include "trading/tradingcontext.h"
#include "trading/tradingtexts.h"
#include "ui/cellgrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QColor dialogSideColour(int side)
{
    if (side == 1)
        return QColor(255, 0, 0);
    if (side == -1)
        return QColor(0, 255, 0);
    return QColor(0, 0, 0);
}

namespace {

void header(CellGrid *g, const QStringList &titles)
{
    resetGridModel(g->cells(), 2, titles);
}

void sideRow(CellGrid *g, int row, int sideCol, int side)
{
    CellModel *m = g->cells();
    const QColor col = dialogSideColour(side);
    for (int c = 0; c < m->columns(); ++c)
        m->setForeground(row, c, col);
    m->setAlignment(row, sideCol, side == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

OrderConfirmDialog::OrderConfirmDialog(const OrderRequest &order, const QList<OrderRequest> &list, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("OrderConfirmDialog"));
    setWindowTitle(QStringLiteral("下單確認"));
    setFixedSize(410, 232);
    OrderInfoGrid = new CellGrid(this);
    OrderInfoGrid->setObjectName(QStringLiteral("OrderInfoGrid"));
    AllptradeGrid = new CellGrid(this);
    AllptradeGrid->setObjectName(QStringLiteral("AllptradeGrid"));
    OkBtn = new QPushButton(QStringLiteral("確認下單"), this);
    CancelBtn = new QPushButton(QStringLiteral("取消"), this);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(OrderInfoGrid);
    lay->addWidget(AllptradeGrid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    lay->addLayout(buttons);

    m_single = !order.account.trimmed().isEmpty();
    if (m_single) {
        AllptradeGrid->hide();
        header(OrderInfoGrid, {QStringLiteral("會員代碼"), QStringLiteral("商品名稱"), QStringLiteral("多/空"),
                               QStringLiteral("委託價"), QStringLiteral("口數")});
        CellModel *m = OrderInfoGrid->cells();
        m->setText(1, 0, order.account);
        m->setText(1, 1, order.productName.trimmed());
        m->setText(1, 2, TradingText::side(order.side));
        m->setText(1, 3, order.priceKind == PriceLimit ? QString::number(order.limitPrice)
                                                      : TradingText::priceKind(order.priceKind));
        m->setText(1, 4, QString::number(order.quantity));
        sideRow(OrderInfoGrid, 1, 2, order.side);
        m->setAlignment(1, 3, Qt::AlignRight | Qt::AlignVCenter);
        m->setAlignment(1, 4, Qt::AlignCenter);
        OrderInfoGrid->setColumnWidths({90, 110, 50, 70, 50});
    } else {
        OrderInfoGrid->hide();
        header(AllptradeGrid, {QStringLiteral("平倉單號"), QStringLiteral("商品名稱"), QStringLiteral("多/空"),
                               QStringLiteral("口數")});
        CellModel *m = AllptradeGrid->cells();
        m->setRowCount(int(list.size()) + 1);
        for (int i = 0; i < list.size(); ++i) {
            const OrderRequest &r = list[i];
            m->setText(i + 1, 0, QString::number(r.positionKey));
            m->setText(i + 1, 1, r.productName.trimmed());
            m->setText(i + 1, 2, TradingText::side(r.side));
            m->setText(i + 1, 3, QString::number(r.quantity));
            sideRow(AllptradeGrid, i + 1, 2, r.side);
            m->setAlignment(i + 1, 3, Qt::AlignCenter);
        }
        AllptradeGrid->setColumnWidths({90, 150, 60, 70});
    }
}

bool OrderConfirmDialog::confirmOrder(const OrderRequest &order, QWidget *parent)
{
    OrderConfirmDialog dlg(order, {}, parent);
    return dlg.exec() == QDialog::Accepted;
}

bool OrderConfirmDialog::confirmCloseAll(const QList<OrderRequest> &list, QWidget *parent)
{
    if (list.isEmpty())
        return false;
    OrderConfirmDialog dlg(OrderRequest(), list, parent);
    return dlg.exec() == QDialog::Accepted;
}
