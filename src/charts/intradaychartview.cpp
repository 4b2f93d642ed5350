#include "charts/intradaychartview.h"

#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QCheckBox>
#include <QDate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {
QColor rgb(unsigned v) { return QColor::fromRgb(QRgb(0xFF000000u | v)); }

enum MinuteLabelTag { ScaleTag = 11, LastPriceTag = 12, VolumeTag = 13, TimeTag = 14 };

constexpr int HeaderHeight = 20;

IntradayChartColors makeColors(ChartStyle style)
{
    IntradayChartColors c;
    const bool dark = style == ChartStyle::Dark;
    c.background = rgb(dark ? 0x000000 : 0xDDDDDD);
    c.gradientStart = rgb(dark ? 0x000000 : 0xDDDDDD);
    c.gradientEnd = rgb(dark ? 0x333333 : 0xDDDDDD);
    c.up = rgb(0xFF0000);
    c.down = rgb(0x008000);
    c.flat = rgb(dark ? 0xFFFFFF : 0x0000FF);
    c.stockName = rgb(dark ? 0xFFFF00 : 0xFF0000);
    c.labelText = rgb(dark ? 0xFFFFFF : 0x000000);
    c.priceLine = rgb(dark ? 0xFFFF00 : 0x0000FF);
    // The desktop's link colour on the usual light theme.
    c.volumeBar = rgb(dark ? 0x0066CC : 0xFF00FF);
    c.cursor = rgb(dark ? 0xFFFFFF : 0x000000);
    c.reference = rgb(0x808080);
    return c;
}

QString colourSheet(const QColor &c) { return QStringLiteral("color: %1;").arg(c.name()); }

bool sameProduct(const QString &a, const QString &b) { return a.trimmed() == b.trimmed(); }
} // namespace

const IntradayChartColors &IntradayChartColors::forStyle(ChartStyle style)
{
    static const IntradayChartColors black = makeColors(ChartStyle::Dark);
    static const IntradayChartColors white = makeColors(ChartStyle::Light);
    return style == ChartStyle::Light ? white : black;
}

namespace minutechart {

// ---------------------------------------------------------------- header

TTopPanel::TTopPanel(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(HeaderHeight);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(11);
    struct LabelPlace
    {
        QLabel **label;
        int left;
        int right;
        const char *text;
    };
    const LabelPlace places[] = {
        {&lblStockName, 4, 80, ""}, {&lblTickTime, 80, 140, ""}, {&Label1, 140, 170, "價："},
        {&lblPrice, 170, 240, ""},  {&lblUpDown, 240, 320, ""},  {&Label2, 320, 350, "量："},
        {&lblVolume, 350, 400, ""},
    };
    for (const LabelPlace &s : places) {
        auto *l = new QLabel(QString::fromUtf8(s.text), this);
        l->setFont(f);
        l->setGeometry(s.left, 2, s.right - s.left, HeaderHeight - 2);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        *s.label = l;
    }
    cbCursor = new QCheckBox(QStringLiteral("十字線"), this);
    cbCursor->setGeometry(410, 1, 80, HeaderHeight - 2);
    cbCursor->setChecked(true);
    cbCursor->setFocusPolicy(Qt::NoFocus);
    recolour();
}

QString TTopPanel::stockName() const { return lblStockName->text(); }

void TTopPanel::setStockName(const QString &name)
{
    lblStockName->setText(name);
    lblTickTime->clear();
    lblPrice->clear();
    lblUpDown->clear();
    lblVolume->clear();
}

void TTopPanel::setTickTime(const QString &text) { lblTickTime->setText(text); }
void TTopPanel::setPrice(const QString &text) { lblPrice->setText(text); }
void TTopPanel::setVolume(const QString &text) { lblVolume->setText(text); }

void TTopPanel::setUpDown(const QString &text)
{
    lblUpDown->setText(text);
    const QColor c = IntradayChartColors::forStyle(m_style).trendColor(trendOfChangeText(text));
    lblPrice->setStyleSheet(colourSheet(c));
    lblUpDown->setStyleSheet(colourSheet(c));
}

void TTopPanel::setFrmStyle(ChartStyle style)
{
    m_style = style;
    recolour();
}

void TTopPanel::recolour()
{
    const IntradayChartColors &c = IntradayChartColors::forStyle(m_style);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.background);
    pal.setColor(QPalette::WindowText, c.labelText);
    setPalette(pal);
    lblStockName->setStyleSheet(colourSheet(c.stockName));
    for (QLabel *l : {lblTickTime, Label1, Label2, lblVolume})
        l->setStyleSheet(colourSheet(c.labelText));
    cbCursor->setStyleSheet(colourSheet(c.labelText));
    setUpDown(lblUpDown->text());
}

