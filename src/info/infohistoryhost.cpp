#include "info/infohistoryhost.h"

#include "info/tickhistorydialog.h"
#include "info/settlementdetailsdialog.h"
#include "info/settlementhistorydialog.h"
#include "info/topuphistorydialog.h"
#include "info/operationlogdialog.h"
#include "protocol/messages.h"
#include "protocol/recordstore.h"
#include "protocol/recordtexts.h"

#include <QVBoxLayout>

InfoHistoryHost::InfoHistoryHost(const InfoContext &ctx, QWidget *window, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_window(window)
{
}

InfoHistoryHost::~InfoHistoryHost()
{
    // Dialogs read the host's context; none may outlive it. One at a time: deleting a dialog may
    // delete another that it parents.
    delete m_details.data();
    delete m_settlement.data();
    delete m_ticks.data();
    delete m_topUps.data();
    delete m_log.data();
    delete m_embeddedPanel.data();
    delete m_embedded.data();
}

void InfoHistoryHost::openSettlementHistory()
{
    if (m_settlement) {
        m_settlement->raise();
        return;
    }
    m_settlement = new SettlementHistoryDialog(&m_ctx, m_window);
    m_settlement->setAttribute(Qt::WA_DeleteOnClose);
    SettlementHistoryDialog *view = m_settlement;
    connect(view, &SettlementHistoryDialog::detailsRequested, this,
            [this, view](const QByteArray &record) { openDetails(record, view); });
    m_settlement->open();
}

SettlementHistoryDialog *InfoHistoryHost::createEmbeddedSettlementView(QWidget *tab)
{
    if (m_embedded)
        return m_embedded;
    // The dialog itself is never shown; it only owns the panel's state.
    m_embedded = new SettlementHistoryDialog(&m_ctx, tab);
    m_embedded->setWindowFlags(Qt::Widget);
    m_embedded->hide();
    QWidget *panel = m_embedded->takeContentPanel();
    m_embeddedPanel = panel;
    panel->setParent(tab);
    auto *lay = qobject_cast<QVBoxLayout *>(tab->layout());
    if (!lay) {
        delete tab->layout();
        lay = new QVBoxLayout(tab);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    lay->addWidget(panel);
    panel->show();
    m_embedded->clearSettlements();
    connect(m_embedded, &SettlementHistoryDialog::detailsRequested, this,
            [this](const QByteArray &record) { openDetails(record, m_window); });
    return m_embedded;
}

void InfoHistoryHost::clearSettlementViews()
{
    if (m_embedded)
        m_embedded->clearSettlements();
    if (m_settlement)
        m_settlement->clearSettlements();
}

void InfoHistoryHost::openDetails(const QByteArray &bytes, QWidget *opener)
{
    if (bytes.size() < SettlementRecord::Size)
        return;
    const SettlementRecord r(bytes.constData());
    m_ctx.toTrading(buildSettlementDetailQuery(r.date()));
    if (!m_details) {
        // A child of the window it was opened from, so that a modal settlement dialog does not block it.
        m_details = new SettlementDetailsDialog(opener);
        m_details->setAttribute(Qt::WA_DeleteOnClose);
        m_details->setReplyTimeout(m_ctx.queryTimeoutMs);
    }
    m_details->beginRequest();
    m_details->setWindowTitle(QStringLiteral("歷史交易明細 - 結算日期: ") + RecordText::date(r.date()));
    m_details->setDaySummary(r.yesterdayBalance(), r.todayProfit(), r.holdDeduction(), r.balance());
    m_details->setProductMaster(m_ctx.stores ? &m_ctx.stores->productMaster : nullptr);
    // Not modal: a lost reply must not hold the other windows.
    m_details->show();
    m_details->raise();
    m_details->activateWindow();
}

void InfoHistoryHost::openTickHistory()
{
    if (m_ticks) {
        m_ticks->show();
        m_ticks->raise();
        m_ticks->activateWindow();
        return;
    }
    m_ticks = new TickHistoryDialog(&m_ctx, m_window);
    m_ticks->setAttribute(Qt::WA_DeleteOnClose);
    m_ticks->show();
}

void InfoHistoryHost::openTopUps()
{
    if (m_topUps)
        return;
    m_topUps = new TopUpHistoryDialog(&m_ctx, m_window);
    m_topUps->setAttribute(Qt::WA_DeleteOnClose);
    m_topUps->open();
}

void InfoHistoryHost::openOperationLog()
{
    if (m_log)
        return;
    m_log = new OperationLogDialog(&m_ctx, m_window);
    m_log->setAttribute(Qt::WA_DeleteOnClose);
    m_log->open();
}

void InfoHistoryHost::settlementHistoryComplete()
{
    if (!m_ctx.stores)
        return;
    if (m_settlement)
        m_settlement->showSettlements(&m_ctx.stores->settlements);
    if (m_embedded)
        m_embedded->showSettlements(&m_ctx.stores->settlements);
}

void InfoHistoryHost::historyOrdersComplete()
{
    if (m_details && m_ctx.stores)
        m_details->showHistoryOrders(&m_ctx.stores->historyOrders);
}

void InfoHistoryHost::historyTradesComplete()
{
    if (m_details && m_ctx.stores)
        m_details->showHistoryPositions(&m_ctx.stores->historyTrades);
}

void InfoHistoryHost::topUpsComplete()
{
    if (m_topUps && m_ctx.stores)
        m_topUps->showTopUps(&m_ctx.stores->topUps);
}

void InfoHistoryHost::operationLogComplete()
{
    if (m_log && m_ctx.stores)
        m_log->showOperationLog(&m_ctx.stores->operationLog);
}

void InfoHistoryHost::historyTicksComplete(qint32 referencePrice)
{
    if (m_ticks && m_ctx.stores)
        m_ticks->showTicks(&m_ctx.stores->historyTicks, referencePrice);
}
