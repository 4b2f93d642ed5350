// Routing of the dispatchers' events to the session and the subsystems.
#include "shell/tfrmmain.h"

#include "session/connectionmanager.h"
#include "ui/soundplayer.h"
#include "ui/tmsgform.h"

#include <QTabWidget>

// ---- trading channel ----

void TfrmMain::quoteServerListReceived()
{
    QList<QuoteServerEntry> servers;
    for (int i = 0; i < m_stores.quoteServers.count(); ++i) {
        const QuoteServerRecord r = m_stores.quoteServers.at(i);
        servers.append({r.serverNumber(), r.host().trimmed(), r.port()});
    }
    m_conn->serverListReceived(servers);
}

void TfrmMain::memberRecordReceived(const MemberRecord &member)
{
    m_member = member;
    m_haveMember = true;
    // The member panel and the order-button lock belong to the account summary.
    m_conn->memberStatusReceived(member.status, member.accountState);
}

void TfrmMain::ordersComplete()
{
    sendTrading(QStringLiteral("USEROPENTXDATA"));
}

void TfrmMain::openPositionsComplete()
{
    sendTrading(QStringLiteral("USERCLOSETXDATA"));
}

void TfrmMain::closedPositionsComplete()
{
    sendTrading(QStringLiteral("USERTPROFIT"));
}

void TfrmMain::orderPushed()
{
    sPageControl1->setCurrentIndex(OrdersPage);
    PlaySoundResource(QStringLiteral("Order.wav"));
}

void TfrmMain::profitSummaryReceived(const ProfitSummary &) {}

void TfrmMain::orderResult(int32_t code, const QString &text)
{
    ShowFadeMessage(QStringLiteral("代碼: %1\n說明: %2").arg(code).arg(text), MsgKind::Info);
}

void TfrmMain::resultEndsSession()
{
    m_conn->orderResultConnectionLost();
}

void TfrmMain::orderActionSucceeded(uint16_t, bool playDeleteSound)
{
    sendTrading(QStringLiteral("USERTXDATA"));
    if (playDeleteSound)
        PlaySoundResource(QStringLiteral("Delete.wav"));
}

void TfrmMain::topUpsComplete() {}

void TfrmMain::orderFilled()
{
    sPageControl1->setCurrentIndex(OrdersPage);
    sendTrading(QStringLiteral("USERTXDATA"));
}

void TfrmMain::orderDeleted()
{
    sendTrading(QStringLiteral("USERTXDATA"));
    PlaySoundResource(QStringLiteral("Delete.wav"));
}

void TfrmMain::tradingStopped() {}
void TfrmMain::settlementStateChanged(bool) {}

void TfrmMain::accountDataChanged()
{
    m_conn->accountDataChanged();
}

void TfrmMain::settlementHistoryComplete() {}
void TfrmMain::historyOrdersComplete() {}
void TfrmMain::historyTradesComplete() {}
void TfrmMain::operationLogComplete() {}

void TfrmMain::closeAtCloseFailed(const QString &message)
{
    ShowFadeMessage(message, MsgKind::Info);
}

void TfrmMain::closeAtCloseChanged(const QString &, int32_t, const QString &text)
{
    ShowFadeMessage(text, MsgKind::Info);
}

void TfrmMain::adviserFilterReceived(const QString &)
{
    // The commentary view takes the filter once it exists; the server list comes next.
    m_conn->userAnalyzerReceived();
}

void TfrmMain::serverDateTimeReceived(double dayCount)
{
    m_conn->serverDateTimeReceived(dayCount);
}

void TfrmMain::tradingReplyReceived()
{
    m_conn->tradingReplyReceived();
}

void TfrmMain::tradingKicked()
{
    m_conn->tradingKicked();
}

void TfrmMain::tradingLoginSucceeded(const QByteArray &sessionToken)
{
    m_conn->tradingLoginSucceeded(sessionToken);
}

void TfrmMain::loginRefused(const QString &, const QString &dialogText)
{
    m_conn->tradingLoginRefused(dialogText);
}

void TfrmMain::accountAlreadyLoggedIn()
{
    m_conn->accountExists();
}

void TfrmMain::passwordChanged()
{
    m_conn->passwordChanged();
}

void TfrmMain::passwordChangeFailed(const QString &) {}
void TfrmMain::advisersSaved(const QString &) {}
void TfrmMain::advisersSaveFailed(const QString &) {}

// ---- quote channel ----

QString TfrmMain::tickListProduct() const { return {}; }
QString TfrmMain::combinedChartProduct() const { return {}; }
QString TfrmMain::minuteChartProduct() const { return {}; }

void TfrmMain::productMasterChanged()
{
    m_conn->productMasterChanged();
}

void TfrmMain::productMasterReceived() {}
void TfrmMain::classParamsReceived() {}
void TfrmMain::sessionTableReceived() {}
void TfrmMain::quoteSnapshotComplete() {}
void TfrmMain::historyTicksComplete(int32_t) {}
void TfrmMain::minuteDataComplete() {}
void TfrmMain::kBarsComplete() {}
void TfrmMain::newsItemReceived(int) {}
void TfrmMain::newsHistoryComplete() {}
void TfrmMain::advisersComplete() {}
void TfrmMain::noticesComplete() {}

void TfrmMain::quoteKicked()
{
    m_conn->quoteKicked();
}

void TfrmMain::quoteLoginSucceeded()
{
    m_conn->quoteLoginSucceeded();
}

void TfrmMain::newsCleared() {}
