#include "info/topuphistorydialog.h"

#include "info/daterangebar.h"
#include "info/historyfill.h"
#include "info/historygrid.h"
#include "info/infocontext.h"
#include "info/querytimeout.h"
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
    m_topUpGrid = new HistoryGrid(this);
    m_topUpGrid->setObjectName(QStringLiteral("topUpGrid"));
    outer->addWidget(m_topUpGrid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("總筆數："), this));
    m_totalCountLabel = new QLabel(QStringLiteral("0"), this);
    m_totalCountLabel->setObjectName(QStringLiteral("totalCountLabel"));
    m_totalCountLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    bottom->addWidget(m_totalCountLabel);
    bottom->addStretch(1);
    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    bottom->addWidget(m_closeButton);
    outer->addLayout(bottom);
    clearTopUpGrid(*m_topUpGrid->cells());
    m_topUpGrid->setColumnWidths({100, 230, 180, 201});
    resize(760, 460);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_bar, &DateRangeBar::queryAccepted, this, &TopUpHistoryDialog::sendQuery);
    m_timeout = new QueryTimeout(ctx->queryTimeoutMs, this);
    connect(m_timeout, &QueryTimeout::timedOut, this, &TopUpHistoryDialog::showTimedOut);
}

void TopUpHistoryDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_bar->setMarketToday();
    m_topUpGrid->setSelectedRow(-1);
}

void TopUpHistoryDialog::sendQuery(QDate start, QDate end)
{
    m_store = nullptr;
    clearTopUpGrid(*m_topUpGrid->cells(), QueryingText);
    m_topUpGrid->setSelectedRow(-1);
    m_totalCountLabel->setText(QStringLiteral("0"));
    m_ctx->toTrading(buildTopUpQuery(dayCountOfDate(start), dayCountOfDate(end)));
    m_timeout->start();
    m_topUpGrid->setFocus();
}

void TopUpHistoryDialog::showTopUps(const Store<TopUpRecord> *store)
{
    if (!m_timeout->accept())
        return;
    m_store = store;
    QMetaObject::invokeMethod(this, &TopUpHistoryDialog::rebuild, Qt::QueuedConnection);
}

void TopUpHistoryDialog::rebuild()
{
    int n = 0;
    try {
        if (m_store)
            n = fillTopUps(*m_topUpGrid->cells(), *m_store);
        else
            clearTopUpGrid(*m_topUpGrid->cells(), NoDataText);
    } catch (const std::exception &) {
    }
    m_topUpGrid->contentReplaced();
    m_totalCountLabel->setText(QString::number(n));
}

void TopUpHistoryDialog::showTimedOut()
{
    m_store = nullptr;
    clearTopUpGrid(*m_topUpGrid->cells(), TimedOutText);
    m_topUpGrid->setSelectedRow(-1);
    m_totalCountLabel->setText(QStringLiteral("0"));
}
