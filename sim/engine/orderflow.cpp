// Orders: checks, fills, positions, stop points and forced closes.

#include "engineimpl.h"
#include "pricebands.h"
#include "records.h"
#include "moneyclamp.h"

#include "protocol/messages.h"

namespace {

QString sideText(int side)
{
    return side == 1 ? QStringLiteral("多") : QStringLiteral("空");
}

QString kindText(int kind, int32_t limit)
{
    switch (kind) {
    case 0: return QStringLiteral("市價");
    case 1: return QStringLiteral("限價 %1").arg(limit);
    case 2: return QStringLiteral("批分價");
    case 3: return QStringLiteral("收盤價");
    default: return QString();
    }
}

bool kindAllowed(const ClassParams &cp, int kind)
{
    switch (kind) {
    case 0: return cp.marketAllowed;
    case 1: return cp.limitAllowed;
    case 2: return cp.minuteAllowed;
    case 3: return cp.closingAllowed;
    default: return false;
    }
}

bool memberBlocked(const MemberInfo &m)
{
    return memberStopped(m.memberStatus, m.accountState);
}

bool memberFrozen(const MemberInfo &m)
{
    return m.memberStatus == 0 || m.memberStatus >= 128;
}

} // namespace

int32_t TradingEngine::Impl::marketPrice(const QuoteState &q, int side)
{
    const int32_t best = side == 1 ? q.ask : q.bid;
    return best > 0 ? best : q.last;
}

bool TradingEngine::Impl::outsideBanBand(const ClassParams &cp, const QuoteState &q) const
{
    if (q.noNewPosition)
        return true;
    const PriceBands b = computeBands(cp, q.reference);
    return q.last > 0 && ((b.banHigh > 0 && q.last > b.banHigh) || (b.banLow > 0 && q.last < b.banLow));
}

std::optional<Refusal> TradingEngine::Impl::checkLimitBand(const ProductInfo &, const ClassParams &cp,
                                                           const QuoteState &q, int32_t price) const
{
    if (price <= 0)
        return Refusal{EngineCodes::BadRequest, QStringLiteral("委託價格錯誤")};
    const PriceBands b = computeBands(cp, q.reference);
    if ((b.banHigh > 0 && price > b.banHigh) || (b.banLow > 0 && price < b.banLow))
        return Refusal{EngineCodes::LimitRange, QStringLiteral("限價超出範圍「%1 ~ %2」").arg(b.banLow).arg(b.banHigh)};
    return std::nullopt;
}

// kind -1: the stop points of an open position.
std::optional<Refusal> TradingEngine::Impl::checkStops(const ClassParams &cp, int kind, int stopProfit,
                                                       int stopLoss) const
{
    if (stopProfit < 0 || stopLoss < 0)
        return Refusal{EngineCodes::BadRequest, QStringLiteral("停損利點數錯誤")};
    if (stopProfit == 0 && stopLoss == 0)
        return std::nullopt;
    const bool kindOk = kind == -1 || (kind == 0 && cp.stopWithMarket) || (kind == 1 && cp.stopWithLimit)
        || (kind == 2 && cp.stopWithMinute);
    if (!cp.stopAllowed || cp.maxStopPoints == 0 || !kindOk)
        return Refusal{EngineCodes::StopPoints, QStringLiteral("此單別不可設定停損利")};
    if (stopProfit > 0 && stopProfit < cp.minStopProfit)
        return Refusal{EngineCodes::StopPoints, QStringLiteral("停利不可小於 %1 點").arg(cp.minStopProfit)};
    if (stopLoss > 0 && stopLoss < cp.minStopLoss)
        return Refusal{EngineCodes::StopPoints, QStringLiteral("停損不可小於 %1 點").arg(cp.minStopLoss)};
    if (stopProfit > cp.maxStopPoints)
        return Refusal{EngineCodes::StopPoints, QStringLiteral("停利不可大於 %1 點").arg(cp.maxStopPoints)};
    if (stopLoss > cp.maxStopPoints)
        return Refusal{EngineCodes::StopPoints, QStringLiteral("停損不可大於 %1 點").arg(cp.maxStopPoints)};
    return std::nullopt;
}

// ---------------------------------------------------------------- 1100