// ---------------------------------------------------------------- drawing

TMainPanel::TMainPanel(QWidget *parent) : ChartCanvas(parent)
{
    using K = ChartSeries::Kind;
    // Paint order: reference, volume under the price line, last-price line, cursor lines.
    BaseSeries = addSeries(K::Line, QStringLiteral("BaseSeries"));
    BaseSeries->setVerticalAxis(AxisId::Left);
    Series2 = addSeries(K::Bar, QStringLiteral("Series2"));
    Series2->setVerticalAxis(AxisId::Right);
    Series2->setBarWidth(1);
    Series1 = addSeries(K::Line, QStringLiteral("Series1"));
    Series1->setVerticalAxis(AxisId::Left);
    PriceSeries = addSeries(K::Line, QStringLiteral("PriceSeries"));
    PriceSeries->setVerticalAxis(AxisId::Left);
    PriceChangeSeries = addSeries(K::Line, QStringLiteral("PriceChangeSeries"));
    PriceChangeSeries->setVerticalAxis(AxisId::Left);
    VolumeChangeSeries = addSeries(K::Line, QStringLiteral("VolumeChangeSeries"));
    VolumeChangeSeries->setVerticalAxis(AxisId::Right);
    Series1->reserve(1500);
    Series2->reserve(1500);

    ChartAxis &left = axis(AxisId::Left);
    left.visible = true;
    left.labelsVisible = true;
    left.gridVisible = true;
    left.gridStyle = Qt::DotLine;
    left.labelAreaSize = 20;
    left.labelFontSize = 8;
    ChartAxis &right = axis(AxisId::Right);
    right.labelsVisible = true;
    right.gridVisible = false;
    right.labelFontSize = 8;
    right.startPercent = 70.0;
    right.endPercent = 100.0;
    ChartAxis &bottom = axis(AxisId::Bottom);
    bottom.gridVisible = true;
    bottom.gridStyle = Qt::DotLine;
    bottom.labelFontSize = 8;
    ChartAxis &top = axis(AxisId::Top);
    top.labelsVisible = false;
    left.setRange(0, 0);
    right.setRange(0, 0);

    ChartCursor &c = cursor();
    c.active = true;
    c.followMouse = true;
    for (int i = 0; i < seriesCount(); ++i) {
        if (series(i) == Series1)
            c.snapSeries = i;
    }
    annotations().resize(3);
    for (ChartText &t : annotations()) {
        t.fontSize = 8;
        t.transparent = false;
        t.visible = false;
    }
    title().visible = false;
    subtitle().visible = false;

    setZoomEnabled(true);
    setToolTip(QStringLiteral("按滑鼠左鍵可縮放圖表"));

    lMsg = new QLabel(this);
    lMsg->setStyleSheet(QStringLiteral("color: #FFFFFF; background-color: #800000; padding: 2px 6px;"));
    lMsg->setAlignment(Qt::AlignCenter);
    lMsg->hide();
    setFrmStyle(ChartStyle::Dark);
}

void TMainPanel::setUserMsg(const QString &text)
{
    lMsg->setText(text);
    lMsg->setVisible(!text.isEmpty());
    placeMessage();
}

QString TMainPanel::userMsg() const { return lMsg->isHidden() ? QString() : lMsg->text(); }

void TMainPanel::placeMessage()
{
    lMsg->adjustSize();
    const int w = lMsg->width();
    const int h = lMsg->height();
    // Just above the vertical middle.
    lMsg->move((width() - w) / 2, height() / 2 - h);
    lMsg->raise();
}

