#pragma once

// What the commentary, notice and account views read from the main window, and how they send.
// The host owns one; the dialogs keep a pointer to it while they are open.

#include "protocol/messages.h"
#include "protocol/recordstore.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct InfoNewsContext
{
    // Stores of the main window (not owned).
    const Store<NewsRecord> *news = nullptr;
    const Store<AdviserRecord> *advisers = nullptr;
    const Store<NoticeRecord> *notices = nullptr;
    const Store<ProductMasterRecord> *productMaster = nullptr;
    const Store<ClassParamRecord> *classParams = nullptr;

    // Account data (message 1006); memberReceived stays false until the first one.
    MemberRecord member;
    bool memberReceived = false;

    // The chosen advisers ("A,B,"), and the list sent with 6103 that waits for its answer.
    QString selectedAdvisers;
    QString pendingAdvisers;
    bool pendingSent = false;

    // Session. The password is only compared and put into the 1011 request, never shown or logged.
    std::function<bool()> tradingConnected;
    std::function<QString()> account;
    std::function<QString()> password;
    std::function<QByteArray()> sessionToken;
    // Write a whole packet on the trading channel; false when it could not be sent.
    std::function<bool(const QByteArray &)> sendTrading;
    // Send a text command (9001) on the quote channel; false when it could not be sent.
    std::function<bool(const QString &)> sendQuoteCommand;

    // The session's "first notice list after a login" flag, when the session keeps one.
    std::function<bool()> firstNoticesPending;
    std::function<void()> clearFirstNotices;

    bool isTradingConnected() const { return tradingConnected && tradingConnected(); }
};