std::optional<TradingEngine::Impl::OrderSubject> TradingEngine::Impl::admitOrder(const QString &account,
                                                                                 const QString &requestAccount,
                                                                                 const QString &productId)
{
    auto refuse = [&](int32_t code, const QString &text) -> std::optional<OrderSubject> {
        sendRefusal(account, {code, text});
        flush();
        return std::nullopt;
    };
    if (m_settling)
        return refuse(EngineCodes::MarketClosed, QStringLiteral("系統結算中，暫停收單"));
    // The order is always the session's own, whatever account the request names.
    if (requestAccount.compare(account, Qt::CaseInsensitive) != 0)
        return refuse(EngineCodes::BadRequest, QStringLiteral("下單帳號與登入帳號不符"));
    const std::optional<MemberInfo> member = m_accounts.member(account);
    if (!member || memberBlocked(*member))
        return refuse(EngineCodes::AccountBlocked, QStringLiteral("帳號已停用，請洽詢客服人員"));
    const std::optional<ProductInfo> product = m_feed.product(productId);
    const std::optional<ClassParams> cp = product ? m_feed.classParams(product->classCode) : std::nullopt;
    if (!product || !cp)
        return refuse(EngineCodes::UnknownProduct, QStringLiteral("查無此商品"));
    return OrderSubject{*member, *product, *cp};
}