void TMainPanel::resizeEvent(QResizeEvent *event)
{
    ChartCanvas::resizeEvent(event);
    placeMessage();
    if (m_cursorIndex >= 0)
        applyCursorAt(m_cursorIndex);
}

void TMainPanel::clearPlot()
{
    m_price.reset();
    m_volume.reset();
    axis(AxisId::Left).setRange(0, 0);
    axis(AxisId::Left).labels.clear();
    axis(AxisId::Right).setRange(0, 0);
    axis(AxisId::Right).labels.clear();
    Series1->clear();
    Series2->clear();
    PriceSeries->clear();
    hideCursorMarks();
    m_currentKey = 0;
    m_currentVolume = 0;
}

void TMainPanel::reset()
{
    clearPlot();
    m_overDay = 0;
    resetZoom();
    setUserMsg(QString());
    update();
}

void TMainPanel::hideCursorMarks()
{
    m_cursorIndex = -1;
    cursor().hasPosition = false;
    PriceChangeSeries->clear();
    VolumeChangeSeries->clear();
    for (ChartText &t : annotations()) {
        t.lines.clear();
        t.visible = false;
    }
}

void TMainPanel::setCursorVisible(bool on)
{
    m_cursorVisible = on;
    cursor().active = on;
    PriceChangeSeries->setVisible(on);
    VolumeChangeSeries->setVisible(on);
    for (ChartText &t : annotations())
        t.visible = on && !t.lines.isEmpty();
    update();
}

void TMainPanel::setRefPrice(double price)
{
    m_refPrice = price;
    redrawReference();
}

void TMainPanel::redrawReference()
{
    BaseSeries->clear();
    if (!m_axisSet)
        return;
    const ChartAxis &b = axis(AxisId::Bottom);
    BaseSeries->add(b.minimum, m_refPrice);
    BaseSeries->add(b.maximum, m_refPrice);
    update();
}

void TMainPanel::layoutTimeAxis(int64_t startKey, int64_t endKey)
{
    if (endKey < startKey)
        return;
    m_axisStart = startKey;
    m_axisEnd = endKey;
    m_axisSet = true;
    const double s = dayCountOfMinuteKey(startKey);
    const double e = dayCountOfMinuteKey(endKey);
    ChartAxis &b = axis(AxisId::Bottom);
    b.setRange(s, e);
    b.labels.clear();
    for (const ScaleLabel &l : timeAxisLabels(s, e))
        b.addLabel(AxisLabel{l.value, l.text, colors().labelText, Qt::black, true, 8, TimeTag});
    resetZoom();
    redrawReference();
    if (PriceSeries->count() == 2) {
        // The last-price line starts at the axis start.
        const double y = PriceSeries->point(1).y;
        const double x = PriceSeries->point(1).x;
        const QRgb col = PriceSeries->point(1).color;
        PriceSeries->clear();
        PriceSeries->add(std::min(s, x), y, col);
        PriceSeries->add(x, y, col);
    }
    update();
}

void TMainPanel::applyPriceLabels()
{
    ChartAxis &a = axis(AxisId::Left);
    a.setRange(m_price.axisMin, m_price.axisMax);
    a.labels.clear();
    for (const ScaleLabel &l : m_price.labels)
        a.addLabel(AxisLabel{l.value, l.text, colors().trendColor(l.trend), Qt::black, true, 8, ScaleTag});
}

void TMainPanel::applyVolumeLabels()
{
    ChartAxis &a = axis(AxisId::Right);
    a.setRange(0, m_volume.axisMax());
    a.labels.clear();
    for (const ScaleLabel &l : m_volume.labels)
        a.addLabel(AxisLabel{l.value, l.text, colors().labelText, Qt::black, true, 8, VolumeTag});
}

