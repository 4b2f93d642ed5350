#pragma once

// What the dispatchers tell the rest of the client. A dispatcher first decodes a packet into
// its store (ProtocolStores), then calls exactly one method of these interfaces per reaction.
// The implementation (the main window) does the follow-up work: refilling views, sounds and the
// text commands that chain the next request.

#include "messages.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TradingEvents
{
public:
    virtual ~TradingEvents() = default;
    // A paged reply broke its page order or its cap and was dropped (its store emptied); text
    // is the log line. Ask again once.
    virtual void pagedReplyDropped(uint16_t code, const QString &text)
    {
        (void)code;
        (void)text;
    }

    // 1004: the quote server list store was filled; start the quote connection.
    virtual void quoteServerListReceived() = 0;
    // 1006: the member record.
    virtual void memberRecordReceived(const MemberRecord &member) = 0;
    // 1010 complete: refill the order views, tab caption, re-arm, pending success sound, then "USEROPENTXDATA".
    virtual void ordersComplete() = 0;
    // 1014 complete: open-position worker mode 2, refill, tab caption, re-arm, then "USERCLOSETXDATA".
    virtual void openPositionsComplete() = 0;
    // 1008 complete: refill, closed-profit total, re-arm, close-all buttons, then "USERTPROFIT".
    virtual void closedPositionsComplete() = 0;
    // 1009: the order was inserted at the front of the order store.
    virtual void orderPushed() = 0;
    // 1066
    virtual void profitSummaryReceived(const ProfitSummary &profit) = 0;
    // 1102, or 1111/1117/1119 without success, with a code other than 0: the result pop-up.
    virtual void orderResult(int32_t code, const QString &text) = 0;
    // A result code of 0: both sockets closed and "網路連線中斷，請重新連線!".
    virtual void resultEndsSession() = 0;
    // 1111/1117/1119 with code 1: "USERTXDATA"; "Delete.wav" when playDeleteSound (1111, 1119).
    virtual void orderActionSucceeded(uint16_t messageCode, bool playDeleteSound) = 0;
    // 1189 complete: the top-up dialog is filled.
    virtual void topUpsComplete() = 0;
    // 2001 event 11: first page, "USERTXDATA", success sound pending.
    virtual void orderFilled() = 0;
    // 2001 event 12: "USERTXDATA", "Delete.wav".
    virtual void orderDeleted() = 0;
    // 2001 event 14: both trading-stop flags set.
    virtual void tradingStopped() = 0;
    // 2002
    virtual void settlementStateChanged(bool running) = 0;
    // 2003: session reset, then "USERDATA" and "USERTXDATA".
    virtual void accountDataChanged() = 0;
    // 2201 / 2202 / 2203 / 2211 complete.
    virtual void settlementHistoryComplete() = 0;
    virtual void historyOrdersComplete() = 0;
    virtual void historyTradesComplete() = 0;
    virtual void operationLogComplete() = 0;
    // 5009 with a negative code: the pop-up text "錯誤碼: %d, 說明: %s" already formatted.
    virtual void closeAtCloseFailed(const QString &message) = 0;
    // 5009 otherwise: the class parameter store already holds the flag (codes 0 and 1); write the
    // code into the board rows of the class and show the text.
    virtual void closeAtCloseChanged(const QString &classCode, int32_t code, const QString &text) = 0;
    // 6103: the adviser list (trimmed, at most 250 bytes) as the commentary filter, then "STKSERVERLIST".
    virtual void adviserFilterReceived(const QString &advisers) = 0;
    // 9000: the server date-time as a day count.
    virtual void serverDateTimeReceived(double dayCount) = 0;

    // 9001: called first for every reply word (stops the trading login time-out).
    virtual void tradingReplyReceived() = 0;
    // "KICK": quote socket closed, then trading socket closed.
    virtual void tradingKicked() = 0;
    // "LOGIN_SUCCESS" with the session token (raw bytes of the argument).
    virtual void tradingLoginSucceeded(const QByteArray &sessionToken) = 0;
    // "ACCOUNT_ERROR", "ACC_NON_USE", "ACC_NON_STAR", "ACC_ENDDATE", "MAX_LOGINED": the login dialog
    // (if open) enables its buttons and shows dialogText.
    virtual void loginRefused(const QString &word, const QString &dialogText) = 0;
    // "ACCOUNT_EXIST": buttons enabled, trading socket closed, "連線中斷，請重新登入!!".
    virtual void accountAlreadyLoggedIn() = 0;
    // "CHGPWD_SUCCESS": dialog closed, trading socket closed, "密碼變更成功，請使用新密碼登入".
    virtual void passwordChanged() = 0;
    // "CHGPWD_ERR": the change-password dialog shows text.
    virtual void passwordChangeFailed(const QString &text) = 0;
    // "ANSER_SUCCESS": the list sent with 6103 becomes the filter; the adviser dialog shows text.
    virtual void advisersSaved(const QString &text) = 0;
    // "ANSER_ERR": the adviser dialog shows text.
    virtual void advisersSaveFailed(const QString &text) = 0;
};

class QuoteEvents
{
public:
    virtual ~QuoteEvents() = default;
    // A paged reply broke its page order or its cap and was dropped (its store emptied); text
    // is the log line. Ask again once.
    virtual void pagedReplyDropped(uint16_t code, const QString &text)
    {
        (void)code;
        (void)text;
    }

    // Products the views show now (identifiers; compared trimmed). Empty when none.
    virtual QString tickListProduct() const = 0;      // 6001 -> tick-detail queue
    virtual QString combinedChartProduct() const = 0; // 6001 -> K-line tick queue; 6009 filter
    virtual QString minuteChartProduct() const = 0;   // 6007 filter

    // 5001, before the store is replaced: the product list changed under a running session; set
    // the automatic re-login flag and close the trading channel.
    virtual void productMasterChanged() = 0;
    // 5001 after replacement: hand the store to the open-position view, resize the statistics.
    virtual void productMasterReceived() = 0;
    // 5006, only when the store could be cleared: info bar, order bar, views get the store.
    virtual void classParamsReceived() = 0;
    // 5021
    virtual void sessionTableReceived() = 0;
    // 6002 complete: chart product list, quote board rebuilt, first product selected.
    virtual void quoteSnapshotComplete() = 0;
    // 6004 complete: the history tick dialog (if open) gets the reference price and the store.
    virtual void historyTicksComplete(int32_t referencePrice) = 0;
    // 6007 complete (the tick-detail queue is emptied right after this call returns).
    virtual void minuteDataComplete() = 0;
    // 6009 complete (the K-line tick queue was emptied before this call).
    virtual void kBarsComplete() = 0;
    // 6099: the item was appended to the news store at index.
    virtual void newsItemReceived(int index) = 0;
    // 6100 complete: commentary cleared and refilled from the news store.
    virtual void newsHistoryComplete() = 0;
    // 6102 complete.
    virtual void advisersComplete() = 0;
    // 6200 complete: notice dialog and marquee.
    virtual void noticesComplete() = 0;

    // 9001 "KICK": the quote socket is closed.
    virtual void quoteKicked() = 0;
    // 9001 "LOGIN_SUCCESS": the initial download chain.
    virtual void quoteLoginSucceeded() = 0;
    // 9001 "CLEARNEWS": the news store was cleared; clear the commentary.
    virtual void newsCleared() = 0;
};