void TradingEngine::Impl::placeOrder(const QString &account, const PacketView &p)
{
    const OrderRequest req = decodeOrder(p.bytes());
    const QString requestAccount = req.account.trimmed();
    const int kind = req.priceKind;
    const QString productId = req.productId.trimmed();
    const int side = req.side;
    const int32_t limit = req.limitPrice;
    const int32_t stopProfit = req.stopProfit;
    const int32_t stopLoss = req.stopLoss;
    int32_t qty = req.quantity;
    const int32_t target = req.positionKey;
    const int source = req.source;

    auto refuse = [&](int32_t code, const QString &text) {
        sendRefusal(account, {code, text});
        flush();
    };
    const std::optional<OrderSubject> subject = admitOrder(account, requestAccount, productId);
    if (!subject)
        return;
    const MemberInfo *member = &subject->member;
    const ProductInfo *product = &subject->product;
    const ClassParams *cp = &subject->cp;
    if (!product->tradable || !product->acceptingOrders || cp->orderState != 1)
        return refuse(EngineCodes::NotAccepting, QStringLiteral("[%1] 暫停收單").arg(product->name));
    const std::optional<QuoteState> quote = m_feed.quote(productId);
    if (!quote || quote->marketState != 0)
        return refuse(EngineCodes::MarketClosed, QStringLiteral("[%1] 非交易時間").arg(product->name));
    if (!kindAllowed(*cp, kind) || (source == 3 && (kind != 0 || !cp->speedAllowed)))
        return refuse(EngineCodes::KindNotAllowed, QStringLiteral("[%1] 不接受此單別").arg(product->name));
    if ((side != 1 && side != -1) || qty <= 0 || qty > 999 || source < 1 || source > 4)
        return refuse(EngineCodes::BadRequest, QStringLiteral("下單資料錯誤"));
    if (cp->lotsPerOrder > 0 && qty > cp->lotsPerOrder)
        return refuse(EngineCodes::LotsPerOrder, QStringLiteral("每筆口數上限為 %1 口").arg(cp->lotsPerOrder));
    if (kind == 1)
        if (const auto r = checkLimitBand(*product, *cp, *quote, limit))
            return refuse(r->code, r->text);

    // Lots this order closes; the rest opens a position.
    int32_t closable = 0;
    if (target > 0) {
        const std::optional<PositionRow> t = loadPosition(target);
        if (!t || t->account != account || t->productId != productId || t->side != -side)
            return refuse(EngineCodes::NoPosition, QStringLiteral("查無欲平倉的部位"));
        // One pending close per position: a second would close it twice.
        if (scalar(QStringLiteral("SELECT COUNT(*) FROM engine_orders WHERE state = 0 AND account = ? AND target = ?"),
                   {account, qlonglong(target)}) > 0)
            return refuse(EngineCodes::NoPosition, QStringLiteral("此部位已有平倉委託，請先刪除原委託單"));
        qty = qMin(qty, t->qty);
        closable = qty;
    } else {
        closable = int32_t(scalar(QStringLiteral("SELECT COALESCE(SUM(qty), 0) FROM engine_positions"
                                                 " WHERE account = ? AND product_id = ? AND side = ?"),
                                  {account, productId, -side}));
    }
    const int32_t opening = qMax(0, qty - closable);
    if (opening > 0) {
        // Only new positions are refused to a frozen member, and only they take stop points:
        // closing from the list carries the position's own stops and must always pass.
        if (memberFrozen(*member))
            return refuse(EngineCodes::AccountBlocked, QStringLiteral("帳號凍結，禁止新單"));
        if (const auto r = checkStops(*cp, kind, stopProfit, stopLoss))
            return refuse(r->code, r->text);
        if (outsideBanBand(*cp, *quote))
            return refuse(EngineCodes::NoNewPosition, QStringLiteral("[%1] 已達禁新條件").arg(product->name));
        // Waiting orders that do not name a position count as well: they may open lots when they fill.
        const QString lotsSql = QStringLiteral(
            "SELECT (SELECT COALESCE(SUM(qty), 0) FROM engine_positions WHERE account = ? %1)"
            " + (SELECT COALESCE(SUM(qty), 0) FROM engine_orders WHERE account = ? AND state = 0 AND target = 0 %1)");
        const int64_t classLots = scalar(lotsSql.arg(QStringLiteral("AND class_code = ?")),
                                         {account, product->classCode, account, product->classCode});
        if (cp->totalLots > 0 && classLots + opening > cp->totalLots)
            return refuse(EngineCodes::TotalLots, QStringLiteral("[%1] 總口數上限為 %2 口").arg(product->name).arg(cp->totalLots));
        const int64_t allLots = scalar(lotsSql.arg(QString()), {account, account});
        if (member->maxOpenLots > 0 && allLots + opening > member->maxOpenLots)
            return refuse(EngineCodes::TotalLots, QStringLiteral("總商品口數上限為 %1 口").arg(member->maxOpenLots));
    }
    const int64_t fee = int64_t(side == 1 ? cp->buyFee : cp->sellFee) * qty;
    bool stopped = false;
    int64_t available = 0;
    inTransaction([&] {
        ensureMoney(account);
        stopped = isStopped(account);
        available = this->available(account);
    });
    if (opening > 0 && (stopped || available - fee <= 0))
        return refuse(EngineCodes::Balance, QStringLiteral("餘額不足，請洽詢客服人員"));
    const int32_t fillPrice = kind == 0 ? marketPrice(*quote, side) : 0;
    if (kind == 0 && fillPrice <= 0)
        return refuse(EngineCodes::NoQuote, QStringLiteral("[%1] 尚無報價").arg(product->name));

    OrderRow o;
    o.account = account;
    o.source = source;
    o.kind = kind;
    o.typeCode = closable > 0 ? OrderType::Close : OrderType::NewPosition;
    o.classCode = product->classCode;
    o.productId = productId;
    o.productName = product->name;
    o.side = side;
    o.limitPrice = kind == 1 ? limit : 0;
    o.qty = qty;
    o.orderTime = m_clock.nowDays();
    o.target = target > 0 ? target : 0;
    o.stopProfit = qBound(0, stopProfit, 65535); // checked above when the order opens lots
    o.stopLoss = qBound(0, stopLoss, 65535);
    o.tradingDate = quote->tradingDate;
    const bool ok = inTransaction([&] {
        o.id = insertOrder(o);
        pushOrder(o);
        log(account, QStringLiteral("委託下單：%1 %2 %3口 %4，單號 %5")
                         .arg(o.productName, sideText(side)).arg(qty).arg(kindText(kind, limit)).arg(o.id));
        if (kind == 0)
            fillOrder(o, fillPrice);
    });
    if (!ok)
        return refuse(EngineCodes::ServerError, QStringLiteral("系統忙碌，請稍後再試"));
    // A limit that already crosses the market fills now at the best opposite price, not at the
    // next quote (with --rate 0 there would be none).
    if (kind == 1)
        fillRestingOrders(productId);
    checkStopPoints(productId);
    checkBalances({account});
}

