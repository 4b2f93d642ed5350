#include "trading/accountstate.h"

#include "trading/tradingrules.h"
#include "trading/tradingtexts.h"

#include <cmath>
#include <limits>

namespace {

qint64 truncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    constexpr double lim = 9.0e15;
    if (v > lim)
        v = lim;
    if (v < -lim)
        v = -lim;
    return qint64(std::trunc(v));
}

} // namespace

void AccountState::resetFigures()
{
    m_balance = 0;
    m_realised = 0;
    for (qint32 &v : m_profit)
        v = 0;
}

void AccountState::clearStopFlags()
{
    m_insufficient = false;
    m_serverStop = false;
}

void AccountState::setServerStop()
{
    m_insufficient = true;
    m_serverStop = true;
}

bool AccountState::recover(qint32 correction)
{
    if (qint64(correction) + m_balance > 0) {
        clearStopFlags();
        return true;
    }
    return false;
}

void AccountState::setProfitSummary(const qint32 values[5])
{
    for (int i = 0; i < 5; ++i)
        m_profit[i] = values[i];
}

AccountState::Summary AccountState::update(double F, double A)
{
    Summary s;
    const qint64 f = truncated(F);
    const qint64 a = truncated(A);
    s.floating = f + a;
    s.balance = f + a + qint64(m_profit[1]) + m_profit[3] + m_realised - m_profit[4];
    s.today = f + a + m_realised;
    m_balance = qint32(std::clamp<qint64>(s.balance, std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max()));
    m_insufficient = s.balance <= 0;
    return s;
}

void ProductStatistics::reset(const QStringList &ids)
{
    m_items.clear();
    m_items.reserve(ids.size());
    for (const QString &id : ids)
        m_items.append(ProductStat{id.trimmed()});
}

void ProductStatistics::resize(const QStringList &ids)
{
    QList<ProductStat> items;
    items.reserve(ids.size());
    for (const QString &id : ids) {
        const int i = indexOf(id);
        items.append(i >= 0 ? m_items[i] : ProductStat{id.trimmed()});
    }
    m_items = std::move(items);
}

int ProductStatistics::indexOf(const QString &id) const
{
    const QString key = id.trimmed();
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == key)
            return i;
    return -1;
}

ProductStat *ProductStatistics::find(const QString &id)
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_items[i];
}

const ProductStat *ProductStatistics::find(const QString &id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_items[i];
}

qint64 ProductStatistics::floatingSum() const
{
    qint64 s = 0;
    for (const ProductStat &p : m_items)
        s += p.floating;
    return s;
}

qint64 ProductStatistics::holdFirstSum() const
{
    qint64 s = 0;
    for (const ProductStat &p : m_items)
        s += p.holdFirst;
    return s;
}

void ProductStatistics::clearFloatingAndHolds()
{
    for (ProductStat &p : m_items)
        p.floating = p.holdFirst = p.holdSecond = 0;
}

void ProductStatistics::clearRealised()
{
    for (ProductStat &p : m_items)
        p.realised = 0;
}

double repriceStep(const QList<RepricePosition> &positions, const RepriceQuote &q, const RepriceClass &cls,
                   bool insufficientBalance, ProductStatistics &stats,
                   const std::function<QList<int>(int)> &rowsOf,
                   const std::function<void(int, const QString &, qint64)> &writeRow)
{
    double A = 0;
    if (positions.isEmpty())
        return A;
    const QString qid = q.productId.trimmed();
    ProductStat *stat = stats.find(qid);
    if (stat)
        stat->floating = 0;
    const bool priceable = !insufficientBalance && q.marketState == 0 && q.last >= 1 && q.totalVolume >= 1;
    const qint64 pointValue = cls.found ? cls.pointValue : 0;
    const qint64 charge = cls.found ? cls.perLotCharge : 0;
    for (const RepricePosition &p : positions) {
        const bool held = isHeldPosition(int(p.holdDeduction), p.holdFlag);
        if (p.productId.trimmed() == qid && priceable) {
            if (p.holdDeduction < 0 || held)
                continue;
            // The position counts once, from the store; its rows only show it (a filtered list has
            // none, a repeated order number several).
            const PositionProfit pr = computePositionProfit(p.side, p.fill, q.last, p.quantity, pointValue, charge,
                                                            p.fee, p.daysHeld);
            if (stat)
                stat->floating += pr.profit;
            if (writeRow && rowsOf)
                for (int row : rowsOf(p.orderNo))
                    writeRow(row, TradingText::signedPoints(pr.points), pr.profit);
        } else if (held && p.daysHeld <= 1) {
            if (p.fee != -99)
                A -= double(p.fee);
        }
    }
    return A;
}

MemberStatusOutcome memberStatusFor(int memberStatus, int accountState)
{
    MemberStatusOutcome o;
    if (memberStatus == 255) {
        o.statusText = QStringLiteral("會員狀態：停用");
        o.closeConnections = true;
        o.showDisabledBox = true;
        return o;
    }
    if (memberStatus == 0) {
        o.statusText = QStringLiteral("會員狀態：凍結(禁止新單)");
    } else if (memberStatus == 1) {
        o.enableOrderButtons = true;
        o.statusText = QStringLiteral("會員狀態：正常");
    }
    if (memberStatus >= 128)
        o.disableOrderButtons = true;
    if (isAccountStateDisabled(accountState)) {
        o.statusText = QStringLiteral("會員狀態：停用");
        o.closeConnections = true;
    } else {
        o.applyCommentary = true;
    }
    return o;
}
