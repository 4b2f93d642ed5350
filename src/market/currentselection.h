#pragma once

// The product the whole main window works on: picked on the quote board, in the order bar's
// product box, or the first product after each quote snapshot. One instance lives in the market
// host; other views read it (and are told of changes through MarketHost::selectionChanged).

#include <QString>

#include <cstdint>

struct CurrentSelection
{
    int row = -1;            // selected board row (counts from 1; -1 = none underlined)
    QString classCode;       // trimmed class code
    QString productId;       // trimmed product identifier
    QString productName;     // full display name
    int32_t referencePrice = 0;  // previous close of the product
    double tradingDate = 0.0;    // day count (days since 1899-12-30)

    bool hasProduct() const { return !productId.isEmpty(); }
    void clear()
    {
        row = -1;
        classCode.clear();
        productId.clear();
        productName.clear();
        referencePrice = 0;
        tradingDate = 0.0;
    }
};
