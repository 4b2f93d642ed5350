#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// The member's figures kept by the main window while trading, and their arithmetic.
class AccountState
{
public:
    // Trading connection opened: the figures start over.
    void resetFigures();
    // Login request sent: trading may resume.
    void clearStopFlags();
    // Order event 14: the server stopped trading.
    void setServerStop();

    bool insufficientBalance() const { return m_insufficient; }
    bool serverStop() const { return m_serverStop; }
    bool tradingStopped() const { return m_insufficient || m_serverStop; }
    void setInsufficientBalance(bool on) { m_insufficient = on; }

    // Recovery test of the account data: true (and both flags cleared) when correction + balance > 0.
    bool recover(qint32 balanceCorrection);

    void setProfitSummary(const qint32 values[5]);
    qint32 profitValue(int i) const { return (i >= 0 && i < 5) ? m_profit[i] : 0; }
    // Second + fourth profit-summary values.
    qint64 yesterdayBalance() const { return qint64(m_profit[1]) + m_profit[3]; }

    qint32 remainingBalance() const { return m_balance; }
    qint32 realisedTotal() const { return m_realised; }
    void setRealisedTotal(qint64 v) { m_realised = qint32(v); }
    void setRemainingBalance(qint32 v) { m_balance = v; }

    struct Summary
    {
        qint64 floating = 0;   // f + a
        qint64 balance = 0;    // B
        qint64 today = 0;      // T
    };
    // Remaining balance B and today's profit T from the floating total F and the fee adjustment A;
    // sets the insufficient-balance flag to B ≤ 0.
    Summary update(double floatingTotal, double feeAdjustment);

private:
    qint32 m_balance = 0;
    qint32 m_realised = 0;
    qint32 m_profit[5] = {0, 0, 0, 0, 0};
    // Read by the open-position worker as well.
    std::atomic<bool> m_insufficient{false};
    std::atomic<bool> m_serverStop{false};
};

// Per-product statistics, one entry per product of the master in master order.
struct ProductStat
{
    QString id;
    qint64 floating = 0;
    qint64 holdFirst = 0;    // hold deductions of held positions with a non-zero hold kind
    qint64 holdSecond = 0;   // hold kind 0
    qint64 realised = 0;
};

class ProductStatistics
{
public:
    void reset(const QStringList &ids);
    // One entry per id in this order; ids already present keep their figures.
    void resize(const QStringList &ids);
    int indexOf(const QString &id) const;
    int size() const { return int(m_items.size()); }
    ProductStat &at(int i) { return m_items[i]; }
    const ProductStat &at(int i) const { return m_items[i]; }
    ProductStat *find(const QString &id);
    const ProductStat *find(const QString &id) const;
    qint64 floatingSum() const;
    qint64 holdFirstSum() const;
    void clearFloatingAndHolds();
    void clearRealised();

    // The speed bar's product.
    QString currentProduct;

private:
    QList<ProductStat> m_items;
};

// Values of one open position read by the repricing.
struct RepricePosition
{
    int orderNo = 0;
    QString productId;
    int side = 1;
    qint64 quantity = 0;
    qint64 fill = 0;
    qint64 fee = 0;
    int daysHeld = 0;
    qint64 holdDeduction = 0;
    int holdFlag = 0;
};

struct RepriceQuote
{
    QString productId;
    qint64 last = 0;
    qint64 totalVolume = 0;
    int marketState = 0;
};

struct RepriceClass
{
    bool found = false;
    qint64 pointValue = 0;
    qint64 perLotCharge = 0;
};

// One repricing step for quote q. rowsOf returns the list rows of an order number from the last row
// up; writeRow gets the points text and the profit of a row. Returns A, the fee adjustment of held
// positions of other (or unpriceable) products; the quote's product's floating profit, the sum over
// its positions in the store whether the list shows them or not, is written into stats.
double repriceStep(const QList<RepricePosition> &positions, const RepriceQuote &q, const RepriceClass &cls,
                   bool insufficientBalance, ProductStatistics &stats,
                   const std::function<QList<int>(int orderNo)> &rowsOf,
                   const std::function<void(int row, const QString &points, qint64 profit)> &writeRow);

// Outcome of the member status of the account data.
struct MemberStatusOutcome
{
    QString statusText;          // empty: the status panel keeps its text
    bool closeConnections = false;
    bool showDisabledBox = false; // "帳號已停用!!"
    bool enableOrderButtons = false;
    bool disableOrderButtons = false;
    bool applyCommentary = false;
};
MemberStatusOutcome memberStatusFor(int memberStatus, int accountState);