void TMainPanel::markLastPrice(double t, double price)
{
    const QColor c = colors().trendColor(trendOf(price, m_refPrice));
    PriceSeries->clear();
    PriceSeries->setColor(c);
    const double start = m_axisSet ? std::min(axis(AxisId::Bottom).minimum, t) : t;
    PriceSeries->add(start, price);
    PriceSeries->add(t, price);
    ChartAxis &a = axis(AxisId::Left);
    a.removeLabels(LastPriceTag);
    a.addLabel(AxisLabel{price, minutePriceText(price), Qt::white, c, false, 8, LastPriceTag});
}

void TMainPanel::plotPoint(const MinutePoint &p, bool live, bool replaceLast)
{
    const std::optional<int64_t> key = minuteKey(p.time);
    if (!key)
        return;
    if (replaceLast) {
        Series1->deleteLast();
        Series2->deleteLast();
    }
    if (*key > m_currentKey) {
        m_currentKey = *key;
        m_currentVolume = p.volume;
    } else if (*key == m_currentKey) {
        m_currentVolume = std::clamp<int64_t>(m_currentVolume + p.volume, INT32_MIN, INT32_MAX);
    }
    if (m_price.take(p.price, m_refPrice))
        applyPriceLabels();
    if (m_volume.take(double(m_currentVolume)))
        applyVolumeLabels();
    const double x = dayCountOfMinuteKey(m_currentKey);
    Series1->add(x, p.price);
    Series2->add(x, double(m_currentVolume));
    if (live) {
        emit onValueChange(minuteTimeText(m_currentKey), minutePriceText(p.price),
                           minuteChangeText(p.price, m_refPrice), QString::number(p.volume));
        markLastPrice(x, p.price);
    }
    if (m_cursorIndex >= Series1->count())
        hideCursorMarks();
    update();
}

bool TMainPanel::addLivePoint(const MinutePoint &p)
{
    const std::optional<int64_t> key = minuteKey(p.time);
    // A price of 0 is no price.
    if (!key || p.price <= 0)
        return false;
    if (*key > m_currentKey) {
        plotPoint(p, true, false);
    } else if (*key == m_currentKey && Series1->count() > 0 && Series2->count() > 0) {
        plotPoint(p, true, true);
    } else {
        return false;
    }
    setUserMsg(QString());
    return true;
}

void TMainPanel::setDataList(const Store<MinuteRecord> *list)
{
    m_dataList = list;
    // Replotting from the start: the current minute starts over as well.
    clearPlot();
    const int n = list ? list->count() : 0;
    for (int i = 0; i < n; ++i) {
        const MinuteRecord r = list->at(i);
        MinutePoint p{r.time(), r.price(), r.volume()};
        const std::optional<int64_t> key = minuteKey(p.time);
        if (!key || p.price <= 0)
            continue;
        const bool live = i == n - 1;
        // Records out of order are skipped; a repeated minute adds to the minute's bar.
        if (*key > m_currentKey)
            plotPoint(p, live, false);
        else if (*key == m_currentKey && Series1->count() > 0)
            plotPoint(p, live, true);
    }
    if (n > 0)
        setUserMsg(QString());
    update();
}

void TMainPanel::setFrmStyle(ChartStyle style)
{
    m_style = style;
    const IntradayChartColors &c = colors();
    setGradient(c.gradientStart, c.gradientEnd);
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom, AxisId::Top}) {
        axis(id).color = QColor(0x80, 0x80, 0x80);
        axis(id).gridColor = QColor(0x80, 0x80, 0x80);
    }
    BaseSeries->setColor(c.reference);
    Series1->setColor(c.priceLine);
    Series2->setColor(c.volumeBar);
    PriceChangeSeries->setColor(c.cursor);
    VolumeChangeSeries->setColor(c.cursor);
    cursor().pen = c.cursor;
    for (ChartText &t : annotations()) {
        t.color = c.background;
        t.boxColor = c.cursor;
    }
    // Labels and the last-price mark take the new colours; the plotted points stay.
    if (!m_price.labels.empty())
        applyPriceLabels();
    if (!m_volume.labels.empty())
        applyVolumeLabels();
    if (m_axisSet)
        layoutTimeAxis(m_axisStart, m_axisEnd);
    if (PriceSeries->count() == 2)
        markLastPrice(PriceSeries->point(1).x, PriceSeries->point(1).y);
    update();
}