// ---------------------------------------------------------------- fills

void TradingEngine::Impl::fillOrder(OrderRow &o, int32_t price)
{
    const std::optional<ClassParams> cp = m_feed.classParams(o.classCode);
    const int64_t pointValue = cp ? cp->pointValue : 0;
    const int64_t feePerLot = cp ? (o.side == 1 ? cp->buyFee : cp->sellFee) : 0;
    const double now = m_clock.nowDays();

    QList<PositionRow> against;
    if (o.target > 0) {
        // A closing order closes its own position only; when that is gone there is nothing to fill.
        const std::optional<PositionRow> t = loadPosition(o.target);
        if (!t || t->account != o.account || t->side != -o.side) {
            o.state = 2;
            o.cancelTime = now;
            o.doneTime = now;
            saveOrder(o);
            sendEvent(o.account, 12);
            return;
        }
        o.qty = qMin(o.qty, t->qty);
        against.append(*t);
    } else {
        against = loadPositions(QStringLiteral("account = ? AND product_id = ? AND side = ? ORDER BY key"),
                                {o.account, o.productId, -o.side});
    }

    int32_t remaining = o.qty;
    bool closed = false;
    for (PositionRow p : against) {
        if (remaining <= 0)
            break;
        const int32_t n = qMin(remaining, p.qty);
        const int64_t openFeePart = n == p.qty ? p.fee : int64_t(p.fee) * n / p.qty;
        const int64_t holdPart = n == p.qty ? p.holdDeduction : int64_t(p.holdDeduction) * n / p.qty;
        const int64_t todayOpenFee = p.daysHeld <= 0 ? openFeePart : 0; // earlier days already paid it
        const int64_t closeFee = feePerLot * n;
        const int32_t points = p.side == 1 ? price - p.fillPrice : p.fillPrice - price;

        ClosedRow c;
        c.account = o.account;
        c.classCode = p.classCode;
        c.productId = p.productId;
        c.productName = p.productName;
        c.openOrder = p.key;
        c.openPrice = p.fillPrice;
        c.side = p.side;
        c.closeOrder = o.id;
        c.closeTime = now;
        c.closePrice = price;
        c.qty = n;
        c.fee = clampToInt32(closeFee + todayOpenFee);
        c.points = points;
        c.profit = clampToInt32(pointValue * points * n - closeFee - todayOpenFee);
        c.typeCode = o.source == 0 ? o.typeCode : OrderType::Close;
        c.daysHeld = p.daysHeld;
        c.holdDeduction = clampToInt32(holdPart);
        c.holdFlag = p.holdFlag;
        c.holdKind = p.holdKind;
        c.stopProfit = p.stopProfit;
        c.stopLoss = p.stopLoss;
        insertClosed(c);

        p.qty -= n;
        p.fee = clampToInt32(p.fee - openFeePart);
        p.holdDeduction = clampToInt32(p.holdDeduction - holdPart);
        if (p.qty <= 0)
            deletePosition(p.key);
        else
            savePosition(p);
        remaining -= n;
        closed = true;
    }
    if (remaining > 0 && o.target <= 0) {
        PositionRow np;
        np.key = o.id;
        np.account = o.account;
        np.classCode = o.classCode;
        np.productId = o.productId;
        np.productName = o.productName;
        np.side = o.side;
        np.qty = remaining;
        np.fillPrice = price;
        np.fee = clampToInt32(feePerLot * remaining);
        np.openTime = now;
        np.stopProfit = o.stopProfit;
        np.stopLoss = o.stopLoss;
        np.typeCode = OrderType::NewPosition;
        np.source = o.source;
        np.kind = o.kind;
        np.limitPrice = o.limitPrice;
        savePosition(np);
    }
    o.state = 1;
    o.fillPrice = price;
    o.doneTime = now;
    o.fee = clampToInt32(feePerLot * o.qty);
    o.reverse = closed && remaining > 0;
    if (o.source != 0)
        o.typeCode = closed ? OrderType::Close : OrderType::NewPosition;
    saveOrder(o);
    sendEvent(o.account, 11);
    if (closed)
        cancelOrphanCloses(o.account);
}

