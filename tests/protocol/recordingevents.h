#pragma once

// Recording fakes of the dispatcher events: each call appends one line to calls.

#include "protocol/events.h"
#include "protocol/recordstore.h"

#include <QStringList>

#include <stdexcept>

class RecordingTradingEvents : public TradingEvents
{
public:
    QStringList calls;
    QString throwOn; // a call of this name throws after being recorded

    void quoteServerListReceived() override { rec("quoteServerListReceived"); }
    void memberRecordReceived(const MemberRecord &m) override { rec("memberRecordReceived " + m.name); }
    void ordersComplete() override { rec("ordersComplete"); }
    void openPositionsComplete() override { rec("openPositionsComplete"); }
    void closedPositionsComplete() override { rec("closedPositionsComplete"); }
    void orderPushed() override { rec("orderPushed"); }
    void profitSummaryReceived(const ProfitSummary &p) override
    {
        rec(QStringLiteral("profitSummaryReceived %1").arg(p.todayDeduction));
    }
    void orderResult(int32_t code, const QString &text) override { rec(QStringLiteral("orderResult %1 %2").arg(code).arg(text)); }
    void resultEndsSession() override { rec("resultEndsSession"); }
    void orderActionSucceeded(uint16_t code, bool sound) override
    {
        rec(QStringLiteral("orderActionSucceeded %1 %2").arg(code).arg(sound ? "true" : "false"));
    }
    void topUpsComplete() override { rec("topUpsComplete"); }
    void orderFilled() override { rec("orderFilled"); }
    void orderDeleted() override { rec("orderDeleted"); }
    void tradingStopped() override { rec("tradingStopped"); }
    void settlementStateChanged(bool running) override { rec(QStringLiteral("settlementStateChanged %1").arg(running ? "true" : "false")); }
    void accountDataChanged() override { rec("accountDataChanged"); }
    void settlementHistoryComplete() override { rec("settlementHistoryComplete"); }
    void historyOrdersComplete() override { rec("historyOrdersComplete"); }
    void historyTradesComplete() override { rec("historyTradesComplete"); }
    void operationLogComplete() override { rec("operationLogComplete"); }
    void closeAtCloseFailed(const QString &m) override { rec("closeAtCloseFailed " + m); }
    void closeAtCloseChanged(const QString &cls, int32_t code, const QString &text) override
    {
        rec(QStringLiteral("closeAtCloseChanged %1 %2 %3").arg(cls).arg(code).arg(text));
    }
    void adviserFilterReceived(const QString &a) override { rec("adviserFilterReceived " + a); }
    void serverDateTimeReceived(double d) override { rec(QStringLiteral("serverDateTimeReceived %1").arg(d)); }
    void tradingReplyReceived() override { rec("tradingReplyReceived"); }
    void tradingKicked() override { rec("tradingKicked"); }
    void tradingLoginSucceeded(const QByteArray &token) override { rec("tradingLoginSucceeded " + QString::fromLatin1(token)); }
    void loginRefused(const QString &word, const QString &text) override { rec("loginRefused " + word + " " + text); }
    void accountAlreadyLoggedIn() override { rec("accountAlreadyLoggedIn"); }
    void passwordChanged() override { rec("passwordChanged"); }
    void passwordChangeFailed(const QString &t) override { rec("passwordChangeFailed " + t); }
    void advisersSaved(const QString &t) override { rec("advisersSaved " + t); }
    void advisersSaveFailed(const QString &t) override { rec("advisersSaveFailed " + t); }

private:
    void rec(const QString &line)
    {
        calls.append(line);
        if (!throwOn.isEmpty() && line.startsWith(throwOn))
            throw std::runtime_error("event failed");
    }
};

class RecordingQuoteEvents : public QuoteEvents
{
public:
    explicit RecordingQuoteEvents(ProtocolStores *stores = nullptr) : m_stores(stores) {}
    QStringList calls;
    QString tickList, combinedChart, minuteChart;

    QString tickListProduct() const override { return tickList; }
    QString combinedChartProduct() const override { return combinedChart; }
    QString minuteChartProduct() const override { return minuteChart; }

    void productMasterChanged() override { rec("productMasterChanged"); }
    void productMasterReceived() override { rec("productMasterReceived"); }
    void classParamsReceived() override { rec("classParamsReceived"); }
    void sessionTableReceived() override { rec("sessionTableReceived"); }
    void quoteSnapshotComplete() override { rec("quoteSnapshotComplete"); }
    void historyTicksComplete(int32_t ref) override { rec(QStringLiteral("historyTicksComplete %1").arg(ref)); }
    // The queue sizes at the call show whether the dispatcher emptied them before or after.
    void minuteDataComplete() override
    {
        rec(QStringLiteral("minuteDataComplete queue=%1").arg(m_stores ? m_stores->tickDetailQueue.size() : -1));
    }
    void kBarsComplete() override
    {
        rec(QStringLiteral("kBarsComplete queue=%1").arg(m_stores ? m_stores->kLineTickQueue.size() : -1));
    }
    void newsItemReceived(int index) override { rec(QStringLiteral("newsItemReceived %1").arg(index)); }
    void newsHistoryComplete() override { rec("newsHistoryComplete"); }
    void advisersComplete() override { rec("advisersComplete"); }
    void noticesComplete() override { rec("noticesComplete"); }
    void quoteKicked() override { rec("quoteKicked"); }
    void quoteLoginSucceeded() override { rec("quoteLoginSucceeded"); }
    void newsCleared() override { rec("newsCleared"); }

private:
    void rec(const QString &line) { calls.append(line); }
    ProtocolStores *m_stores;
};
