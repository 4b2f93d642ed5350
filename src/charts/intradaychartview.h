#pragma once

// The intraday minute chart: a price line with one point per minute over volume bars, the
// previous close as reference line with the price axis centred on it, and a header with the
// latest time, price, change and volume.
//
// Wiring in the main window (stores and the quote socket belong to the main window):
//   auto *chart = new IntradayChartView(&stores, tab);          // client-aligned on "走勢圖"
//   chart->setQuoteChannel(quoteSocket);                    // whenever the socket object changes
//   QuoteEvents::minuteChartProduct()   -> chart->productId()
//   QuoteEvents::minuteDataComplete()   -> chart->minuteDataComplete(serverDateTime)
//   tick-detail step, each quote        -> chart->tickUpdate(quote)   (other products ignored)
//   quote of productId() with market state 2 -> chart->resetTradingDay(serverDateTime)
//   product change / tab switch         -> chart->requestMinuteData(productId)
//   preference change                   -> chart->setChartStyle(style)
// The widget may be re-parented into a separate window and back; it keeps its data.

#include "charts/chartcanvas.h"
#include "charts/charttypes.h"
#include "charts/minutechartlogic.h"

#include "protocol/records.h"
#include "protocol/recordstore.h"

#include <QColor>
#include <QIODevice>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;

// Colours of the minute chart in the two styles.
struct IntradayChartColors
{
    QColor background;
    QColor gradientStart;
    QColor gradientEnd;
    QColor up;
    QColor down;
    QColor flat;
    QColor stockName;
    QColor labelText; // other header labels, volume-axis and time-axis labels
    QColor priceLine;
    QColor volumeBar;
    QColor cursor;
    QColor reference;

    static const IntradayChartColors &forStyle(ChartStyle style);
    QColor trendColor(PriceTrend t) const { return t == PriceTrend::Up ? up : t == PriceTrend::Down ? down : flat; }
};

// The header: name, time, price, change and volume, and the cursor switch.
class IntradayChartHeader : public QWidget
{
    Q_OBJECT
public:
    explicit IntradayChartHeader(QWidget *parent = nullptr);

    QString productName() const;
    // Also empties time, price, change and volume.
    void setProductName(const QString &name);
    void setTickTime(const QString &text);
    void setPrice(const QString &text);
    // Colours price and change by the marks in the text.
    void setChange(const QString &text);
    void setVolume(const QString &text);
    void setChartStyle(ChartStyle style);

signals:
    void cursorSwitched(bool on);

private:
    void recolour();

    QLabel *m_productNameLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_priceCaption = nullptr;  // "價："
    QLabel *m_priceLabel = nullptr;
    QLabel *m_changeLabel = nullptr;
    QLabel *m_volumeCaption = nullptr; // "量："
    QLabel *m_volumeLabel = nullptr;
    QCheckBox *m_cursorCheck = nullptr; // "十字線"
    ChartStyle m_style = ChartStyle::Dark;
};

// The drawing: series, axes, cursor with its lines and labels, and the message label.
class IntradayPlot : public ChartCanvas
{
    Q_OBJECT
public:
    // Annotation slots.
    enum { TimeChangeLabel = 0, PriceChangeLabel = 1, VolumeChangeLabel = 2 };

    explicit IntradayPlot(QWidget *parent = nullptr);

    // The reference line at the previous close.
    const ChartSeries *referenceSeries() const { return m_referenceSeries; }
    // One point per minute, left axis.
    const ChartSeries *priceSeries() const { return m_priceSeries; }
    // The minute's volume, right axis.
    const ChartSeries *volumeSeries() const { return m_volumeSeries; }
    // The horizontal line at the last price.
    const ChartSeries *lastPriceSeries() const { return m_lastPriceSeries; }
    // The cursor's horizontal lines at its price and volume.
    const ChartSeries *cursorPriceSeries() const { return m_cursorPriceSeries; }
    const ChartSeries *cursorVolumeSeries() const { return m_cursorVolumeSeries; }

    bool cursorVisible() const { return m_cursorVisible; }
    void setCursorVisible(bool on);

    // Resets extremes, axes, series and cursor labels, then plots every record in order.
    void setMinuteData(const Store<MinuteRecord> *list);
    const Store<MinuteRecord> *minuteData() const { return m_minuteData; }
    double referencePrice() const { return m_referencePrice; }
    void setReferencePrice(double price);
    QString startDate() const { return m_startDate; }
    void setStartDate(const QString &date) { m_startDate = date; }
    ChartStyle chartStyle() const { return m_style; }
    void setChartStyle(ChartStyle style);
    uint16_t overDay() const { return m_overDay; }
    void setOverDay(uint16_t v) { m_overDay = v; }

    void setMessage(const QString &text);
    QString message() const;

    // Lays the time axis out from start to end (minute keys); nothing when end is before start.
    void layoutTimeAxis(int64_t startKey, int64_t endKey);
    // Live point: a later minute is added, the current minute replaces the last point, an
    // earlier minute is ignored. False when the point was ignored.
    bool addLivePoint(const MinutePoint &p);
    // Empties series, extremes, axes, current minute and message.
    void reset();

