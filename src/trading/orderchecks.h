#pragma once

#include "protocol/messages.h"
#include "trading/tradingrules.h"

#include <QString>

#include <optional>

// Everything the checks of one order read, gathered by the order bar.
struct OrderCheckInput
{
    bool connected = false;
    bool itemSelected = false;
    QString boxText;
    int side = 1;
    int source = 1;
    bool marketTicked = false, minuteTicked = false, closeTicked = false, limitTicked = false;
    int memberStatus = 1;
    int accountState = 1;
    bool inMaster = false;
    int tradableFlag = 0;
    int acceptingFlag = 0;
    bool hasQuote = false;
    int marketState = 0;
    int noNewFlag = 0;
    bool insufficientBalance = false;
    int speedBuyQty = 1, speedSellQty = 1;
    int winPoints = 0, losePoints = 0;
    int minWin = 0, minLose = 0;
    int maxStop = -1;         // upper limit of both stop fields; −1 = none
    int limitPrice = 0;
    int quantity = 1;
    LimitRange limitRange;
    QString account, productId, productName;
    double tradingDate = 0;
    bool quickOrder = false;  // "下單不確認" visible and ticked
};

struct OrderCheckResult
{
    enum class Show { None, PopUp, SystemBox };
    bool accepted = false;
    Show show = Show::None;
    QString text;
    // Field corrections made by a refusal.
    std::optional<int> setWin, setLose, setLimitPrice;
    OrderRequest ticket;
    bool confirm = false;     // ask with the confirmation dialog before sending
};

// The checks of one order in their fixed order; the first failure ends the attempt.
OrderCheckResult checkNewOrder(const OrderCheckInput &in);

// First ticked kind of market, per-minute, closing, limit; −1 when none.
int tickedPriceKind(bool market, bool minute, bool closing, bool limit);

inline const QString &kindMissingText()
{
    static const QString t = QStringLiteral("請選擇下單單別 (市價、限價、批分價、收盤價)");
    return t;
}
