#include "info/historyfill.h"

#include "protocol/recordtexts.h"
#include "ui/cellgrid.h"

#include <QSet>

#include <algorithm>

namespace {

using namespace HistoryColours;

constexpr Qt::Alignment Centre = Qt::AlignCenter;
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

void put(CellModel &m, int row, int col, const QString &text, const QColor &fg = {}, Qt::Alignment a = Left)
{
    Cell c;
    c.text = text;
    c.foreground = fg;
    c.alignment = a;
    m.setCell(row, col, c);
}

void resetGrid(CellModel &m, const QStringList &headers, int rows)
{
    // clear in place: a change of the column count would reset the view's column widths.
    if (m.columns() != headers.size())
        m.setColumnCount(int(headers.size()));
    m.clearCells();
    m.clearMerges();
    m.setRowCount(rows);
    for (int c = 0; c < headers.size(); ++c)
        put(m, 0, c, headers[c], {}, Centre);
}

// Grids that list from "header plus one empty row": the first record fills that row.
int listRows(int n) { return 1 + (n > 0 ? n : 1); }

QString priceOrEmpty(qint32 v) { return v == RecordText::None ? QString() : QString::number(v); }
QString numberOrZero(qint32 v) { return v == RecordText::None ? QStringLiteral("0") : QString::number(v); }

bool isLong(int side) { return side == 1; }
QColor sideColour(int side) { return isLong(side) ? Red : Lime; }
Qt::Alignment sideAlign(int side) { return isLong(side) ? Left : Right; }

QColor profitColour(qint64 v) { return v > 0 ? Red : (v < 0 ? Lime : White); }
QColor pointsColour(const QString &t) { return t.contains(QStringLiteral("▼")) ? Lime : Red; }

bool passes(const QString &classCode, const QString &filter)
{
    return filter.isEmpty() || classCode.trimmed() == filter.trimmed();
}

const QStringList SettlementHeaders = {QStringLiteral(" "),          QStringLiteral("日期"),
                                       QStringLiteral("預設額度"),   QStringLiteral("昨日餘額"),
                                       QStringLiteral("今日儲值(總)"), QStringLiteral("今日損益"),
                                       QStringLiteral("留倉預扣"),   QStringLiteral("餘額"),
                                       QStringLiteral("手續費(總)"), QStringLiteral("口數(總)")};

} // namespace

// ---------------------------------------------------------------- settlement history

QColor settlementAmountColour(const QString &text)
{
    return QString::compare(text, QStringLiteral("0")) > 0 ? Red : Lime;
}

void clearSettlementGrid(CellModel &m, const QString &placeholder)
{
    resetGrid(m, SettlementHeaders, 3);
    if (!placeholder.isEmpty())
        put(m, 1, 1, placeholder, Red, Centre);
}

int fillSettlementGrid(CellModel &m, const Store<SettlementRecord> &store)
{
    const int n = store.count();
    if (n == 0) {
        clearSettlementGrid(m, NoDataText);
        return 0;
    }
    RowUpdate batch(&m);
    resetGrid(m, SettlementHeaders, n + 2);
    qint64 profit = 0, fees = 0, lots = 0;
    for (int i = 0; i < n; ++i) {
        const SettlementRecord r = store.at(i);
        const int row = i + 1;
        Cell button;
        button.kind = CellKind::Button;
        button.text = QStringLiteral("明細");
        button.foreground = Black;
        button.alignment = Centre;
        m.setCell(row, 0, button);
        put(m, row, 1, RecordText::date(r.date()), {}, Centre);
        put(m, row, 2, QString::number(r.defaultQuota()), {}, Centre);
        const QString yesterday = QString::number(r.yesterdayBalance());
        put(m, row, 3, yesterday, settlementAmountColour(yesterday), Centre);
        put(m, row, 4, QString::number(r.todayTopUps()), {}, Centre);
        const QString today = QString::number(r.todayProfit());
        put(m, row, 5, today, settlementAmountColour(today), Centre);
        put(m, row, 6, QString::number(r.holdDeduction()), Yellow, Centre);
        const QString balance = QString::number(r.balance());
        put(m, row, 7, balance, settlementAmountColour(balance), Centre);
        put(m, row, 8, QString::number(r.totalFees()), {}, Centre);
        put(m, row, 9, QString::number(r.totalLots()), {}, Centre);
        profit += r.todayProfit();
        fees += r.totalFees();
        lots += r.totalLots();
    }
    const int totals = n + 1;
    const QString sum = QString::number(profit);
    put(m, totals, 5, sum, settlementAmountColour(sum), Centre);
    put(m, totals, 8, QString::number(fees), {}, Centre);
    put(m, totals, 9, QString::number(lots), {}, Centre);
    return n;
}

