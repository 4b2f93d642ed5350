#include "charts/chartcanvas.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <tuple>

namespace {
const QColor kLine(0xFF, 0x00, 0xFF);

// A 400x200 canvas with a plain black background and both value axes 0..100 over x 0..9.
struct Canvas
{
    ChartCanvas c;
    Canvas()
    {
        c.resize(400, 200);
        c.setGradient(Qt::black, Qt::black);
        c.axis(AxisId::Bottom).setRange(-0.5, 9.5);
        c.axis(AxisId::Bottom).labelsVisible = false;
        c.axis(AxisId::Right).setRange(0, 100);
        c.axis(AxisId::Left).setRange(0, 100);
        for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom, AxisId::Top})
            c.axis(id).gridVisible = false;
    }
    QImage render()
    {
        QImage img(c.size(), QImage::Format_RGB32);
        c.renderTo(img);
        return img;
    }
    QPoint at(double x, double y, AxisId axis = AxisId::Right) const
    {
        const QRect plot = c.plotRect(c.rect());
        return QPoint(int(std::lround(c.xToPixel(x, plot))), int(std::lround(c.yToPixel(axis, y, plot))));
    }
};

// Antialiased strokes spread over two rows, so a strong share of the colour is enough.
bool columnHas(const QImage &img, int x, const QColor &color)
{
    for (int y = 0; y < img.height(); ++y) {
        const QColor c = img.pixelColor(x, y);
        const int peak = std::max({color.red(), color.green(), color.blue()});
        const double share = double(std::max({c.red(), c.green(), c.blue()})) / peak;
        if (share < 0.35)
            continue;
        if (std::abs(c.red() - color.red() * share) < 30 && std::abs(c.green() - color.green() * share) < 30
            && std::abs(c.blue() - color.blue() * share) < 30)
            return true;
    }
    return false;
}

void mouse(QWidget &w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}
} // namespace

class TestChartCanvas : public QObject
{
    Q_OBJECT
private slots:
    void indexRangeAndNearest();
    void nullPointLeavesGap();
    void candleColoursPerDirection();
    void candleShapes_data();
    void candleShapes();
    void barPointColours();
    void opaqueAxisLabel();
    void degenerateRangesStayFinite();
    void cursorSnapsAndReports();
    void drawLinesWithMouse();
    void mouseZoom();
    void automaticLabelsAndAnnotations();
};

void TestChartCanvas::indexRangeAndNearest()
{
    ChartSeries s(ChartSeries::Kind::Line, "s");
    for (int i = 0; i < 100; ++i)
        s.add(i, i);
    QCOMPARE(s.indexRange(10, 19.5), (std::pair<int, int>(10, 20)));
    QCOMPARE(s.indexRange(-5, -1), (std::pair<int, int>(0, 0)));
    QCOMPARE(s.indexRange(98.5, 500), (std::pair<int, int>(99, 100)));
    QCOMPARE(s.nearestIndex(41.4), 41);
    QCOMPARE(s.nearestIndex(41.6), 42);
    QCOMPARE(s.nearestIndex(-3), 0);
    QCOMPARE(s.nearestIndex(1e9), 99);
    // Out of order points fall back to a full walk instead of a wrong search.
    ChartSeries u(ChartSeries::Kind::Line, "u");
    for (double x : {5.0, 1.0, 9.0, 3.0})
        u.add(x, 0);
    QCOMPARE(u.indexRange(2, 4), (std::pair<int, int>(0, 4)));
    QCOMPARE(u.nearestIndex(2.9), 3);
    ChartSeries e(ChartSeries::Kind::Line, "e");
    QCOMPARE(e.nearestIndex(1), -1);
}

