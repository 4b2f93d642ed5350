#pragma once

// The tick list ("報價明細"): one row per trade with time, price, change and volume, oldest at the
// top. It keeps the newest 500 to 510 ticks: once all 510 rows are used, the oldest ten go (one
// shift per ten ticks instead of one per tick). With auto-scroll on it follows the newest tick;
// with it off the rows being read stay in place and a marker says that new ticks arrived.

#include "ui/colourscheme.h"
#include "protocol/recordstore.h"

#include <QWidget>

class CellGrid;
class QCheckBox;
class QHeaderView;
class QLabel;
class QPushButton;
class QStandardItemModel;

namespace ticklogic {
struct Colours
{
    QColor up, down, flat, time, gridLines, background;
    bool banding;
};
const Colours &coloursFor(ChartStyle s);
// "HH:nn:ss" of a day count; "-" when not positive.
QString tickTime(double tradeTime);
} // namespace ticklogic

class TickListView : public QWidget
{
    Q_OBJECT
public:
    explicit TickListView(QWidget *parent = nullptr);

    static constexpr int GridRows = 510;
    static constexpr int DroppedAtOnce = 10;

    void reset();
    void setProductId(const QString &id);
    void setProductName(const QString &name);
    void setReferencePrice(int32_t ref) { m_reference = ref; }
    // Deferred append: the quote is kept and appended once the event loop runs (unless state 2).
    void appendFirstQuote(QByteArrayView quote);
    void append(QByteArrayView quote);
    void setChartStyle(ChartStyle s);
    void setFontSize(int points);
    // Columns as wide as their widest text, header included (after a font-size change).
    void fitColumnsToContent();

    QString productId() const { return m_productId; }
    QString productName() const { return m_productName; }
    int32_t referencePrice() const { return m_reference; }
    // Ticks the list holds now.
    int tickCount() const { return m_tickCount; }
    // The "new ticks below" marker is shown (auto-scroll off and ticks arrived out of view).
    bool newTicksMarked() const;
    ChartStyle chartStyle() const { return m_style; }

    CellGrid *tickGrid() const { return m_tickGrid; }
    QCheckBox *autoScrollBox() const { return m_autoScrollBox; }
    QHeaderView *columnHeader() const { return m_columnHeader; }
    QLabel *nameLabel() const { return m_nameLabel; }

signals:
    // The product whose ticks the list takes changed (empty after a reset).
    void productChanged(const QString &productId);

private:
    void appendNow(const QuoteRecord &q);
    void dropOldest(int n);
    void clearRows();
    void scrollToNewest();
    void updateMarker();
    void headerResized();

    QString m_productId, m_productName;
    int32_t m_reference = 0;
    int m_tickCount = 0;
    QuoteCopy m_lastTick{};
    QuoteCopy m_pending{};
    bool m_hasPending = false;
    quint64 m_pendingSerial = 0;
    ChartStyle m_style = ChartStyle::Dark;
    int m_fontSize = 10;

    QCheckBox *m_autoScrollBox;
    QPushButton *m_newTicksMarker;
    QLabel *m_nameLabel;
    QHeaderView *m_columnHeader;
    QStandardItemModel *m_headerModel;
    CellGrid *m_tickGrid;
};
