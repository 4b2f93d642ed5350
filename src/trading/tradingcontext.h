#pragma once

// What the trading views share: the main window's stores, the trading channel, the session's
// account and the side effects (pop-ups, message boxes, sounds) that tests replace.

#include "ui/colourscheme.h"
#include "market/currentselection.h"
#include "protocol/messages.h"
#include "protocol/recordstore.h"
#include "trading/accountstate.h"
#include "trading/tradingrules.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

struct TradingStores
{
    Store<OrderRecord> *orders = nullptr;
    Store<OrderRecord> *openPositions = nullptr;
    Store<ClosedPositionRecord> *closed = nullptr;
    Store<ProductMasterRecord> *master = nullptr;
    Store<ClassParamRecord> *classes = nullptr;
    Store<QuoteRecord> *quotes = nullptr;
    // The quotes updated since the open-position worker last repriced.
    QuoteChangeSet *repricingChanges = nullptr;

    // The stores that the trading views read, out of the main window's store set.
    static TradingStores from(ProtocolStores &s)
    {
        return {&s.orders,      &s.openPositions, &s.closedPositions, &s.productMaster,
                &s.classParams, &s.quotes,        &s.repricingChanges};
    }
};

class TradingContext
{
public:
    TradingStores stores;
    // The trading channel; requests are written here (a socket, or a buffer in tests).
    QIODevice *channel = nullptr;
    std::function<bool()> isConnected;
    QString account;
    CurrentSelection *selection = nullptr;   // the main window's selection (market host)
    ColourScheme scheme = ColourScheme::Dark;
    bool hideClosePrice = false;
    bool orderSoundOn = false;               // menu item "啟用下單通知音效"
    int fontPoints = 10;

    AccountState figures;
    ProductStatistics stats;
    MemberRecord member;
    bool memberKnown = false;

    // Side effects; each defaults to the program's real one.
    std::function<void(const QString &)> popUp;          // sliding pop-up
    std::function<void(const QString &)> messageBox;     // modal "訊息" box
    std::function<void(const QString &)> playSound;
    std::function<void()> closeConnections;              // both channels
    std::function<bool(const QString &)> sendText;       // text command on the trading channel; true when sent

    TradingContext();

    bool connected() const { return isConnected ? isConnected() : false; }
    void send(const QByteArray &packet) const;
    bool sendCommand(const QString &word) const;
    void showPopUp(const QString &text) const;
    void showBox(const QString &text) const;
    void sound(const QString &name) const;

    // Look-ups in the stores; null readers when missing.
    ClassParamRecord classOf(const QString &classCode) const;
    QuoteRecord quoteOf(const QString &productId) const;
    ProductMasterRecord masterOf(const QString &productId) const;
    int masterIndexOf(const QString &productId) const;
    // Products of the master with this class code.
    int productsInClass(const QString &classCode) const;
    // Name of the product (master) up to its first blank, trimmed.
    QString shortNameOf(const QString &productId) const;
    bool tradable(const QString &productId) const;
    BoardColours colours() const { return boardColoursFor(scheme); }
};

QString shortName(const QString &name);

class CellModel;
// Empties a grid model to the header row (the given texts, centred) and rows - 1 blank rows.
// The row count is set before the column count: a model with columns and no rows must never
// be asked for its header.
void resetGridModel(CellModel *m, int rows, const QStringList &headers);

// Whether a limit price lies inside the no-new-position bands of the product; the range is
// returned too (0 ~ 0 without class parameters or quote).
bool checkLimitRangeFor(const TradingContext &ctx, int price, const QString &productId, const QString &classCode,
                        LimitRange *range);