void TestChartCanvas::nullPointLeavesGap()
{
    Canvas k;
    ChartSeries *s = k.c.addSeries(ChartSeries::Kind::Line, "line");
    s->setColor(kLine);
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 5)
            s->addNull(i);
        else
            s->add(i, 50);
    }
    const QImage img = k.render();
    QVERIFY(columnHas(img, k.at(2.5, 50).x(), kLine));
    QVERIFY(!columnHas(img, k.at(4.5, 50).x(), kLine));
    QVERIFY(columnHas(img, k.at(7.5, 50).x(), kLine));
}

void TestChartCanvas::candleColoursPerDirection()
{
    Canvas k;
    ChartSeries *s = k.c.addSeries(ChartSeries::Kind::Candle, "k");
    s->setBarWidth(9);
    const QColor up(0xFF, 0, 0), down(0x49, 0xD2, 0xFA), flat(0xFF, 0xFF, 0xFF);
    s->setCandleColors({up, up, flat, flat, down, QColor(0xFE, 0xFE, 0xFE)});
    s->addCandle(2, 20, 90, 10, 80); // up
    s->addCandle(6, 80, 90, 10, 20); // down
    QImage img = k.render();
    QCOMPARE(img.pixelColor(k.at(2, 50)), up);
    QCOMPARE(img.pixelColor(k.at(6, 50)), down);
    // Restyling recolours existing candles on the next paint.
    const QColor green(0, 0x80, 0);
    s->setCandleColors({up, up, flat, flat, green, Qt::black});
    img = k.render();
    QCOMPARE(img.pixelColor(k.at(6, 50)), green);
}

void TestChartCanvas::candleShapes_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("one pixel") << 1;
    QTest::newRow("two pixels") << 2;
    QTest::newRow("three pixels") << 3;
    QTest::newRow("wide") << 8;
}

// Where each part of a candle ends: wicks reach high and low, bodies span open to close and the
// bar width, outlines frame the body once it is wide enough to have an inside.
void TestChartCanvas::candleShapes()
{
    QFETCH(int, width);
    Canvas k;
    ChartSeries *s = k.c.addSeries(ChartSeries::Kind::Candle, "k");
    s->setBarWidth(width);
    const QColor upBody(0xFF, 0, 0), upLine(0xFF, 0xFF, 0), flatLine(0xFF, 0, 0xFF), downBody(0, 0, 0xFF),
        downLine(0xFF, 0xFF, 0xFF), black(Qt::black);
    s->setCandleColors({upBody, upLine, QColor(0, 0x80, 0), flatLine, downBody, downLine});
    s->addCandle(2, 40, 80, 20, 60); // up
    s->addCandle(5, 60, 80, 20, 40); // down
    s->addCandle(8, 50, 55, 45, 50); // flat
    const QImage img = k.render();
    const int half = width / 2;
    for (const auto &[x, body, line] : {std::tuple{2, upBody, upLine}, std::tuple{5, downBody, downLine}}) {
        const QPoint high = k.at(x, 80), low = k.at(x, 20), top = k.at(x, 60), bottom = k.at(x, 40);
        QCOMPARE(img.pixelColor(high), line);
        QCOMPARE(img.pixelColor(high - QPoint(0, 1)), black);
        QCOMPARE(img.pixelColor(low), line);
        QCOMPARE(img.pixelColor(low + QPoint(0, 1)), black);
        const int left = high.x() - half, right = left + width - 1, mid = k.at(x, 50).y();
        // Two pixels are too narrow for a frame: the body colour fills them.
        const QColor edge = width == 2 ? body : line;
        QCOMPARE(img.pixelColor(left, mid), edge);
        QCOMPARE(img.pixelColor(right, mid), edge);
        QCOMPARE(img.pixelColor(left - 1, mid), black);
        QCOMPARE(img.pixelColor(right + 1, mid), black);
        QCOMPARE(img.pixelColor(left, top.y()), edge);
        QCOMPARE(img.pixelColor(left, bottom.y()), edge);
        if (width >= 3) {
            QCOMPARE(img.pixelColor(left + 1, mid), body);
            QCOMPARE(img.pixelColor(left + 1, top.y()), line);
            QCOMPARE(img.pixelColor(left + 1, bottom.y()), line);
        }
    }
    // A flat candle is a line across the bar with its wick through it.
    const QPoint flat = k.at(8, 50);
    QCOMPARE(img.pixelColor(flat.x() - half, flat.y()), flatLine);
    QCOMPARE(img.pixelColor(flat.x() - half - 1, flat.y()), black);
    if (half > 0)
        QCOMPARE(img.pixelColor(flat.x() - half, flat.y() - 1), black);
    QCOMPARE(img.pixelColor(k.at(8, 55)), flatLine);
    QCOMPARE(img.pixelColor(k.at(8, 45)), flatLine);
}