void TradingEngine::Impl::cancelOrphanCloses(const QString &account)
{
    // Closing orders whose position has gone (closed by another order, a stop or the system) can
    // never fill: they are cancelled now, with the order event, instead of waiting for ever.
    const double now = m_clock.nowDays();
    for (OrderRow w : loadOrders(QStringLiteral("state = 0 AND account = ? AND target > 0"
                                                " AND target NOT IN (SELECT key FROM engine_positions)"),
                                 {account})) {
        w.state = 2;
        w.cancelTime = now;
        w.doneTime = now;
        saveOrder(w);
        log(account, QStringLiteral("平倉委託取消：部位已平倉，單號 %1 %2").arg(w.id).arg(w.productName));
        sendEvent(account, 12);
    }
}

bool TradingEngine::Impl::systemClose(const PositionRow &p, int typeCode, int32_t price)
{
    if (price <= 0)
        return false;
    const std::optional<QuoteState> q = m_feed.quote(p.productId);
    OrderRow o;
    o.account = p.account;
    o.source = 0;
    o.kind = 0;
    o.typeCode = typeCode;
    o.classCode = p.classCode;
    o.productId = p.productId;
    o.productName = p.productName;
    o.side = -p.side;
    o.qty = p.qty;
    o.orderTime = m_clock.nowDays();
    o.target = p.key;
    o.tradingDate = q ? q->tradingDate : 0;
    o.id = insertOrder(o);
    pushOrder(o);
    fillOrder(o, price);
    return true;
}

void TradingEngine::Impl::fillRestingOrders(const QString &productId)
{
    const std::optional<QuoteState> q = m_feed.quote(productId);
    if (!q || q->marketState != 0)
        return;
    const int32_t buyAt = marketPrice(*q, 1);
    const int32_t sellAt = marketPrice(*q, -1);
    // Only the crossed ones are read; the loop checks them again.
    for (const OrderRow &waiting :
         loadOrders(QStringLiteral("state = 0 AND kind = 1 AND product_id = ?"
                                   " AND ((side = 1 AND limit_price >= ?) OR (side = -1 AND limit_price <= ?)) ORDER BY id"),
                    {productId, buyAt, sellAt})) {
        const int32_t price = marketPrice(*q, waiting.side);
        if (price <= 0)
            continue;
        if (waiting.side == 1 ? price > waiting.limitPrice : price < waiting.limitPrice)
            continue;
        inTransaction([&] {
            std::optional<OrderRow> o = loadOrder(waiting.id);
            if (o && o->state == 0)
                fillOrder(*o, price);
        });
    }
}

void TradingEngine::Impl::checkStopPoints(const QString &productId)
{
    const std::optional<QuoteState> q = m_feed.quote(productId);
    if (!q || q->marketState != 0 || q->last <= 0)
        return;
    const int32_t last = q->last;
    const QString touched = QStringLiteral(
        "product_id = ? AND ("
        " (side = 1 AND ((stop_profit > 0 AND ? - fill_price >= stop_profit) OR (stop_loss > 0 AND fill_price - ? >= stop_loss)))"
        " OR (side = -1 AND ((stop_profit > 0 AND fill_price - ? >= stop_profit) OR (stop_loss > 0 AND ? - fill_price >= stop_loss))))"
        " ORDER BY key");
    for (const PositionRow &p : loadPositions(touched, {productId, last, last, last, last})) {
        const int32_t gain = p.side == 1 ? last - p.fillPrice : p.fillPrice - last;
        const bool hit = (p.stopProfit > 0 && gain >= p.stopProfit) || (p.stopLoss > 0 && -gain >= p.stopLoss);
        if (!hit)
            continue;
        inTransaction([&] {
            const std::optional<PositionRow> now = loadPosition(p.key);
            if (now)
                systemClose(*now, OrderType::StopClose, marketPrice(*q, -now->side));
        });
    }
}

