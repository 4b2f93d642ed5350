#pragma once

// The intraday minute chart: a price line with one point per minute over volume bars, the
// previous close as reference line with the price axis centred on it, and a header with the
// latest time, price, change and volume.
//
// Wiring in the main window (stores and the quote socket belong to the main window):
//   auto *chart = new IntradayChartView(&stores, tab);          // client-aligned on "走勢圖"
//   chart->setQuoteChannel(quoteSocket);                    // whenever the socket object changes
//   QuoteEvents::minuteChartProduct()   -> chart->STKID()
//   QuoteEvents::minuteDataComplete()   -> chart->minuteDataComplete(serverDateTime)
//   tick-detail step, each quote        -> chart->tickUpdate(quote)   (other products ignored)
//   quote of STKID with market state 2  -> chart->resetTradingDay(serverDateTime)
//   product change / tab switch         -> chart->requestMinuteData(productId)
//   preference change                   -> chart->setFrmStyle(style)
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

namespace minutechart {

// The header: name, time, price, change and volume, and the cursor switch.
class TTopPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTopPanel(QWidget *parent = nullptr);

    QString stockName() const;
    // Also empties time, price, change and volume.
    void setStockName(const QString &name);
    void setTickTime(const QString &text);
    void setPrice(const QString &text);
    // Colours price and change by the marks in the text.
    void setUpDown(const QString &text);
    void setVolume(const QString &text);
    void setFrmStyle(ChartStyle style);

    QLabel *lblStockName = nullptr;
    QLabel *lblTickTime = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblPrice = nullptr;
    QLabel *lblUpDown = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lblVolume = nullptr;
    QCheckBox *cbCursor = nullptr;

private:
    void recolour();
    ChartStyle m_style = ChartStyle::Dark;
};

// The drawing: series, axes, cursor with its lines and labels, and the message label.
class TMainPanel : public ChartCanvas
{
    Q_OBJECT
public:
    // Annotation slots.
    enum { TimeChangeLabel = 0, PriceChangeLabel = 1, VolumeChangeLabel = 2 };

    explicit TMainPanel(QWidget *parent = nullptr);

    ChartSeries *BaseSeries = nullptr;
    ChartSeries *Series1 = nullptr; // price line, left axis
    ChartSeries *Series2 = nullptr; // volume bars, right axis
    ChartSeries *PriceSeries = nullptr;
    ChartSeries *PriceChangeSeries = nullptr;
    ChartSeries *VolumeChangeSeries = nullptr;
    QLabel *lMsg = nullptr;

    int colorType() const { return 0; } // only the single-colour scheme is in use
    bool cursorVisible() const { return m_cursorVisible; }
    void setCursorVisible(bool on);

    // Resets extremes, axes, series and cursor labels, then plots every record in order.
    void setDataList(const Store<MinuteRecord> *list);
    const Store<MinuteRecord> *dataList() const { return m_dataList; }
    double refPrice() const { return m_refPrice; }
    void setRefPrice(double price);
    QString startDate() const { return m_startDate; }
    void setStartDate(const QString &date) { m_startDate = date; }
    ChartStyle frmStyle() const { return m_style; }
    void setFrmStyle(ChartStyle style);
    uint16_t overDay() const { return m_overDay; }
    void setOverDay(uint16_t v) { m_overDay = v; }

    void setUserMsg(const QString &text);
    QString userMsg() const;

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
    void onValueChange(const QString &time, const QString &price, const QString &change, const QString &volume);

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

    const Store<MinuteRecord> *m_dataList = nullptr;
    double m_refPrice = 0.0;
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

} // namespace minutechart

class IntradayChartView : public QWidget
{
    Q_OBJECT
public:
    // stores may be null (a chart fed by hand); they are not owned.
    explicit IntradayChartView(ProtocolStores *stores = nullptr, QWidget *parent = nullptr);

    minutechart::TTopPanel *TopPanel = nullptr;
    minutechart::TMainPanel *MainPanel = nullptr;

    void setStores(ProtocolStores *stores) { m_stores = stores; }
    // The quote channel; "not connected" means no device or a closed one.
    void setQuoteChannel(QIODevice *device) { m_channel = device; }

    QString stockName() const { return TopPanel->stockName(); }
    void setStockName(const QString &name) { TopPanel->setStockName(name); }
    const Store<MinuteRecord> *dataList() const { return MainPanel->dataList(); }
    void setDataList(const Store<MinuteRecord> *list) { MainPanel->setDataList(list); }
    double refPrice() const { return MainPanel->refPrice(); }
    void setRefPrice(double price) { MainPanel->setRefPrice(price); }
    // Restores the default session window.
    QString startDate() const { return MainPanel->startDate(); }
    void setStartDate(const QString &date) { MainPanel->setStartDate(date); }
    void setUserMsg(const QString &text) { MainPanel->setUserMsg(text); }
    QString STKID() const { return m_stkId; }
    void setSTKID(const QString &id) { m_stkId = id; }
    QString startTime() const { return m_startTime; }
    void setStartTime(const QString &t) { m_startTime = t; }
    QString endTime() const { return m_endTime; }
    void setEndTime(const QString &t) { m_endTime = t; }
    uint16_t overDay() const { return MainPanel->overDay(); }
    void setOverDay(uint16_t v) { MainPanel->setOverDay(v); }
    ChartStyle frmStyle() const { return MainPanel->frmStyle(); }
    void setFrmStyle(ChartStyle style);

    // Default 08:45-13:45 window when neither end is set, then the time axis layout.
    void initMarketTime();
    // Empties name, reference price, extremes, axes, series and message; keeps STKID and the window.
    void clear();

    // Message 9003 for the product with its trading date from the quote store. False when the
    // quote channel is not connected (the chart then says so).
    bool requestMinuteData(const QString &productId);
    bool requestMinuteData(const QString &productId, double tradingDate);
    // The minute reply of STKID is complete: clear, choose the session window, reference price,
    // then plot the minute store. The caller empties the tick-detail queue afterwards.
    void minuteDataComplete(double serverDateTime);
    // A live quote from the tick pipeline; quotes of other products, and of a product whose
    // minute reply has not been loaded yet, are ignored.
    bool tickUpdate(const QuoteRecord &quote);
    bool addMinutePoint(const MinutePoint &point) { return MainPanel->addLivePoint(point); }
    // A new trading day for STKID: clear, empty the minute store and load again.
    void resetTradingDay(double serverDateTime);

private:
    ProtocolStores *m_stores = nullptr;
    QPointer<QIODevice> m_channel;
    QString m_stkId;
    QString m_loadedId; // the product whose minute reply the chart shows
    QString m_startTime;
    QString m_endTime;
};