void TestChartCanvas::barPointColours()
{
    Canvas k;
    ChartSeries *s = k.c.addSeries(ChartSeries::Kind::Bar, "v");
    s->setColor(Qt::red);
    s->setBarWidth(8);
    s->add(1, 60);
    s->add(3, 60, qRgb(0, 0xFF, 0));
    s->add(5, -40 + 40, qRgb(0, 0, 0xFF)); // a zero bar still shows as a one-pixel stroke
    const QImage img = k.render();
    QCOMPARE(img.pixelColor(k.at(1, 30)), QColor(Qt::red));
    QCOMPARE(img.pixelColor(k.at(3, 30)), QColor(0, 0xFF, 0));
    QVERIFY(columnHas(img, k.at(5, 0).x(), QColor(0, 0, 0xFF)));
}

void TestChartCanvas::opaqueAxisLabel()
{
    Canvas k;
    AxisLabel l;
    l.value = 50;
    l.text = "17377";
    l.textColor = Qt::white;
    l.boxColor = QColor(0xFF, 0, 0);
    l.transparent = false;
    k.c.axis(AxisId::Right).addLabel(l);
    const QRect plot = k.c.plotRect(k.c.rect());
    // The label area widened to fit the text.
    QVERIFY(k.c.rect().right() - plot.right() >= QFontMetrics(k.c.font()).horizontalAdvance("17377") / 2);
    const QImage img = k.render();
    bool boxFound = false;
    for (int x = plot.right() + 2; x < img.width() && !boxFound; ++x)
        boxFound = img.pixelColor(x, k.at(0, 50).y()) == QColor(0xFF, 0, 0);
    QVERIFY(boxFound);
    k.c.axis(AxisId::Right).removeLabels(0);
    QVERIFY(k.c.axis(AxisId::Right).labels.empty());
}

void TestChartCanvas::degenerateRangesStayFinite()
{
    Canvas k;
    k.c.axis(AxisId::Right).setRange(0, 0);
    k.c.axis(AxisId::Bottom).setRange(5, 5);
    const QRect plot = k.c.plotRect(k.c.rect());
    QVERIFY(std::isfinite(k.c.yToPixel(AxisId::Right, 3, plot)));
    QVERIFY(std::isfinite(k.c.xToPixel(3, plot)));
    k.c.axis(AxisId::Right).setRange(std::nan(""), 1);
    QVERIFY(std::isfinite(k.c.yToPixel(AxisId::Right, 3, plot)));
    ChartSeries *s = k.c.addSeries(ChartSeries::Kind::Line, "l");
    s->add(5, 0);
    s->add(5, 1);
    k.render();
}

