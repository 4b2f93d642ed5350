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
// A longer pause than a day is no pause inside one session: the records then bridge it.
constexpr int64_t MaxCarriedMinutes = 1440;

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

// ---------------------------------------------------------------- header

IntradayChartHeader::IntradayChartHeader(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(HeaderHeight);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(11);
    struct LabelPlace
    {
        QLabel **label;
        int minimumWidth; // the usual text's room, so the labels do not jump on every tick
        const char *text;
        const char *name;
    };
    const LabelPlace places[] = {
        {&m_productNameLabel, 76, "", "productNameLabel"},  {&m_timeLabel, 44, "", "timeLabel"},
        {&m_priceCaption, 0, "價：", "priceCaption"},       {&m_priceLabel, 50, "", "priceLabel"},
        {&m_changeLabel, 56, "", "changeLabel"},            {&m_volumeCaption, 0, "量：", "volumeCaption"},
        {&m_volumeLabel, 40, "", "volumeLabel"},
    };
    // Each label as wide as its text: a long product name pushes the others right instead of
    // being cut off under the clock.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 1);
    row->setSpacing(4);
    for (const LabelPlace &s : places) {
        auto *l = new QLabel(QString::fromUtf8(s.text), this);
        l->setObjectName(QString::fromLatin1(s.name));
        l->setFont(f);
        l->setMinimumWidth(s.minimumWidth);
        l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setTextFormat(Qt::PlainText);
        row->addWidget(l);
        *s.label = l;
    }
    m_cursorCheck = new QCheckBox(QStringLiteral("十字線"), this);
    m_cursorCheck->setObjectName(QStringLiteral("crossCursorCheck"));
    connect(m_cursorCheck, &QCheckBox::toggled, this, &IntradayChartHeader::cursorSwitched);
    m_cursorCheck->setChecked(true);
    m_cursorCheck->setFocusPolicy(Qt::NoFocus);
    row->addSpacing(6);
    row->addWidget(m_cursorCheck);
    row->addStretch(1);
    recolour();
}

QString IntradayChartHeader::productName() const { return m_productNameLabel->text(); }

void IntradayChartHeader::setProductName(const QString &name)
{
    m_productNameLabel->setText(name);
    // The name is never cut: the labels after it give way first.
    m_productNameLabel->setMinimumWidth(std::max(76, m_productNameLabel->fontMetrics().horizontalAdvance(name) + 2));
    m_timeLabel->clear();
    m_priceLabel->clear();
    m_changeLabel->clear();
    m_volumeLabel->clear();
}

void IntradayChartHeader::setTickTime(const QString &text) { m_timeLabel->setText(text); }
void IntradayChartHeader::setPrice(const QString &text) { m_priceLabel->setText(text); }
void IntradayChartHeader::setVolume(const QString &text) { m_volumeLabel->setText(text); }

void IntradayChartHeader::setChange(const QString &text)
{
    m_changeLabel->setText(text);
    const QColor c = IntradayChartColors::forStyle(m_style).trendColor(trendOfChangeText(text));
    m_priceLabel->setStyleSheet(colourSheet(c));
    m_changeLabel->setStyleSheet(colourSheet(c));
}

void IntradayChartHeader::setChartStyle(ChartStyle style)
{
    m_style = style;
    recolour();
}

void IntradayChartHeader::recolour()
{
    const IntradayChartColors &c = IntradayChartColors::forStyle(m_style);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.background);
    pal.setColor(QPalette::WindowText, c.labelText);
    setPalette(pal);
    m_productNameLabel->setStyleSheet(colourSheet(c.stockName));
    for (QLabel *l : {m_timeLabel, m_priceCaption, m_volumeCaption, m_volumeLabel})
        l->setStyleSheet(colourSheet(c.labelText));
    m_cursorCheck->setStyleSheet(colourSheet(c.labelText));
    setChange(m_changeLabel->text());
}

// ---------------------------------------------------------------- drawing

