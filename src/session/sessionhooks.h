#pragma once

#include <QString>
#include <QStringList>

// What the connection manager asks of the rest of the client while a session starts and ends.
// The main window implements it by calling the views, stores and workers it owns; tests record
// the calls.
class SessionHooks
{
public:
    virtual ~SessionHooks() = default;

    // Order, open- and closed-position stores emptied; the lists, tab captions, account figures
    // and the board's profit columns cleared (trading connected, and message 2003).
    virtual void resetSession() = 0;
    // Selected product cleared, quote board emptied to its header row, book and tick list
    // cleared, product filters of the lists emptied.
    virtual void clearMarketViews() = 0;
    virtual void clearMinuteChart() = 0;
    // Computed balance and realised total set to 0, profit summary zeroed.
    virtual void zeroAccountFigures() = 0;
    // After the trading login went out: trading-stop flags cleared, open/closed totals "0",
    // order entry re-armed, main page switched to the minute chart.
    virtual void tradingLoginSent() = 0;
    // "LOGIN_SUCCESS" on the trading channel: main or compact window shown, member menu items
    // enabled, login item disabled and logout enabled, connection indicator running.
    virtual void tradingLoggedIn() = 0;
    // Trading channel closed: indicator stopped, login item enabled, logout and member items
    // disabled.
    virtual void tradingLoggedOut() = 0;

    virtual void startOpenPositionWorker() = 0;
    virtual void stopOpenPositionWorker() = 0;
    virtual void startTickWorkers() = 0;
    virtual void stopTickWorkers() = 0;
    // Tick-detail and K-line tick queues emptied.
    virtual void clearTickQueues() = 0;
    // Both "鎖定商品" boxes unchecked.
    virtual void uncheckLockProduct() = 0;
    // The member record grants the TV commentary.
    virtual bool commentaryGranted() const = 0;

    // Login dialog: opened only when none is open (the main window checks).
    virtual bool isLoginDialogOpen() const = 0;
    virtual void openLoginDialog() = 0;
    virtual void closeLoginDialog() = 0;
    virtual void enableLoginButtons(bool enabled) = 0;
    virtual void showLoginMessage(const QString &text) = 0;
    // The reconnect countdown after a lost server ("..., 5 秒後重新連線"); empty when it ends
    // or is cancelled. The dialog offers "取消" while it runs.
    virtual void setReconnectCountdown(const QString &text)
    {
        if (!text.isEmpty())
            showLoginMessage(text);
    }

    virtual void closeCompactWindow() = 0;
    virtual void closeChangePasswordDialog() = 0;

    // Modal box with the caption "訊息"; clears the reopen-login flag through the box's hook.
    virtual void showMessageBox(const QString &text) = 0;
    // Sliding pop-up with the given lines.
    virtual void showFadeMessage(const QStringList &lines) = 0;
    // Yes/no question; true on yes.
    virtual bool confirm(const QString &text) = 0;

    // One line of the daily log.
    virtual void writeLog(const QString &text) = 0;
};