void TradingEngine::Impl::checkForcedBand(const QString &productId)
{
    const std::optional<QuoteState> q = m_feed.quote(productId);
    const std::optional<ProductInfo> pi = m_feed.product(productId);
    if (!q || !pi || q->marketState != 0 || q->last <= 0)
        return;
    const std::optional<ClassParams> cp = m_feed.classParams(pi->classCode);
    if (!cp)
        return;
    const PriceBands b = computeBands(*cp, q->reference);
    const bool outside = (b.forceHigh > 0 && q->last > b.forceHigh) || (b.forceLow > 0 && q->last < b.forceLow);
    if (!outside)
        return;
    for (const PositionRow &p : loadPositions(QStringLiteral("product_id = ? ORDER BY key"), {productId}))
        inTransaction([&] {
            const std::optional<PositionRow> now = loadPosition(p.key);
            if (now)
                systemClose(*now, OrderType::ForcedBand, marketPrice(*q, -now->side));
        });
}

void TradingEngine::Impl::checkBalances(const QStringList &accounts)
{
    for (const QString &account : accounts) {
        bool runOut = false;
        inTransaction([&] {
            ensureMoney(account);
            runOut = !isStopped(account)
                && scalar(QStringLiteral("SELECT COUNT(*) FROM engine_positions WHERE account = ?"), {account}) > 0
                && available(account) <= 0;
        });
        if (runOut)
            stopAccount(account);
    }
}

void TradingEngine::Impl::checkBalancesOfHolders(const QString &productId)
{
    const QString holders = QStringLiteral("SELECT DISTINCT account FROM engine_positions WHERE product_id = ?");
    QSqlQuery q = prepare(QStringLiteral(
        "SELECT m.account, m.yesterday_balance"
        " + (SELECT COALESCE(SUM(t.amount), 0) FROM engine_topups t WHERE t.account = m.account AND t.settle_id IS NULL)"
        " + (SELECT COALESCE(SUM(c.profit), 0) FROM engine_closed c WHERE c.account = m.account AND c.settle_id IS NULL)"
        " FROM engine_money m WHERE m.stopped = 0 AND m.account IN (%1)").arg(holders));
    q.addBindValue(productId);
    run(q);
    QHash<QString, int64_t> balance;
    while (q.next())
        balance.insert(q.value(0).toString(), q.value(1).toLongLong());
    if (balance.isEmpty())
        return;
    QHash<QString, std::optional<ClassParams>> classes;
    QHash<QString, std::optional<QuoteState>> quotes;
    for (const PositionRow &p : loadPositions(QStringLiteral("account IN (%1)").arg(holders), {productId})) {
        auto b = balance.find(p.account);
        if (b != balance.end())
            *b += positionValue(p, classes, quotes) - p.holdDeduction;
    }
    for (auto it = balance.cbegin(); it != balance.cend(); ++it)
        if (it.value() <= 0)
            stopAccount(it.key());
}

// The balance ran out: close what can be closed, delete waiting orders, stop new orders.
void TradingEngine::Impl::stopAccount(const QString &account)
{
    inTransaction([&] {
        for (const PositionRow &p : loadPositions(QStringLiteral("account = ? ORDER BY key"), {account})) {
            const std::optional<QuoteState> q = m_feed.quote(p.productId);
            if (q && q->marketState == 0)
                systemClose(p, OrderType::ForcedBalance, marketPrice(*q, -p.side));
        }
        const double now = m_clock.nowDays();
        for (OrderRow o : loadOrders(QStringLiteral("account = ? AND state = 0"), {account})) {
            o.state = 2;
            o.typeCode = OrderType::DeletedBalance;
            o.source = 0;
            o.cancelTime = now;
            o.doneTime = now;
            saveOrder(o);
            sendEvent(account, 12);
        }
        setStopped(account, true);
        sendEvent(account, 14);
    });
}

// ---------------------------------------------------------------- 1103