// ---------------------------------------------------------------- settlement details

QString historyOrderStatus(int state, int typeCode, int source, qint32 hold)
{
    QString text = RecordText::orderState(state);
    if (typeCode == RecordText::None)
        return text;
    if (state != 2 && (state < 2 || (source >= 1 && source <= 4))) {
        if (hold < 1) {
            if (typeCode >= 0 && typeCode <= 3)
                text += RecordText::typeCode(typeCode);
        } else {
            text = RecordText::typeCode(2);
        }
    }
    if (source == 0) {
        if (hold < 1) {
            if (typeCode >= 4 && typeCode <= 15)
                text = RecordText::typeCode(typeCode);
        } else {
            text = RecordText::typeCode(2);
        }
    }
    return text;
}

QString heldPositionStatus(int typeCode, qint32 hold)
{
    if (typeCode == RecordText::None)
        return {};
    return hold < 1 ? RecordText::typeCode(typeCode) : RecordText::typeCode(2);
}

bool isHeldPosition(const HistoryTradeRecord &p)
{
    return (p.holdDeduction() >= 1 && p.holdFlag() == 0) || p.carriedFlag() != 0;
}

bool isClosedPosition(const HistoryTradeRecord &p)
{
    return (p.holdDeduction() == 0 && p.holdFlag() == 0) || (p.holdDeduction() > 0 && p.holdFlag() != 0);
}

int fillHistoryOrders(CellModel &m, const Store<OrderRecord> &orders, const QString &filter)
{
    static const QStringList headers = {
        QStringLiteral("單號"),   QStringLiteral("商品"),     QStringLiteral("多空"),     QStringLiteral("倒"),
        QStringLiteral("委託價"), QStringLiteral("口數"),     QStringLiteral("成交價"),   QStringLiteral("下單時間"),
        QStringLiteral("完成時間"), QStringLiteral("型別"), QStringLiteral("狀態")};
    QVector<int> listed;
    for (int i = 0; i < orders.count(); ++i)
        if (passes(orders.at(i).classCode(), filter))
            listed.append(i);
    RowUpdate batch(&m);
    resetGrid(m, headers, listRows(int(listed.size())));
    int row = 1;
    for (int i : listed) {
        const OrderRecord o = orders.at(i);
        const QString status = historyOrderStatus(o.state(), o.typeCode(), o.source(), o.holdDeduction());
        const QColor fg = status.contains(QStringLiteral("刪單")) ? Grey : sideColour(o.side());
        QString price;
        if (o.priceKind() == 1)
            price = QString::number(o.limitPrice());
        else
            price = RecordText::priceKind(o.priceKind());
        put(m, row, 0, QString::number(o.orderNumber()), fg, Centre);
        put(m, row, 1, o.productName(), Yellow, Left);
        put(m, row, 2, RecordText::side(o.side()), fg, sideAlign(o.side()));
        put(m, row, 3, o.reverseFlag() ? QStringLiteral("倒") : QString(), fg, Centre);
        put(m, row, 4, price, fg, Right);
        put(m, row, 5, QString::number(o.quantity()), fg, Centre);
        put(m, row, 6, priceOrEmpty(o.fillPrice()), fg, Right);
        put(m, row, 7, RecordText::timeOfDay(o.orderTime(), {}), fg, Centre);
        put(m, row, 8, RecordText::timeOfDay(o.completionTime(), {}), fg, Centre);
        put(m, row, 9, RecordText::source(o.source()), fg, Centre);
        put(m, row, 10, status, fg, Left);
        ++row;
    }
    return int(listed.size());
}

