#pragma once

// Cell texts, colours and alignment of the history grids, written into a CellModel so that the
// dialogs only show them and tests read them without a window. Row 0 is the header row.

#include "protocol/recordstore.h"

#include <QColor>
#include <QString>
#include <QVector>

class CellModel;

namespace HistoryColours {
inline const QColor Red(255, 0, 0);
inline const QColor Lime(0, 255, 0);
inline const QColor Yellow(255, 255, 0);
inline const QColor Grey(128, 128, 128);
inline const QColor Aqua(0, 255, 255);
inline const QColor White(255, 255, 255);
inline const QColor Black(0, 0, 0);
} // namespace HistoryColours

inline const QString NoDataText = QStringLiteral("無資料");
inline const QString QueryingText = QStringLiteral("查詢資料中...");
inline const QString TimedOutText = QStringLiteral("查詢逾時，請重試");

// ---------------------------------------------------------------- settlement history
inline constexpr int SettlementColumns = 10;
// Header plus two empty rows; placeholder (if any) in column 1 of row 1, in red.
void clearSettlementGrid(CellModel &m, const QString &placeholder = {});
// One row per record, a "明細" button in column 0, a totals row; "無資料" when empty.
// Returns the record count.
int fillSettlementGrid(CellModel &m, const Store<SettlementRecord> &store);
// The red/lime rule of the balance columns: red when the text compares above "0".
QColor settlementAmountColour(const QString &text);

// ---------------------------------------------------------------- settlement details
// Status of a history order ("所有單").
QString historyOrderStatus(int state, int typeCode, int source, qint32 holdDeduction);
// Status of a held position ("在倉轉新單").
QString heldPositionStatus(int typeCode, qint32 holdDeduction);

bool isHeldPosition(const HistoryTradeRecord &p);   // listed in "在倉轉新單"
bool isClosedPosition(const HistoryTradeRecord &p); // listed in "已平倉"

// Each fill clears to the header and one empty row and lists the records passing the class
// filter (empty = all) in store order. Returns the number of rows listed.
int fillHistoryOrders(CellModel &m, const Store<OrderRecord> &orders, const QString &classFilter);
int fillHeldPositions(CellModel &m, const Store<HistoryTradeRecord> &positions, const QString &classFilter);
int fillClosedHistory(CellModel &m, const Store<HistoryTradeRecord> &positions, const QString &classFilter);

struct StatGroup
{
    QString productId;
    QString label;
};
// Groups of the "統計" tab: master products in order, each adding the products of its class
// found walking the positions from the last to the first.
QVector<StatGroup> buildStatGroups(const Store<ProductMasterRecord> &master,
                                   const Store<HistoryTradeRecord> &positions);
void fillStatistics(CellModel &m, const QVector<StatGroup> &groups, const Store<HistoryTradeRecord> &positions);

struct ProductFilterEntry
{
    QString shortName;
    QString classCode;
};
// Entries after "所有單": short names (display name up to the first space) in master order,
// without repeats; names without a space are skipped.
QVector<ProductFilterEntry> productFilterEntries(const Store<ProductMasterRecord> &master);
// Display name up to its first space, trimmed; empty without a space.
QString historyProductName(const QString &name);

// ---------------------------------------------------------------- ticks, top-ups, operation log
inline constexpr int TickColumns = 3;
void clearTickGrid(CellModel &m, const QString &placeholder = {});
int fillTicks(CellModel &m, const Store<HistoryTickRecord> &ticks, qint32 referencePrice);

struct TickProductEntry
{
    QString label; // the display name with its month ("台指期 2701"), spaces collapsed
    QString productId;
    double tradingDate = 0;
};
// Contracts of the master that have a quote, in master order, each once (by product identifier);
// products with a blank name are skipped.
QVector<TickProductEntry> tickProductEntries(const Store<ProductMasterRecord> &master,
                                             const Store<QuoteRecord> &quotes);

inline constexpr int TopUpColumns = 4;
void clearTopUpGrid(CellModel &m, const QString &placeholder = {});
int fillTopUps(CellModel &m, const Store<TopUpRecord> &store);

inline constexpr int LogColumns = 4;
inline constexpr int LogPageRows = 30;
// Header and one row per entry of a page (30 unless chosen otherwise); placeholder in
// (column 1, row 1).
void clearLogGrid(CellModel &m, const QString &placeholder = {}, int pageRows = LogPageRows);
// Rows 1.. get the records of page p (1-based) of pageRows each, taken in the given order of
// store indices (empty = store order); false (and "無資料") for an empty store.
bool fillLogPage(CellModel &m, const Store<OperationLogRecord> &store, int page, int pageRows = LogPageRows,
                 const QVector<int> &order = {});
// The four column texts of a log record, as the grid shows them.
QStringList logRecordTexts(const OperationLogRecord &r);
QStringList logHeaders();