void TradingEngine::Impl::closeAll(const QString &account, const PacketView &p)
{
    const CloseAllRequest r = decodeCloseAll(p.bytes());
    const QString requestAccount = r.account.trimmed();
    const int kind = r.priceKind;
    const QString productId = r.productId.trimmed();
    const int32_t limit = r.limitPrice;
    const int source = r.source;
    auto refuse = [&](int32_t code, const QString &text) {
        sendRefusal(account, {code, text});
        flush();
    };
    const std::optional<OrderSubject> subject = admitOrder(account, requestAccount, productId);
    if (!subject)
        return;
    const ProductInfo *product = &subject->product;
    const ClassParams *cp = &subject->cp;
    if (!cp->closeAllAllowed)
        return refuse(EngineCodes::CloseAllNotAllowed, QStringLiteral("[%1] 不提供全平").arg(product->name));
    const std::optional<QuoteState> quote = m_feed.quote(productId);
    if (!quote || quote->marketState != 0)
        return refuse(EngineCodes::MarketClosed, QStringLiteral("[%1] 非交易時間").arg(product->name));
    // Both bars close with the general bar's kind, so the speed bar may send a limit price too.
    if (!kindAllowed(*cp, kind) || (source != 1 && source != 3))
        return refuse(EngineCodes::KindNotAllowed, QStringLiteral("[%1] 不接受此單別").arg(product->name));
    if (kind == 1)
        if (const auto r = checkLimitBand(*product, *cp, *quote, limit))
            return refuse(r->code, r->text);
    const QList<PositionRow> positions = loadPositions(QStringLiteral("account = ? AND product_id = ? ORDER BY key"),
                                                       {account, productId});
    if (positions.isEmpty())
        return refuse(EngineCodes::NoPosition, QStringLiteral("[%1] 無未平倉部位").arg(product->name));
    for (const PositionRow &pos : positions)
        if (kind == 0 && marketPrice(*quote, -pos.side) <= 0)
            return refuse(EngineCodes::NoQuote, QStringLiteral("[%1] 尚無報價").arg(product->name));

    const bool ok = inTransaction([&] {
        log(account, QStringLiteral("全部平倉：%1 %2").arg(product->name, kindText(kind, limit)));
        for (const PositionRow &pos : positions) {
            OrderRow o;
            o.account = account;
            o.source = source;
            o.kind = kind;
            o.typeCode = OrderType::Close;
            o.classCode = pos.classCode;
            o.productId = pos.productId;
            o.productName = pos.productName;
            o.side = -pos.side;
            o.limitPrice = kind == 1 ? limit : 0;
            o.qty = pos.qty;
            o.orderTime = m_clock.nowDays();
            o.target = pos.key;
            o.tradingDate = quote->tradingDate;
            o.id = insertOrder(o);
            pushOrder(o);
            if (kind == 0)
                fillOrder(o, marketPrice(*quote, o.side));
        }
    });
    if (!ok)
        return refuse(EngineCodes::ServerError, QStringLiteral("系統忙碌，請稍後再試"));
    if (kind == 1)
        fillRestingOrders(productId);
}

// ---------------------------------------------------------------- 1110, 1116, 1118

void TradingEngine::Impl::setStopPoints(const QString &account, const PacketView &p)
{
    const int32_t key = p.i32(8);
    const int32_t stopLoss = p.i32(12);
    const int32_t stopProfit = p.i32(16);
    auto reply = [&](int32_t code, const QString &text) {
        sendResult(account, 1111, key, code, text);
        flush();
    };
    std::optional<PositionRow> pos = key > 0 ? loadPosition(key) : std::nullopt;
    if (pos && pos->account != account)
        pos.reset();
    std::optional<OrderRow> order;
    if (!pos && key > 0) {
        order = loadOrder(key);
        if (order && (order->account != account || order->state != 0))
            order.reset();
    }
    if (!pos && !order)
        return reply(EngineCodes::NotFound, QStringLiteral("查無此部位或委託單"));
    const QString classCode = pos ? pos->classCode : order->classCode;
    const std::optional<ClassParams> cp = m_feed.classParams(classCode);
    if (!cp)
        return reply(EngineCodes::NotChangeable, QStringLiteral("查無商品設定"));
    if (const auto r = checkStops(*cp, pos ? -1 : order->kind, stopProfit, stopLoss))
        return reply(r->code, r->text);
    const bool ok = inTransaction([&] {
        if (pos) {
            pos->stopProfit = stopProfit;
            pos->stopLoss = stopLoss;
            savePosition(*pos);
        } else {
            order->stopProfit = stopProfit;
            order->stopLoss = stopLoss;
            saveOrder(*order);
        }
        log(account, QStringLiteral("設定損利點：單號 %1，停利 %2 點，停損 %3 點").arg(key).arg(stopProfit).arg(stopLoss));
        sendResult(account, 1111, key, EngineCodes::Success, QStringLiteral("損利點設定成功"));
    });
    if (!ok)
        return reply(EngineCodes::NotChangeable, QStringLiteral("系統忙碌，請稍後再試"));
    if (pos)
        checkStopPoints(pos->productId);
}