int fillHeldPositions(CellModel &m, const Store<HistoryTradeRecord> &positions, const QString &filter)
{
    static const QStringList headers = {QStringLiteral("單號"), QStringLiteral("商品"),   QStringLiteral("多空"),
                                        QStringLiteral("口數"), QStringLiteral("成交價"), QStringLiteral("手續費"),
                                        QStringLiteral("停損"), QStringLiteral("停利"),   QStringLiteral("點數"),
                                        QStringLiteral("損益"), QStringLiteral("天數"),   QStringLiteral("狀態")};
    QVector<int> listed;
    for (int i = 0; i < positions.count(); ++i) {
        const HistoryTradeRecord p = positions.at(i);
        if (passes(p.classCode(), filter) && isHeldPosition(p))
            listed.append(i);
    }
    RowUpdate batch(&m);
    resetGrid(m, headers, listRows(int(listed.size())));
    int row = 1;
    for (int i : listed) {
        const HistoryTradeRecord p = positions.at(i);
        const QColor fg = sideColour(p.side());
        const QString points = RecordText::signedPoints(p.profitPoints());
        put(m, row, 0, QString::number(p.openOrderNumber()), fg, Centre);
        put(m, row, 1, p.productName(), Yellow, Left);
        put(m, row, 2, RecordText::side(p.side()), fg, sideAlign(p.side()));
        put(m, row, 3, QString::number(p.quantity()), fg, Centre);
        put(m, row, 4, priceOrEmpty(p.openFillPrice()), fg, Right);
        put(m, row, 5, numberOrZero(p.holdFee()), fg, Right);
        put(m, row, 6, QString::number(p.stopLoss()), White, Centre);
        put(m, row, 7, QString::number(p.stopProfit()), White, Centre);
        put(m, row, 8, points, pointsColour(points), Right);
        put(m, row, 9, QString::number(p.profitAmount()), profitColour(p.profitAmount()), Right);
        put(m, row, 10, numberOrZero(p.daysHeld()), White, Centre);
        put(m, row, 11, heldPositionStatus(p.typeCode(), p.holdDeduction()), fg, Left);
        ++row;
    }
    return int(listed.size());
}

int fillClosedHistory(CellModel &m, const Store<HistoryTradeRecord> &positions, const QString &filter)
{
    static const QStringList headers = {QStringLiteral("商品"),     QStringLiteral("多空"),   QStringLiteral("口數"),
                                        QStringLiteral("手續費"),   QStringLiteral("新倉單號"), QStringLiteral("成交價"),
                                        QStringLiteral("平倉單號"), QStringLiteral("成交價"), QStringLiteral("損益點數"),
                                        QStringLiteral("損益"),     QStringLiteral("平倉時間")};
    QVector<int> listed;
    for (int i = 0; i < positions.count(); ++i) {
        const HistoryTradeRecord p = positions.at(i);
        if (passes(p.classCode(), filter) && isClosedPosition(p))
            listed.append(i);
    }
    RowUpdate batch(&m);
    resetGrid(m, headers, listRows(int(listed.size())));
    int row = 1;
    for (int i : listed) {
        const HistoryTradeRecord p = positions.at(i);
        const QColor fg = sideColour(p.side());
        const QString points = RecordText::signedPoints(p.profitPoints());
        put(m, row, 0, p.productName(), Yellow, Left);
        put(m, row, 1, RecordText::side(p.side()), fg, sideAlign(p.side()));
        put(m, row, 2, QString::number(p.quantity()), fg, Centre);
        put(m, row, 3, QString::number(p.fee()), fg, Centre);
        put(m, row, 4, QString::number(p.openOrderNumber()), White, Centre);
        put(m, row, 5, priceOrEmpty(p.openFillPrice()), fg, Right);
        put(m, row, 6, QString::number(p.closeOrderNumber()), White, Centre);
        put(m, row, 7, QString::number(p.closeFillPrice()), fg, Right);
        put(m, row, 8, points, pointsColour(points), Right);
        put(m, row, 9, QString::number(p.profitAmount()), profitColour(p.profitAmount()), Right);
        put(m, row, 10, RecordText::dateTime(p.closeTime()), fg, Centre);
        ++row;
    }
    return int(listed.size());
}

