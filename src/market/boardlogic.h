#pragma once

// What the quote board shows, without any widget: cell texts, colour rules, status texts, the
// break test and the position column sums.

#include "ui/colourscheme.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

inline constexpr int BoardColumnCount = 16;

enum BoardColumn : int {
    ColName = 0,
    ColPosition = 1,
    ColCloseAtClose = 2,
    ColBid = 3,
    ColAsk = 4,
    ColLast = 5,
    ColChange = 6,
    ColChangePercent = 7,
    ColTickVolume = 8,
    ColTotalVolume = 9,
    ColReference = 10,
    ColSettlement = 11,
    ColOpen = 12,
    ColHigh = 13,
    ColLow = 14,
    ColStatus = 15,
};

// Header texts of row 0 and their alignments.
const std::array<QString, BoardColumnCount> &boardHeaders();
Qt::Alignment boardHeaderAlignment(int col);
// Alignment of a product-row cell.
Qt::Alignment boardCellAlignment(int col);

// Plain quote values the board writes (read from the quote record).
struct QuoteValues
{
    int32_t bid = 0, ask = 0, last = 0, tickVolume = 0, totalVolume = 0;
    int32_t reference = 0, open = 0, high = 0, low = 0, settlement = 0;
    double tradeTime = 0.0;
    uint8_t marketState = 0;
    uint8_t noNewPosition = 0;
};

// An integer, or "-" for 0.
QString formatBoardValue(int32_t v);
// last - reference when both are non-zero, else "-".
QString formatChange(int32_t last, int32_t reference);
// (last - reference) / open * 100 as "%.2f" when last, reference and open are non-zero and open
// is positive, else "-".
QString formatChangePercent(int32_t last, int32_t reference, int32_t open);

// Texts of columns 3..14 for a quote (index = column; other columns empty).
std::array<QString, BoardColumnCount> boardQuoteTexts(const QuoteValues &q);

// Status text of column 15. tradable: the product's tradable flag is 1.
QString boardStatusText(bool tradable, uint8_t marketState, bool inBreak, bool noNewPosition);
// "收盤", "休息中" or "暫停交易" in the text.
bool isInactiveStatus(QStringView status);

// Integer value of a cell text; false when the text is not an integer ("-", empty).
bool cellInteger(QStringView text, int64_t *value);

// Font colour of a product-row cell (row > 0) from the texts of its row; an invalid colour means
// the grid's default colour. texts: the sixteen cell texts of the row.
QColor boardCellColour(int col, QStringView cellText, QStringView lastText, QStringView referenceText,
                       ColourScheme scheme);

// Break test on plain day-count values. tradeTime is moved 4 seconds later and cut to whole
// seconds of its time of day; the periods are compared as times of day.
// 1 = between trading periods, 0 = inside one, 255 = a period time is not positive.
int breakTest(double tradeTime, double s1, double e1, double s2, double e2);
// Seconds since midnight of a day count, whole seconds.
int timeOfDaySeconds(double dayCount);

// Sum of the open lots of one product and the side of the last matching position.
struct PositionSum
{
    int64_t quantity = 0;
    int lastSide = 0;  // 0 none, 1 long, -1 short
    void add(int8_t side, int32_t qty)
    {
        quantity += qty;
        lastSide = side == 1 ? 1 : -1;
    }
    QString text() const { return quantity == 0 ? QString() : QString::number(quantity); }
    // Background of column 1: red for a last long, green for a last short, none without positions.
    QColor background() const
    {
        if (lastSide == 0)
            return {};
        return lastSide == 1 ? QColor(255, 0, 0) : QColor(0, 128, 0);
    }
};

// Point size of a font-size setting: 1..4 -> 10, 11, 12, 14; anything else 0.
int boardPointSize(int setting);

// Short name of a product: its name up to the first blank, trimmed.
QString shortProductName(const QString &name);

// Height of the full board: rows x row height + header + 6; 200 without rows.
int fullBoardHeight(int rowCount, int rowHeight, int headerHeight);