void TMainPanel::cursorMovedByUser(int, int, double xValue, double)
{
    if (!m_cursorVisible)
        return;
    applyCursorAt(Series1->nearestIndex(xValue));
}

void TMainPanel::applyCursorAt(int index)
{
    if (index < 0 || index >= Series1->count()) {
        hideCursorMarks();
        update();
        return;
    }
    m_cursorIndex = index;
    const ChartPoint &pt = Series1->point(index);
    const double vol = index < Series2->count() ? Series2->point(index).y : 0.0;
    const ChartAxis &b = axis(AxisId::Bottom);
    PriceChangeSeries->clear();
    PriceChangeSeries->add(b.minimum, pt.y);
    PriceChangeSeries->add(b.maximum, pt.y);
    VolumeChangeSeries->clear();
    VolumeChangeSeries->add(b.minimum, vol);
    VolumeChangeSeries->add(b.maximum, vol);

    const QRect plot = plotRect(rect());
    const int px = int(xToPixel(pt.x, plot));
    const int py = int(yToPixel(AxisId::Left, pt.y, plot));
    const int vy = int(yToPixel(AxisId::Right, vol, plot));
    QFont f = font();
    f.setPointSize(8);
    const QFontMetrics fm(f);
    const std::optional<int64_t> key = minuteKey(pt.x);
    std::vector<ChartText> &ann = annotations();
    ann[TimeChangeLabel].lines = QStringList{key ? minuteTimeText(*key) : QString()};
    ann[TimeChangeLabel].position = QPoint(px - 15, height() - 14);
    ann[PriceChangeLabel].lines = QStringList{minutePriceText(pt.y)};
    ann[PriceChangeLabel].position = QPoint(2, py - 8 - fm.height());
    const QString volText = QString::number(std::llround(vol));
    ann[VolumeChangeLabel].lines = QStringList{volText};
    ann[VolumeChangeLabel].position = QPoint(width() - 30 - fm.horizontalAdvance(volText), vy - 8 - fm.height());
    for (ChartText &t : ann)
        t.visible = m_cursorVisible;
    update();
}

} // namespace minutechart

// ---------------------------------------------------------------- the chart

IntradayChartView::IntradayChartView(ProtocolStores *stores, QWidget *parent) : QWidget(parent), m_stores(stores)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPanel = new minutechart::TTopPanel(this);
    MainPanel = new minutechart::TMainPanel(this);
    layout->addWidget(TopPanel);
    layout->addWidget(MainPanel, 1);
    connect(MainPanel, &minutechart::TMainPanel::onValueChange, this,
            [this](const QString &time, const QString &price, const QString &change, const QString &volume) {
                TopPanel->setTickTime(time);
                TopPanel->setPrice(price);
                TopPanel->setUpDown(change);
                TopPanel->setVolume(volume);
            });
    connect(TopPanel->cbCursor, &QCheckBox::toggled, MainPanel, &minutechart::TMainPanel::setCursorVisible);
    initMarketTime();
    setRefPrice(0);
}

void IntradayChartView::setFrmStyle(ChartStyle style)
{
    TopPanel->setFrmStyle(style);
    MainPanel->setFrmStyle(style);
    initMarketTime();
}

void IntradayChartView::initMarketTime()
{
    // Without a window of its own the chart shows the default session of its start date (or today).
    std::optional<int64_t> day = parseDateStamp(MainPanel->startDate());
    if (!day)
        day = int64_t(QDate(1899, 12, 30).daysTo(QDate::currentDate())) * 1440;
    auto defaultKey = [&](const QString &hhmm) {
        const QStringList p = hhmm.split(QLatin1Char(':'));
        return *day + p.value(0).toInt() * 60 + p.value(1).toInt();
    };
    std::optional<int64_t> start = parseMinuteStamp(m_startTime);
    std::optional<int64_t> end = parseMinuteStamp(m_endTime);
    if (!start)
        start = defaultKey(MainPanel->sessionStart());
    if (!end)
        end = defaultKey(MainPanel->sessionEnd());
    MainPanel->layoutTimeAxis(*start, *end);
}