void TradingEngine::Impl::deleteOrder(const QString &account, const PacketView &p)
{
    const int32_t key = p.i32(8);
    std::optional<OrderRow> o = key > 0 ? loadOrder(key) : std::nullopt;
    if (!o || o->account != account || o->state != 0) {
        sendResult(account, 1117, key, EngineCodes::NotFound, QStringLiteral("查無可刪除的委託單"));
        flush();
        return;
    }
    const bool ok = inTransaction([&] {
        const double now = m_clock.nowDays();
        o->state = 2;
        o->cancelTime = now;
        o->doneTime = now;
        saveOrder(*o);
        log(account, QStringLiteral("刪單：單號 %1 %2").arg(key).arg(o->productName));
        sendResult(account, 1117, key, EngineCodes::Success, QStringLiteral("刪單成功"));
        sendEvent(account, 12);
    });
    if (!ok) {
        sendResult(account, 1117, key, EngineCodes::NotChangeable, QStringLiteral("系統忙碌，請稍後再試"));
        flush();
    }
}

void TradingEngine::Impl::changeOrder(const QString &account, const PacketView &p)
{
    const ChangeOrderRequest r = decodeChangeOrder(p.bytes());
    const int32_t key = r.positionKey;
    const int newKind = r.newPriceKind;
    const int32_t newLimit = r.newLimitPrice;
    const int32_t newQty = r.newQuantity;
    auto reply = [&](int32_t code, const QString &text) {
        sendResult(account, 1119, key, code, text);
        flush();
    };
    std::optional<OrderRow> o = key > 0 ? loadOrder(key) : std::nullopt;
    if (!o || o->account != account || o->state != 0)
        return reply(EngineCodes::NotFound, QStringLiteral("查無可改單的委託單"));
    if (o->kind != 1)
        return reply(EngineCodes::NotChangeable, QStringLiteral("僅限價單可改價減量"));
    if (newQty <= 0 || newQty > o->qty)
        return reply(EngineCodes::NotChangeable, QStringLiteral("口數只許減量或不變"));
    const std::optional<ProductInfo> product = m_feed.product(o->productId);
    const std::optional<ClassParams> cp = m_feed.classParams(o->classCode);
    const std::optional<QuoteState> quote = m_feed.quote(o->productId);
    if (!product || !cp || !quote)
        return reply(EngineCodes::NotChangeable, QStringLiteral("查無此商品"));
    int32_t fillPrice = 0;
    if (newKind == 0) {
        if (!cp->marketAllowed || quote->marketState != 0)
            return reply(EngineCodes::NotChangeable, QStringLiteral("目前無法改為市價"));
        fillPrice = marketPrice(*quote, o->side);
        if (fillPrice <= 0)
            return reply(EngineCodes::NotChangeable, QStringLiteral("尚無報價"));
    } else if (newKind == 1) {
        if (const auto r = checkLimitBand(*product, *cp, *quote, newLimit))
            return reply(r->code, r->text);
    } else {
        return reply(EngineCodes::NotChangeable, QStringLiteral("改單資料錯誤"));
    }
    const bool ok = inTransaction([&] {
        o->qty = newQty;
        o->kind = newKind;
        o->limitPrice = newKind == 1 ? newLimit : 0;
        saveOrder(*o);
        log(account, QStringLiteral("改價減量：單號 %1 %2 %3口").arg(key).arg(kindText(newKind, newLimit)).arg(newQty));
        sendResult(account, 1119, key, EngineCodes::Success, QStringLiteral("改單成功"));
        if (newKind == 0)
            fillOrder(*o, fillPrice);
    });
    if (!ok)
        return reply(EngineCodes::NotChangeable, QStringLiteral("系統忙碌，請稍後再試"));
    fillRestingOrders(o->productId);
    checkStopPoints(o->productId);
}
