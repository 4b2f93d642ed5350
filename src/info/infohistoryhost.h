#pragma once

// The history queries of the main window: settlement history with its trade details, ticks,
// top-ups and the operation log. The main window creates one host, opens the dialogs from its
// menu and forwards the dispatchers' completion events; the host hands each complete store to
// the dialog that is open (a reply for a closed dialog stays in its store).
//
// Wiring in the main window:
//   menu HTxDetailItem  -> openSettlementHistory()      TradingEvents::settlementHistoryComplete -> same name
//   menu HSTKDetailItem -> openTickHistory()            TradingEvents::historyOrdersComplete     -> same name
//   menu ReChargeItem   -> openTopUps()                 TradingEvents::historyTradesComplete     -> same name
//   menu UserLogItem    -> openOperationLog()           TradingEvents::topUpsComplete            -> same name
//   SETTLEMENTTab       -> createEmbeddedSettlementView TradingEvents::operationLogComplete      -> same name
//   resetTradingViews   -> clearSettlementViews()       QuoteEvents::historyTicksComplete(ref)   -> same name

#include "info/infocontext.h"

#include <QObject>
#include <QPointer>

class TickHistoryDialog;
class SettlementDetailsDialog;
class SettlementHistoryDialog;
class TopUpHistoryDialog;
class OperationLogDialog;
class QWidget;

class InfoHistoryHost : public QObject
{
    Q_OBJECT
public:
    // ctx.stores must stay alive as long as the host; window is the dialogs' parent.
    InfoHistoryHost(const InfoContext &ctx, QWidget *window, QObject *parent = nullptr);
    ~InfoHistoryHost() override;

    InfoContext &context() { return m_ctx; }

    // Menu items. The settlement, top-up and log dialogs are modal; the tick window is not and
    // is brought forward when it is open already.
    void openSettlementHistory();
    void openTickHistory();
    void openTopUps();
    void openOperationLog();

    // A second settlement view whose content fills the given tab (query bar and grid only).
    SettlementHistoryDialog *createEmbeddedSettlementView(QWidget *tab);
    // Empties both settlement views (trading views reset).
    void clearSettlementViews();

    // Completion events of the dispatchers.
    void settlementHistoryComplete();
    void historyOrdersComplete();
    void historyTradesComplete();
    void topUpsComplete();
    void operationLogComplete();
    void historyTicksComplete(qint32 referencePrice);

    // Open dialogs (null when closed).
    SettlementHistoryDialog *settlementDialog() const { return m_settlement; }
    SettlementHistoryDialog *embeddedSettlementView() const { return m_embedded; }
    SettlementDetailsDialog *detailsDialog() const { return m_details; }
    TickHistoryDialog *tickDialog() const { return m_ticks; }
    TopUpHistoryDialog *topUpDialog() const { return m_topUps; }
    OperationLogDialog *logDialog() const { return m_log; }

private:
    void openDetails(const QByteArray &settlementRecord, QWidget *opener);

    InfoContext m_ctx;
    QPointer<QWidget> m_window;
    QPointer<SettlementHistoryDialog> m_settlement;
    QPointer<SettlementHistoryDialog> m_embedded;
    QPointer<QWidget> m_embeddedPanel;
    QPointer<SettlementDetailsDialog> m_details;
    QPointer<TickHistoryDialog> m_ticks;
    QPointer<TopUpHistoryDialog> m_topUps;
    QPointer<OperationLogDialog> m_log;
};