    int64_t currentMinute() const { return m_currentKey; }
    int64_t currentMinuteVolume() const { return m_currentVolume; }
    const PriceScale &priceScale() const { return m_price; }
    const VolumeScale &volumeScale() const { return m_volume; }
    QString sessionStart() const { return m_sessionStart; }
    QString sessionEnd() const { return m_sessionEnd; }

signals:
    void valuesChanged(const QString &time, const QString &price, const QString &change, const QString &volume);

protected:
    void cursorMovedByUser(int x, int y, double xValue, double yValue) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void plotPoint(const MinutePoint &p, bool live, bool replaceLast);
    void applyPriceLabels();
    void applyVolumeLabels();
    void markLastPrice(double t, double price);
    void redrawReference();
    void placeMessage();
    void hideCursorMarks();
    // Scales, axes, series, cursor marks and the current minute start over.
    void clearPlot();
    void applyCursorAt(int index);
    const IntradayChartColors &colors() const { return IntradayChartColors::forStyle(m_style); }

    ChartSeries *m_referenceSeries = nullptr;
    ChartSeries *m_priceSeries = nullptr;
    ChartSeries *m_volumeSeries = nullptr;
    ChartSeries *m_lastPriceSeries = nullptr;
    ChartSeries *m_cursorPriceSeries = nullptr;
    ChartSeries *m_cursorVolumeSeries = nullptr;
    QLabel *m_messageLabel = nullptr;
    const Store<MinuteRecord> *m_minuteData = nullptr;
    double m_referencePrice = 0.0;
    QString m_startDate;
    ChartStyle m_style = ChartStyle::Dark;
    bool m_cursorVisible = true;
    uint16_t m_overDay = 0;
    PriceScale m_price;
    VolumeScale m_volume;
    int64_t m_currentKey = 0;
    int64_t m_currentVolume = 0;
    QString m_sessionStart = QStringLiteral("08:45");
    QString m_sessionEnd = QStringLiteral("13:45");
    int64_t m_axisStart = 0;
    int64_t m_axisEnd = 0;
    bool m_axisSet = false;
    int m_cursorIndex = -1;
};

class IntradayChartView : public QWidget
{
    Q_OBJECT
public:
    // stores may be null (a chart fed by hand); they are not owned.
    explicit IntradayChartView(ProtocolStores *stores = nullptr, QWidget *parent = nullptr);

    // The drawing, for the owner's look-ups of axes and series.
    IntradayPlot *plot() const { return m_plot; }

    void setStores(ProtocolStores *stores) { m_stores = stores; }
    // The quote channel; "not connected" means no device or a closed one.
    void setQuoteChannel(QIODevice *device) { m_channel = device; }

    QString productName() const { return m_header->productName(); }
    void setProductName(const QString &name) { m_header->setProductName(name); }
    const Store<MinuteRecord> *minuteData() const { return m_plot->minuteData(); }
    void setMinuteData(const Store<MinuteRecord> *list) { m_plot->setMinuteData(list); }
    double referencePrice() const { return m_plot->referencePrice(); }
    void setReferencePrice(double price) { m_plot->setReferencePrice(price); }
    // Restores the default session window.
    QString startDate() const { return m_plot->startDate(); }
    void setStartDate(const QString &date) { m_plot->setStartDate(date); }
    void setMessage(const QString &text) { m_plot->setMessage(text); }
    QString message() const { return m_plot->message(); }
    QString productId() const { return m_productId; }
    void setProductId(const QString &id) { m_productId = id; }
    QString startTime() const { return m_startTime; }
    void setStartTime(const QString &t) { m_startTime = t; }
    QString endTime() const { return m_endTime; }
    void setEndTime(const QString &t) { m_endTime = t; }
    uint16_t overDay() const { return m_plot->overDay(); }
    void setOverDay(uint16_t v) { m_plot->setOverDay(v); }
    ChartStyle chartStyle() const { return m_plot->chartStyle(); }
    void setChartStyle(ChartStyle style);

    // Default 08:45-13:45 window when neither end is set, then the time axis layout.
    void layoutSessionWindow();
    // Empties name, reference price, extremes, axes, series and message; keeps the product and the window.
    void clear();

    // Message 9003 for the product with its trading date from the quote store. False when the
    // quote channel is not connected (the chart then says so).
    bool requestMinuteData(const QString &productId);
    bool requestMinuteData(const QString &productId, double tradingDate);
    // The minute reply of productId() is complete: clear, choose the session window, reference
    // price, then plot the minute store. The caller empties the tick-detail queue afterwards.
    void minuteDataComplete(double serverDateTime);
    // A live quote from the tick pipeline; quotes of other products, and of a product whose
    // minute reply has not been loaded yet, are ignored.
    bool tickUpdate(const QuoteRecord &quote);
    bool addMinutePoint(const MinutePoint &point) { return m_plot->addLivePoint(point); }
    // A new trading day for productId(): clear, empty the minute store and load again.
    void resetTradingDay(double serverDateTime);

private:
    ProtocolStores *m_stores = nullptr;
    QPointer<QIODevice> m_channel;
    IntradayChartHeader *m_header = nullptr;
    IntradayPlot *m_plot = nullptr;
    QString m_productId;
    QString m_loadedId; // the product whose minute reply the chart shows
    QString m_startTime;
    QString m_endTime;
};
