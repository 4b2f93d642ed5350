#pragma once

#include "protocol/recordstore.h"
#include "trading/tradinglist.h"

// "已平倉": closed positions, the newest record first.
class ClosedPositionList : public TradingList
{
    Q_OBJECT
public:
    enum Column {
        ColName = 0, ColSide, ColQty, ColFee, ColOpenNo, ColOpenFill, ColCloseNo, ColCloseFill, ColPoints,
        ColProfit, ColCloseTime, ColumnCount
    };

    explicit ClosedPositionList(TradingContext *ctx, QWidget *parent = nullptr);

    void setClosed(const Store<ClosedPositionRecord> *closed);
    void refill();
    void setClassFilter(const QString &classCode);
    void setClosedFontSize(int points) { setFontPoints(points); }
    void setClosedColours() { applyScheme(); refill(); }
    // Credits each record's profit to the first master product of its product or class.
    void creditRealised();

protected:
    QList<int> fitColumns() const override;

private:
    const Store<ClosedPositionRecord> *m_closed = nullptr;
    QString m_classFilter;
};