IntradayPlot::IntradayPlot(QWidget *parent) : ChartCanvas(parent)
{
    using K = ChartSeries::Kind;
    // Paint order: reference, volume under the price line, last-price line, cursor lines.
    m_referenceSeries = addSeries(K::Line, QStringLiteral("reference"));
    m_referenceSeries->setVerticalAxis(AxisId::Left);
    m_volumeSeries = addSeries(K::Bar, QStringLiteral("volume"));
    m_volumeSeries->setVerticalAxis(AxisId::Right);
    m_volumeSeries->setBarWidth(1);
    m_priceSeries = addSeries(K::Line, QStringLiteral("price"));
    m_priceSeries->setVerticalAxis(AxisId::Left);
    m_lastPriceSeries = addSeries(K::Line, QStringLiteral("lastPrice"));
    m_lastPriceSeries->setVerticalAxis(AxisId::Left);
    m_cursorPriceSeries = addSeries(K::Line, QStringLiteral("m_cursorPriceSeries"));
    m_cursorPriceSeries->setVerticalAxis(AxisId::Left);
    m_cursorVolumeSeries = addSeries(K::Line, QStringLiteral("cursorVolume"));
    m_cursorVolumeSeries->setVerticalAxis(AxisId::Right);
    m_priceSeries->reserve(1500);
    m_volumeSeries->reserve(1500);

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
        if (series(i) == m_priceSeries)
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

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setStyleSheet(QStringLiteral("color: #FFFFFF; background-color: #800000; padding: 2px 6px;"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->hide();
    setChartStyle(ChartStyle::Dark);
}

void IntradayPlot::setMessage(const QString &text)
{
    m_messageLabel->setText(text);
    m_messageLabel->setVisible(!text.isEmpty());
    placeMessage();
}

QString IntradayPlot::message() const { return m_messageLabel->isHidden() ? QString() : m_messageLabel->text(); }

void IntradayPlot::placeMessage()
{
    m_messageLabel->adjustSize();
    const int w = m_messageLabel->width();
    const int h = m_messageLabel->height();
    // Just above the vertical middle.
    m_messageLabel->move((width() - w) / 2, height() / 2 - h);
    m_messageLabel->raise();
}

void IntradayPlot::resizeEvent(QResizeEvent *event)
{
    ChartCanvas::resizeEvent(event);
    placeMessage();
    if (m_cursorIndex >= 0)
        applyCursorAt(m_cursorIndex);
}

void IntradayPlot::clearPlot()
{
    m_price.reset();
    m_volume.reset();
    axis(AxisId::Left).setRange(0, 0);
    axis(AxisId::Left).labels.clear();
    axis(AxisId::Right).setRange(0, 0);
    axis(AxisId::Right).labels.clear();
    m_priceSeries->clear();
    m_volumeSeries->clear();
    m_lastPriceSeries->clear();
    hideCursorMarks();
    m_currentKey = 0;
    m_currentVolume = 0;
}

void IntradayPlot::reset()
{
    clearPlot();
    m_overDay = 0;
    resetZoom();
    setMessage(QString());
    update();
}

void IntradayPlot::hideCursorMarks()
{
    m_cursorIndex = -1;
    cursor().hasPosition = false;
    m_cursorPriceSeries->clear();
    m_cursorVolumeSeries->clear();
    for (ChartText &t : annotations()) {
        t.lines.clear();
        t.visible = false;
    }
}

void IntradayPlot::setCursorVisible(bool on)
{
    m_cursorVisible = on;
    cursor().active = on;
    m_cursorPriceSeries->setVisible(on);
    m_cursorVolumeSeries->setVisible(on);
    for (ChartText &t : annotations())
        t.visible = on && !t.lines.isEmpty();
    update();
}

void IntradayPlot::setReferencePrice(double price)
{
    m_referencePrice = price;
    redrawReference();
}

void IntradayPlot::redrawReference()
{
    m_referenceSeries->clear();
    if (!m_axisSet)
        return;
    const ChartAxis &b = axis(AxisId::Bottom);
    m_referenceSeries->add(b.minimum, m_referencePrice);
    m_referenceSeries->add(b.maximum, m_referencePrice);
    update();
}

void IntradayPlot::layoutTimeAxis(int64_t startKey, int64_t endKey)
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
    if (m_lastPriceSeries->count() == 2) {
        // The last-price line starts at the axis start.
        const double y = m_lastPriceSeries->point(1).y;
        const double x = m_lastPriceSeries->point(1).x;
        const QRgb col = m_lastPriceSeries->point(1).color;
        m_lastPriceSeries->clear();
        m_lastPriceSeries->add(std::min(s, x), y, col);
        m_lastPriceSeries->add(x, y, col);
    }
    update();
}

void IntradayPlot::applyPriceLabels()
{
    ChartAxis &a = axis(AxisId::Left);
    a.setRange(m_price.axisMin, m_price.axisMax);
    a.labels.clear();
    for (const ScaleLabel &l : m_price.labels)
        a.addLabel(AxisLabel{l.value, l.text, colors().trendColor(l.trend), Qt::black, true, 8, ScaleTag});
}

void IntradayPlot::applyVolumeLabels()
{
    ChartAxis &a = axis(AxisId::Right);
    a.setRange(0, m_volume.axisMax());
    a.labels.clear();
    for (const ScaleLabel &l : m_volume.labels)
        a.addLabel(AxisLabel{l.value, l.text, colors().labelText, Qt::black, true, 8, VolumeTag});
}

void IntradayPlot::markLastPrice(double t, double price)
{
    const QColor c = colors().trendColor(trendOf(price, m_referencePrice));
    m_lastPriceSeries->clear();
    m_lastPriceSeries->setColor(c);
    const double start = m_axisSet ? std::min(axis(AxisId::Bottom).minimum, t) : t;
    m_lastPriceSeries->add(start, price);
    m_lastPriceSeries->add(t, price);
    ChartAxis &a = axis(AxisId::Left);
    a.removeLabels(LastPriceTag);
    a.addLabel(AxisLabel{price, minutePriceText(price), Qt::white, c, false, 8, LastPriceTag});
}

void IntradayPlot::plotPoint(const MinutePoint &p, bool live, bool replaceLast)
{
    const std::optional<int64_t> key = minuteKey(p.time);
    if (!key)
        return;
    if (replaceLast) {
        m_priceSeries->deleteLast();
        m_volumeSeries->deleteLast();
    }
    if (*key > m_currentKey && m_priceSeries->count() > 0 && *key - m_currentKey <= MaxCarriedMinutes) {
        // A minute without trades keeps the last price: a flat step, not a slope to the next trade.
        const double last = m_priceSeries->point(m_priceSeries->count() - 1).y;
        for (int64_t k = m_currentKey + 1; k < *key; ++k) {
            m_priceSeries->add(dayCountOfMinuteKey(k), last);
            m_volumeSeries->add(dayCountOfMinuteKey(k), 0.0);
        }
    }
    if (*key > m_currentKey) {
        m_currentKey = *key;
        m_currentVolume = p.volume;
    } else if (*key == m_currentKey) {
        m_currentVolume = std::clamp<int64_t>(m_currentVolume + p.volume, INT32_MIN, INT32_MAX);
    }
    if (m_price.take(p.price, m_referencePrice))
        applyPriceLabels();
    if (m_volume.take(double(m_currentVolume)))
        applyVolumeLabels();
    const double x = dayCountOfMinuteKey(m_currentKey);
    m_priceSeries->add(x, p.price);
    m_volumeSeries->add(x, double(m_currentVolume));
    if (live) {
        emit valuesChanged(minuteTimeText(m_currentKey), minutePriceText(p.price),
                           minuteChangeText(p.price, m_referencePrice), QString::number(p.volume));
        markLastPrice(x, p.price);
    }
    if (m_cursorIndex >= m_priceSeries->count())
        hideCursorMarks();
    update();
}

bool IntradayPlot::addLivePoint(const MinutePoint &p)
{
    const std::optional<int64_t> key = minuteKey(p.time);
    // A price of 0 is no price.
    if (!key || p.price <= 0)
        return false;
    if (*key > m_currentKey) {
        plotPoint(p, true, false);
    } else if (*key == m_currentKey && m_priceSeries->count() > 0 && m_volumeSeries->count() > 0) {
        plotPoint(p, true, true);
    } else {
        return false;
    }
    setMessage(QString());
    return true;
}

void IntradayPlot::setMinuteData(const Store<MinuteRecord> *list)
{
    m_minuteData = list;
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
        else if (*key == m_currentKey && m_priceSeries->count() > 0)
            plotPoint(p, live, true);
    }
    if (n > 0)
        setMessage(QString());
    update();
}

