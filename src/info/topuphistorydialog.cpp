#include "info/topuphistorydialog.h"

#include "info/daterangebar.h"
#include "info/historyfill.h"
#include "info/historygrid.h"
#include "info/infocontext.h"
#include "protocol/messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TopUpHistoryDialog::TopUpHistoryDialog(const InfoContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("儲值記錄查詢"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *outer = new QVBoxLayout(this);
    m_bar = new DateRangeBar(ctx, true, this);
    outer->addWidget(m_bar);
    RechargeGrid = new HistoryGrid(this);
    RechargeGrid->setObjectName(QStringLiteral("RechargeGrid"));
    outer->addWidget(RechargeGrid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("總筆數："), this));
    lTotalCount = new QLabel(QStringLiteral("0"), this);
    lTotalCount->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    bottom->addWidget(lTotalCount);
    bottom->addStretch(1);
    CloseBtn = new QPushButton(QStringLiteral("關閉"), this);
    CloseBtn->setAutoDefault(false);
    bottom->addWidget(CloseBtn);
    outer->addLayout(bottom);
    clearTopUpGrid(*RechargeGrid->cells());
    RechargeGrid->setColumnWidths({100, 230, 180, 201});
    resize(760, 460);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(m_bar, &DateRangeBar::queryAccepted, this, &TopUpHistoryDialog::sendQuery);
}

void TopUpHistoryDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    const QDate d = m_ctx->serverDate();
    m_bar->setDates(d, d);
    RechargeGrid->setSelectedRow(-1);
}

void TopUpHistoryDialog::sendQuery(QDate start, QDate end)
{
    m_store = nullptr;
    clearTopUpGrid(*RechargeGrid->cells(), QueryingText);
    RechargeGrid->setSelectedRow(-1);
    lTotalCount->setText(QStringLiteral("0"));
    m_ctx->toTrading(buildTopUpQuery(dayCountOfDate(start), dayCountOfDate(end)));
    RechargeGrid->setFocus();
}

void TopUpHistoryDialog::showTopUps(const Store<TopUpRecord> *store)
{
    m_store = store;
    QMetaObject::invokeMethod(this, &TopUpHistoryDialog::rebuild, Qt::QueuedConnection);
}

void TopUpHistoryDialog::rebuild()
{
    int n = 0;
    try {
        if (m_store)
            n = fillTopUps(*RechargeGrid->cells(), *m_store);
        else
            clearTopUpGrid(*RechargeGrid->cells(), NoDataText);
    } catch (const std::exception &) {
    }
    lTotalCount->setText(QString::number(n));
}