QVector<StatGroup> buildStatGroups(const Store<ProductMasterRecord> &master, const Store<HistoryTradeRecord> &positions)
{
    QVector<StatGroup> groups;
    QSet<QString> seen;
    for (int k = 0; k < master.count(); ++k) {
        const QString classCode = master.at(k).classCode().trimmed();
        for (int i = positions.count() - 1; i >= 0; --i) {
            const HistoryTradeRecord p = positions.at(i);
            if (p.classCode().trimmed() != classCode)
                continue;
            const QString id = p.productId().trimmed();
            if (seen.contains(id))
                continue;
            seen.insert(id);
            groups.append({id, p.productName()});
        }
    }
    return groups;
}

void fillStatistics(CellModel &m, const QVector<StatGroup> &groups, const Store<HistoryTradeRecord> &positions)
{
    static const QStringList headers = {QStringLiteral("商品"),   QStringLiteral("總多"), QStringLiteral("總空"),
                                        QStringLiteral("總口數"), QStringLiteral("手續費"), QStringLiteral("損益"),
                                        QStringLiteral("留倉預扣")};
    RowUpdate batch(&m);
    resetGrid(m, headers, listRows(int(groups.size())));
    int row = 1;
    for (const StatGroup &g : groups) {
        QString name = g.label;
        qint64 longs = 0, shorts = 0, fees = 0, profit = 0, hold = 0;
        for (int i = 0; i < positions.count(); ++i) {
            const HistoryTradeRecord p = positions.at(i);
            if (p.productId().trimmed() != g.productId)
                continue;
            name = p.productName();
            if (p.daysHeld() == 0) {
                if (p.side() == 1)
                    longs += p.quantity();
                else if (uint8_t(p.side()) == 255)
                    shorts += p.quantity();
            }
            fees += p.fee();
            profit += p.profitAmount();
            if (p.holdDeduction() > 0 && p.holdFlag() == 0 && p.holdKind() != 0)
                hold += p.holdDeduction();
        }
        put(m, row, 0, name, Yellow, Left);
        put(m, row, 1, QString::number(longs), {}, Centre);
        put(m, row, 2, QString::number(shorts), {}, Centre);
        put(m, row, 3, QString::number(longs + shorts), {}, Centre);
        put(m, row, 4, QString::number(fees), {}, Centre);
        put(m, row, 5, QString::number(profit), profit < 0 ? Lime : Red, Left);
        put(m, row, 6, QString::number(hold), Yellow, Centre);
        ++row;
    }
}

QString historyProductName(const QString &name)
{
    const int space = int(name.indexOf(QLatin1Char(' ')));
    if (space < 0)
        return {};
    return name.left(space).trimmed();
}

QVector<ProductFilterEntry> productFilterEntries(const Store<ProductMasterRecord> &master)
{
    QVector<ProductFilterEntry> entries;
    QSet<QString> seen;
    for (int k = 0; k < master.count(); ++k) {
        const ProductMasterRecord p = master.at(k);
        const QString name = historyProductName(p.productName());
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        entries.append({name, p.classCode().trimmed()});
    }
    return entries;
}

// ---------------------------------------------------------------- ticks

namespace {
const QStringList TickHeaders = {QStringLiteral("時間"), QStringLiteral("成交價"), QStringLiteral("單量")};
}

void clearTickGrid(CellModel &m, const QString &placeholder)
{
    resetGrid(m, TickHeaders, 2);
    if (!placeholder.isEmpty())
        put(m, 1, 0, placeholder, Red, Left);
}

int fillTicks(CellModel &m, const Store<HistoryTickRecord> &ticks, qint32 ref)
{
    const int n = ticks.count();
    if (n == 0) {
        clearTickGrid(m, NoDataText);
        return 0;
    }
    RowUpdate batch(&m);
    resetGrid(m, TickHeaders, n + 1);
    qint32 previous = 0;
    for (int i = 0; i < n; ++i) {
        const HistoryTickRecord t = ticks.at(i);
        const int row = i + 1;
        const qint32 price = t.price();
        const QColor priceFg = price == ref ? White : (price > ref ? Red : Lime);
        const QColor volumeFg = price > previous ? Red : (price < previous ? Lime : QColor());
        put(m, row, 0, RecordText::timeOfDay(t.time(), {}), {}, Left);
        put(m, row, 1, QString::number(price), priceFg, Right);
        put(m, row, 2, QString::number(t.volume()), volumeFg, Right);
        previous = price;
    }
    return n;
}

