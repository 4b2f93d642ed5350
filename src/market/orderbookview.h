#pragma once

// The five-level book: name label, a four-by-four summary of the product's day (summary grid)
// and the book grid with volume bars and the bid/ask balance bar.

#include "ui/colourscheme.h"
#include "protocol/recordstore.h"

#include <QColor>
#include <QString>
#include <QWidget>

class CellGrid;
class QFrame;
class QLabel;

// Logic of the book without widgets.
namespace booklogic {
// Integer text or "-" when the value is not positive (summary values).
QString positiveOrDash(int32_t v);
// Integer text or "-" for 0 (book prices and volumes).
QString nonZeroOrDash(int32_t v);
// Share of one volume against the largest one: 0 when v or max is 0.
float barFraction(int32_t v, int32_t max);
// Whole percent of bid total in (bid + ask); 0 when both are 0.
int balancePercent(int64_t bidTotal, int64_t askTotal);

struct Colours
{
    QColor background, name, text, up, down, flat;
};
const Colours &coloursFor(ChartStyle s);
// Up/down/flat of an integer text against the reference price; non-numeric -> flat.
QColor priceColour(QStringView text, int32_t reference, const Colours &c);
} // namespace booklogic

class OrderBookView : public QWidget
{
    Q_OBJECT
public:
    explicit OrderBookView(QWidget *parent = nullptr);

    static constexpr int SummaryMinHeight = 251;  // the summary shows only above this height

    void reset();
    void setProductId(const QString &id) { m_productId = id.trimmed(); }
    void setProductName(const QString &name);
    void setReferencePrice(int32_t ref) { m_reference = ref; }
    // Copy the quote; refresh when it is the book's product and its market state is below 2.
    void quoteUpdate(QByteArrayView quote);
    void setChartStyle(ChartStyle s);

    QString productId() const { return m_productId; }
    QString productName() const { return m_productName; }
    int32_t referencePrice() const { return m_reference; }
    ChartStyle chartStyle() const { return m_style; }

    CellGrid *summaryGrid() const { return m_summaryGrid; }
    CellGrid *bookGrid() const { return m_bookGrid; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QFrame *summaryPanel() const { return m_summaryPanel; }
    // Apply the height rule now (also done on every resize).
    void relayout();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void resetSummary();
    void resetBook();
    void refreshSummary(const QuoteRecord &q);
    void refreshBook(const QuoteRecord &q);
    void applyStyle();

    QString m_productId, m_productName;
    int32_t m_reference = 0;
    QuoteCopy m_quote{};
    ChartStyle m_style = ChartStyle::Dark;

    QFrame *m_namePanel;
    QLabel *m_nameLabel;
    QFrame *m_summaryPanel;
    CellGrid *m_summaryGrid;
    CellGrid *m_bookGrid;
};