void TestChartCanvas::cursorSnapsAndReports()
{
    Canvas k;
    k.c.cursor().active = true;
    ChartSeries *s = k.c.addSeries(ChartSeries::Kind::Line, "l");
    for (int i = 0; i < 10; ++i)
        s->add(i, i * 10);
    QSignalSpy spy(&k.c, &ChartCanvas::cursorChanged);
    const QRect plot = k.c.plotRect(k.c.rect());
    const QPoint p(int(k.c.xToPixel(3.3, plot)), int(k.c.yToPixel(AxisId::Right, 25, plot)));
    mouse(k.c, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(2).toDouble(), 3.0);
    QVERIFY(std::fabs(spy.at(0).at(3).toDouble() - 25) < 1.0);
    // Same position again reports nothing; a programmatic move never reports.
    mouse(k.c, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    QCOMPARE(spy.count(), 1);
    k.c.moveCursorTo(7);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(k.c.cursor().xValue, 7.0);
}

void TestChartCanvas::drawLinesWithMouse()
{
    Canvas k;
    const QPoint a = k.at(1, 20), b = k.at(8, 80);
    auto drag = [&](const QPoint &from, const QPoint &to) {
        mouse(k.c, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(k.c, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(k.c, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    drag(a, b);
    QVERIFY(k.c.drawLines().lines.empty()); // tool off
    k.c.drawLines().enabled = true;
    k.c.drawLines().pen = kLine;
    drag(a, b);
    drag(a, a); // a click draws nothing
    QCOMPARE(k.c.drawLines().lines.size(), size_t(1));
    const QLineF l = k.c.drawLines().lines.front();
    QVERIFY(std::fabs(l.x1() - 1) < 0.1 && std::fabs(l.y2() - 80) < 1.0);
    QVERIFY(columnHas(k.render(), k.at(4.5, 50).x(), kLine));
    k.c.clearDrawnLines();
    QVERIFY(k.c.drawLines().lines.empty());
    QVERIFY(!columnHas(k.render(), k.at(4.5, 50).x(), kLine));
}

void TestChartCanvas::mouseZoom()
{
    Canvas k;
    const QPoint a = k.at(2, 80), b = k.at(6, 20);
    auto drag = [&](const QPoint &from, const QPoint &to) {
        mouse(k.c, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(k.c, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(k.c, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    drag(a, b);
    QVERIFY(!k.c.isZoomed()); // zoom off by default
    k.c.setZoomEnabled(true);
    QSignalSpy spy(&k.c, &ChartCanvas::zoomChanged);
    drag(a, b);
    QVERIFY(k.c.isZoomed());
    QCOMPARE(spy.count(), 1);
    const QRect plot = k.c.plotRect(k.c.rect());
    // The selection now spans the plot.
    QVERIFY(std::fabs(k.c.xToPixel(2, plot) - plot.left()) < 2);
    QVERIFY(std::fabs(k.c.xToPixel(6, plot) - plot.right()) < 2);
    // The hand-set range is untouched.
    QCOMPARE(k.c.axis(AxisId::Bottom).minimum, -0.5);
    drag(b, a); // right to left undoes
    QVERIFY(!k.c.isZoomed());
    QCOMPARE(spy.count(), 2);
}

void TestChartCanvas::automaticLabelsAndAnnotations()
{
    Canvas k;
    const int plain = k.c.plotRect(k.c.rect()).right();
    ChartAxis &r = k.c.axis(AxisId::Right);
    r.automaticLabels = true;
    r.gridVisible = true;
    QVERIFY(k.c.plotRect(k.c.rect()).right() < plain); // room made for the numbers
    k.render();
    // A range far smaller than its magnitude still paints (the tick walk is bounded).
    r.setRange(1e15, 1e15 + 1e-3);
    k.c.axis(AxisId::Bottom).automaticLabels = true;
    k.c.axis(AxisId::Bottom).labelsVisible = true;
    k.c.axis(AxisId::Bottom).dateTime = true;
    k.c.axis(AxisId::Bottom).setRange(46083.375, 46083.6);
    k.render();

    ChartText note;
    note.lines = QStringList{QStringLiteral("按滑鼠左鍵可縮放圖表")};
    note.position = QPoint(150, 80);
    note.transparent = false;
    note.boxColor = QColor(0x80, 0, 0);
    k.c.annotations().push_back(note);
    const QImage img = k.render();
    QCOMPARE(img.pixelColor(148, 81), QColor(0x80, 0, 0)); // the box padding left of the text
}

QTEST_MAIN(TestChartCanvas)
#include "tst_chartcanvas.moc"