void IntradayChartView::clear()
{
    TopPanel->setStockName(QString());
    MainPanel->setRefPrice(0);
    MainPanel->reset();
}

bool IntradayChartView::requestMinuteData(const QString &productId)
{
    double tradingDate = 0.0;
    if (m_stores) {
        const int qi = findQuote(m_stores->quotes, productId);
        if (qi >= 0)
            tradingDate = m_stores->quotes.at(qi).tradingDate();
    }
    return requestMinuteData(productId, tradingDate);
}

bool IntradayChartView::requestMinuteData(const QString &productId, double tradingDate)
{
    if (productId.trimmed().isEmpty())
        return false;
    if (!m_channel || !m_channel->isOpen() || !m_channel->isWritable()) {
        setUserMsg(QStringLiteral("資料回補失敗...尚未連線"));
        return false;
    }
    m_stkId = productId;
    setUserMsg(QStringLiteral("回補資料中..."));
    sendPacket(m_channel.data(), buildMinuteQuery(productId, tradingDate));
    return true;
}

void IntradayChartView::minuteDataComplete(double serverDateTime)
{
    const QString id = m_stkId;
    clear();
    m_loadedId = id;
    if (!m_stores || id.trimmed().isEmpty())
        return;
    const ProtocolStores &st = *m_stores;

    QString classCode;
    for (int i = 0; i < st.productMaster.count(); ++i) {
        const ProductMasterRecord r = st.productMaster.at(i);
        if (sameProduct(r.productId(), id)) {
            classCode = r.classCode();
            setStockName(r.productName());
            break;
        }
    }
    int sessionIndex = -1;
    if (!classCode.trimmed().isEmpty()) {
        for (int i = 0; i < st.sessionTable.count(); ++i) {
            if (st.sessionTable.at(i).classCode().trimmed() == classCode.trimmed()) {
                sessionIndex = i;
                break;
            }
        }
    }
    const int qi = findQuote(st.quotes, id);
    const QuoteRecord quote = qi >= 0 ? st.quotes.at(qi) : QuoteRecord();
    const int n = st.minuteData.count();

    if (sessionIndex >= 0) {
        const SessionTableRecord s = st.sessionTable.at(sessionIndex);
        SessionWindowInput in;
        in.sessions = {s.session1Start(), s.session1End(), s.session2Start(), s.session2End()};
        in.hasQuote = qi >= 0;
        in.tradeDate = quote.tradingDate();
        in.marketState = quote.marketState();
        in.serverDateTime = serverDateTime;
        // The reply's date is that of its second record; a shorter reply falls back to its only
        // record, then to the trade date, so that live points still get a proper window.
        if (n >= 2)
            in.dataDate = st.minuteData.at(1).time();
        else if (n == 1)
            in.dataDate = st.minuteData.at(0).time();
        else
            in.dataDate = in.hasQuote ? in.tradeDate : serverDateTime;
        if (const std::optional<SessionWindow> w = chooseSessionWindow(in)) {
            setStartDate(w->startDate);
            m_startTime = w->startTime;
            m_endTime = w->endTime;
            initMarketTime();
        }
    }
    setRefPrice(qi >= 0 ? double(quote.referencePrice()) : 0.0);
    if (n > 0)
        setDataList(&st.minuteData);
}

bool IntradayChartView::tickUpdate(const QuoteRecord &quote)
{
    if (m_stkId.trimmed().isEmpty() || !sameProduct(quote.productId(), m_stkId))
        return false;
    // Until the reply for a newly requested product is loaded, the chart still shows the old one.
    if (!sameProduct(m_loadedId, m_stkId))
        return false;
    const std::optional<MinutePoint> p = minutePointFromQuote(quote);
    return p && addMinutePoint(*p);
}

void IntradayChartView::resetTradingDay(double serverDateTime)
{
    clear();
    if (m_stores)
        m_stores->minuteData.clear();
    minuteDataComplete(serverDateTime);
}