void IntradayPlot::setChartStyle(ChartStyle style)
{
    m_style = style;
    const IntradayChartColors &c = colors();
    setGradient(c.gradientStart, c.gradientEnd);
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom, AxisId::Top}) {
        axis(id).color = QColor(0x80, 0x80, 0x80);
        axis(id).gridColor = QColor(0x80, 0x80, 0x80);
    }
    m_referenceSeries->setColor(c.reference);
    m_priceSeries->setColor(c.priceLine);
    m_volumeSeries->setColor(c.volumeBar);
    m_cursorPriceSeries->setColor(c.cursor);
    m_cursorVolumeSeries->setColor(c.cursor);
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
    if (m_lastPriceSeries->count() == 2)
        markLastPrice(m_lastPriceSeries->point(1).x, m_lastPriceSeries->point(1).y);
    update();
}

void IntradayPlot::cursorMovedByUser(int, int, double xValue, double)
{
    if (!m_cursorVisible)
        return;
    applyCursorAt(m_priceSeries->nearestIndex(xValue));
}

void IntradayPlot::applyCursorAt(int index)
{
    if (index < 0 || index >= m_priceSeries->count()) {
        hideCursorMarks();
        update();
        return;
    }
    m_cursorIndex = index;
    const ChartPoint &pt = m_priceSeries->point(index);
    const double vol = index < m_volumeSeries->count() ? m_volumeSeries->point(index).y : 0.0;
    const ChartAxis &b = axis(AxisId::Bottom);
    m_cursorPriceSeries->clear();
    m_cursorPriceSeries->add(b.minimum, pt.y);
    m_cursorPriceSeries->add(b.maximum, pt.y);
    m_cursorVolumeSeries->clear();
    m_cursorVolumeSeries->add(b.minimum, vol);
    m_cursorVolumeSeries->add(b.maximum, vol);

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

// ---------------------------------------------------------------- the chart

IntradayChartView::IntradayChartView(ProtocolStores *stores, QWidget *parent) : QWidget(parent), m_stores(stores)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new IntradayChartHeader(this);
    m_plot = new IntradayPlot(this);
    layout->addWidget(m_header);
    layout->addWidget(m_plot, 1);
    connect(m_plot, &IntradayPlot::valuesChanged, this,
            [this](const QString &time, const QString &price, const QString &change, const QString &volume) {
                m_header->setTickTime(time);
                m_header->setPrice(price);
                m_header->setChange(change);
                m_header->setVolume(volume);
            });
    connect(m_header, &IntradayChartHeader::cursorSwitched, m_plot, &IntradayPlot::setCursorVisible);
    layoutSessionWindow();
    setReferencePrice(0);
}

