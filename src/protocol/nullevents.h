#pragma once

// Event sinks that ignore every call: for tools and tests that drive a dispatcher and react to
// only a few of its events (override those).

#include "protocol/events.h"

class NullTradingEvents : public TradingEvents
{
public:
    void quoteServerListReceived() override {}
    void memberRecordReceived(const MemberRecord &) override {}
    void ordersComplete() override {}
    void openPositionsComplete() override {}
    void closedPositionsComplete() override {}
    void orderPushed() override {}
    void profitSummaryReceived(const ProfitSummary &) override {}
    void orderResult(int32_t, const QString &) override {}
    void resultEndsSession() override {}
    void orderActionSucceeded(uint16_t, bool) override {}
    void topUpsComplete() override {}
    void orderFilled() override {}
    void orderDeleted() override {}
    void tradingStopped() override {}
    void settlementStateChanged(bool) override {}
    void accountDataChanged() override {}
    void settlementHistoryComplete() override {}
    void historyOrdersComplete() override {}
    void historyTradesComplete() override {}
    void operationLogComplete() override {}
    void closeAtCloseFailed(const QString &) override {}
    void closeAtCloseChanged(const QString &, int32_t, const QString &) override {}
    void adviserFilterReceived(const QString &) override {}
    void serverDateTimeReceived(double) override {}
    void tradingReplyReceived() override {}
    void tradingKicked() override {}
    void tradingLoginSucceeded(const QByteArray &) override {}
    void loginRefused(const QString &, const QString &) override {}
    void accountAlreadyLoggedIn() override {}
    void passwordChanged() override {}
    void passwordChangeFailed(const QString &) override {}
    void advisersSaved(const QString &) override {}
    void advisersSaveFailed(const QString &) override {}
};

// The views show no product unless a subclass says otherwise.
class NullQuoteEvents : public QuoteEvents
{
public:
    QString tickListProduct() const override { return {}; }
    QString combinedChartProduct() const override { return {}; }
    QString minuteChartProduct() const override { return {}; }
    void productMasterChanged() override {}
    void productMasterReceived() override {}
    void classParamsReceived() override {}
    void sessionTableReceived() override {}
    void quoteSnapshotComplete() override {}
    void historyTicksComplete(int32_t) override {}
    void minuteDataComplete() override {}
    void kBarsComplete() override {}
    void newsItemReceived(int) override {}
    void newsHistoryComplete() override {}
    void advisersComplete() override {}
    void noticesComplete() override {}
    void quoteKicked() override {}
    void quoteLoginSucceeded() override {}
    void newsCleared() override {}
};
