#include "info/settlementhistorydialog.h"

#include "info/daterangebar.h"
#include "info/historyfill.h"
#include "info/historygrid.h"
#include "info/historyquery.h"
#include "info/infocontext.h"
#include "info/querytimeout.h"
#include "protocol/messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SettlementHistoryDialog::SettlementHistoryDialog(const InfoContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("歷史損益查詢"));
    resize(900, 460);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    auto *lay = new QVBoxLayout(m_content);
    lay->setContentsMargins(0, 0, 0, 0);
    m_bar = new DateRangeBar(ctx, false, m_content);
    m_settlementGrid = new HistoryGrid(m_content);
    m_settlementGrid->setObjectName(QStringLiteral("settlementGrid"));
    m_settlementGrid->setFooterRows(1); // the totals row
    lay->addWidget(m_bar);
    lay->addWidget(m_settlementGrid, 1);
    outer->addWidget(m_content, 1);

    m_bottomBar = new QWidget(this);
    auto *bottom = new QHBoxLayout(m_bottomBar);
    bottom->addWidget(new QLabel(QStringLiteral("總筆數："), m_bottomBar));
    m_totalCountLabel = new QLabel(QStringLiteral("0"), m_bottomBar);
    m_totalCountLabel->setObjectName(QStringLiteral("totalCountLabel"));
    m_totalCountLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    bottom->addWidget(m_totalCountLabel);
    bottom->addStretch(1);
    m_closeButton = new QPushButton(QStringLiteral("關閉"), m_bottomBar);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    bottom->addWidget(m_closeButton);
    outer->addWidget(m_bottomBar);

    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_bar, &DateRangeBar::queryAccepted, this, &SettlementHistoryDialog::sendQuery);
    m_timeout = new QueryTimeout(ctx->queryTimeoutMs, this);
    connect(m_timeout, &QueryTimeout::timedOut, this, &SettlementHistoryDialog::showTimedOut);
    connect(m_settlementGrid, &CellGrid::buttonClicked, this, [this](int row, int) {
        const SettlementRecord r = recordOfRow(row);
        if (r.isNull())
            return;
        m_settlementGrid->setSelectedRow(row);
        emit detailsRequested(r.toByteArray());
    });
    clearSettlements();
    m_settlementGrid->setColumnWidths({64, 92, 84, 84, 96, 84, 84, 84, 88, 76});
    m_settlementGrid->setUniformRowHeight(26);
}

void SettlementHistoryDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_bar->setMarketToday();
    m_settlementGrid->setSelectedRow(-1);
}

void SettlementHistoryDialog::clearSettlements()
{
    m_timeout->cancel();
    m_store = nullptr;
    clearSettlementGrid(*m_settlementGrid->cells());
    m_settlementGrid->contentReplaced();
    m_settlementGrid->setSelectedRow(-1);
    m_totalCountLabel->setText(QStringLiteral("0"));
}

void SettlementHistoryDialog::showSettlements(const Store<SettlementRecord> *store)
{
    if (!m_timeout->accept())
        return; // the query already said it timed out; a late reply would only confuse
    m_store = store;
    int n = 0;
    try {
        if (store)
            n = fillSettlementGrid(*m_settlementGrid->cells(), *store);
        else
            clearSettlementGrid(*m_settlementGrid->cells(), NoDataText);
    } catch (const std::exception &) {
        // A broken record leaves the grid as far as it got.
    }
    m_settlementGrid->contentReplaced();
    m_totalCountLabel->setText(QString::number(n));
}

SettlementRecord SettlementHistoryDialog::recordOfRow(int row) const
{
    // Sorting moves the rows; the grid knows where each record was written.
    const int written = m_settlementGrid->sourceRow(row);
    if (!m_store || written < 1 || written > m_store->count())
        return {};
    return m_store->at(written - 1);
}

QWidget *SettlementHistoryDialog::takeContentPanel()
{
    m_bottomBar->hide();
    layout()->removeWidget(m_content);
    return m_content;
}

void SettlementHistoryDialog::sendQuery(QDate start, QDate end)
{
    m_store = nullptr;
    clearSettlementGrid(*m_settlementGrid->cells(), QueryingText);
    m_settlementGrid->contentReplaced();
    m_settlementGrid->setSelectedRow(-1);
    m_ctx->toTrading(buildSettlementQuery(dayCountOfDate(start), dayCountOfDate(end)));
    m_timeout->start();
    m_settlementGrid->setFocus();
}

QString SettlementHistoryDialog::totalCountText() const
{
    return m_totalCountLabel->text();
}

void SettlementHistoryDialog::showTimedOut()
{
    m_store = nullptr;
    clearSettlementGrid(*m_settlementGrid->cells(), TimedOutText);
    m_settlementGrid->setSelectedRow(-1);
    m_totalCountLabel->setText(QStringLiteral("0"));
}