QVector<TickProductEntry> tickProductEntries(const Store<ProductMasterRecord> &master, const Store<QuoteRecord> &quotes)
{
    QVector<TickProductEntry> entries;
    for (int k = 0; k < master.count(); ++k) {
        const ProductMasterRecord p = master.at(k);
        int q = -1;
        for (int i = 0; i < quotes.count(); ++i) {
            if (quotes.at(i).productIdBytes() == p.productIdBytes()) {
                q = i;
                break;
            }
        }
        if (q < 0)
            continue;
        // The whole name: two contracts of one class differ only by their month.
        const QString name = p.productName().simplified();
        const QString id = p.productId().trimmed();
        if (name.isEmpty()
            || std::any_of(entries.cbegin(), entries.cend(), [&id](const TickProductEntry &e) { return e.productId == id; }))
            continue;
        entries.append({name, id, quotes.at(q).tradingDate()});
    }
    return entries;
}

// ---------------------------------------------------------------- top-ups

namespace {
const QStringList TopUpHeaders = {QStringLiteral("NO."), QStringLiteral("儲值金額"), QStringLiteral("類型"),
                                  QStringLiteral("儲值日期")};
}

void clearTopUpGrid(CellModel &m, const QString &placeholder)
{
    resetGrid(m, TopUpHeaders, 2);
    if (!placeholder.isEmpty())
        put(m, 1, 1, placeholder, Red, Centre);
}

int fillTopUps(CellModel &m, const Store<TopUpRecord> &store)
{
    const int n = store.count();
    if (n == 0) {
        clearTopUpGrid(m, NoDataText);
        return 0;
    }
    RowUpdate batch(&m);
    resetGrid(m, TopUpHeaders, n + 1);
    for (int i = 0; i < n; ++i) {
        const TopUpRecord r = store.at(i);
        put(m, i + 1, 0, QString::number(r.number()), {}, Centre);
        put(m, i + 1, 1, QString::number(r.amount()), {}, Centre);
        put(m, i + 1, 2, RecordText::topUpType(r.type()), {}, Centre);
        put(m, i + 1, 3, RecordText::dateTime(r.dateTime()), {}, Centre);
    }
    return n;
}

// ---------------------------------------------------------------- operation log

namespace {
const QStringList LogHeaders = {QStringLiteral("NO."), QStringLiteral("操作內容"), QStringLiteral("時間"),
                                QStringLiteral("來源 IP")};
}

QStringList logHeaders()
{
    return LogHeaders;
}

QStringList logRecordTexts(const OperationLogRecord &r)
{
    return {QString::number(r.number()), r.operation(), RecordText::dateTime(r.time()), r.sourceAddress()};
}

void clearLogGrid(CellModel &m, const QString &placeholder, int pageRows)
{
    resetGrid(m, LogHeaders, std::max(pageRows, 1) + 1);
    if (!placeholder.isEmpty())
        put(m, 1, 1, placeholder, Red, Left);
}

bool fillLogPage(CellModel &m, const Store<OperationLogRecord> &store, int page, int pageRows,
                 const QVector<int> &order)
{
    pageRows = std::max(pageRows, 1);
    if (store.isEmpty()) {
        clearLogGrid(m, NoDataText, pageRows);
        return false;
    }
    RowUpdate batch(&m);
    clearLogGrid(m, {}, pageRows);
    const qint64 first = qint64(pageRows) * (page - 1);
    for (int k = 0; k < pageRows; ++k) {
        const qint64 n = first + k;
        if (n < 0 || n >= store.count())
            break;
        const int i = order.size() == store.count() ? order[int(n)] : int(n);
        if (i < 0 || i >= store.count())
            continue;
        const OperationLogRecord r = store.at(i);
        put(m, k + 1, 0, QString::number(r.number()), Yellow, Centre);
        // Long operation texts wrap inside the tall log rows (the grid hands the flags to drawText).
        put(m, k + 1, 1, r.operation(), {}, Qt::Alignment(QFlag(int(Left) | Qt::TextWordWrap)));
        put(m, k + 1, 2, RecordText::dateTime(r.time()), {}, Centre);
        put(m, k + 1, 3, r.sourceAddress(), Yellow, Centre);
    }
    return true;
}
