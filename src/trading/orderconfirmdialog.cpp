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
    m_orderGrid = new CellGrid(this);
    m_orderGrid->setObjectName(QStringLiteral("orderGrid"));
    m_closeAllGrid = new CellGrid(this);
    m_closeAllGrid->setObjectName(QStringLiteral("closeAllGrid"));
    m_okButton = new QPushButton(QStringLiteral("確認下單"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_orderGrid);
    lay->addWidget(m_closeAllGrid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    lay->addLayout(buttons);

    m_single = !order.account.trimmed().isEmpty();
    if (m_single) {
        m_closeAllGrid->hide();
        header(m_orderGrid, {QStringLiteral("會員代碼"), QStringLiteral("商品名稱"), QStringLiteral("多/空"),
                               QStringLiteral("委託價"), QStringLiteral("口數")});
        CellModel *m = m_orderGrid->cells();
        m->setText(1, 0, order.account);
        m->setText(1, 1, order.productName.trimmed());
        m->setText(1, 2, TradingText::side(order.side));
        m->setText(1, 3, order.priceKind == PriceLimit ? QString::number(order.limitPrice)
                                                      : TradingText::priceKind(order.priceKind));
        m->setText(1, 4, QString::number(order.quantity));
        sideRow(m_orderGrid, 1, 2, order.side);
        m->setAlignment(1, 3, Qt::AlignRight | Qt::AlignVCenter);
        m->setAlignment(1, 4, Qt::AlignCenter);
        m_orderGrid->setColumnWidths({90, 110, 50, 70, 50});
    } else {
        m_orderGrid->hide();
        header(m_closeAllGrid, {QStringLiteral("平倉單號"), QStringLiteral("商品名稱"), QStringLiteral("多/空"),
                               QStringLiteral("口數")});
        CellModel *m = m_closeAllGrid->cells();
        m->setRowCount(int(list.size()) + 1);
        for (int i = 0; i < list.size(); ++i) {
            const OrderRequest &r = list[i];
            m->setText(i + 1, 0, QString::number(r.positionKey));
            m->setText(i + 1, 1, r.productName.trimmed());
            m->setText(i + 1, 2, TradingText::side(r.side));
            m->setText(i + 1, 3, QString::number(r.quantity));
            sideRow(m_closeAllGrid, i + 1, 2, r.side);
            m->setAlignment(i + 1, 3, Qt::AlignCenter);
        }
        m_closeAllGrid->setColumnWidths({90, 150, 60, 70});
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