void IntradayChartView::setChartStyle(ChartStyle style)
{
    m_header->setChartStyle(style);
    m_plot->setChartStyle(style);
    layoutSessionWindow();
}

void IntradayChartView::layoutSessionWindow()
{
    // Without a window of its own the chart shows the default session of its start date (or today).
    std::optional<int64_t> day = parseDateStamp(m_plot->startDate());
    if (!day)
        day = int64_t(QDate(1899, 12, 30).daysTo(QDate::currentDate())) * 1440;
    auto defaultKey = [&](const QString &hhmm) {
        const QStringList p = hhmm.split(QLatin1Char(':'));
        return *day + p.value(0).toInt() * 60 + p.value(1).toInt();
    };
    std::optional<int64_t> start = parseMinuteStamp(m_startTime);
    std::optional<int64_t> end = parseMinuteStamp(m_endTime);
    if (!start)
        start = defaultKey(m_plot->sessionStart());
    if (!end)
        end = defaultKey(m_plot->sessionEnd());
    m_plot->layoutTimeAxis(*start, *end);
}

void IntradayChartView::clear()
{
    m_header->setProductName(QString());
    m_plot->setReferencePrice(0);
    m_plot->reset();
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
        setMessage(QStringLiteral("資料回補失敗...尚未連線"));
        return false;
    }
    m_productId = productId;
    setMessage(QStringLiteral("回補資料中..."));
    sendPacket(m_channel.data(), buildMinuteQuery(productId, tradingDate));
    return true;
}

void IntradayChartView::minuteDataComplete(double serverDateTime)
{
    const QString id = m_productId;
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
            setProductName(r.productName());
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
            layoutSessionWindow();
        }
    }
    setReferencePrice(qi >= 0 ? double(quote.referencePrice()) : 0.0);
    if (n > 0)
        setMinuteData(&st.minuteData);
}

bool IntradayChartView::tickUpdate(const QuoteRecord &quote)
{
    if (m_productId.trimmed().isEmpty() || !sameProduct(quote.productId(), m_productId))
        return false;
    // Until the reply for a newly requested product is loaded, the chart still shows the old one.
    if (!sameProduct(m_loadedId, m_productId))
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
