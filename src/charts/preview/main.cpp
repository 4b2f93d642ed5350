// Developer preview: a K-line pane over two indicator panes on generated bars, or the minute
// chart on a generated session.
//   charts-preview [--style 0|1 (0 dark, 1 light)] [--period 0..8] [--bars N] [--sub KIND,KIND] [--grab out.png]
//   charts-preview --view minute [--minutes N] [--style 0|1] [--cursor N] [--grab out.png]
//   charts-preview --view combined [--period 0..8] [--bars N] [--sub KIND,KIND] [--style 0|1] [--grab out.png]
#include "charts/linesetting.h"
#include "charts/samplebars.h"
#include "charts/chartpane.h"
#include "charts/chartlayoutfile.h"
#include "charts/technicalchartview.h"
#include "charts/intradaychartview.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QCommandLineParser>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace {
QSize parseSize(const QString &text, QSize fallback)
{
    const QStringList wh = text.split(QLatin1Char('x'));
    const int w = wh.value(0).toInt();
    const int h = wh.value(1).toInt();
    return w > 0 && h > 0 ? QSize(w, h) : fallback;
}

bool grabTo(QWidget &w, const QString &file)
{
    QApplication::processEvents();
    if (!w.grab().toImage().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// A random-walk session from 08:45 on 2026-12-18 around a previous close of 17500.
int runMinutePreview(ChartStyle style, int minutes, int cursorSlot, const QString &size, const QString &grab)
{
    ProtocolStores stores;
    const double day = double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 18)));
    ProductMasterRecordWriter pm;
    pm.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setProductName(QStringLiteral("台指12"));
    stores.productMaster.append(pm.bytes());
    SessionTableRecordWriter st;
    st.setClassCode(QStringLiteral("WTX")).setSession1Start((8 * 60 + 45) / 1440.0).setSession1End((13 * 60 + 45) / 1440.0);
    stores.sessionTable.append(st.bytes());
    QuoteRecordWriter q;
    q.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setReferencePrice(17500).setTradingDate(day);
    stores.quotes.append(q.bytes());
    unsigned seed = 12345;
    int price = 17500;
    minutes = std::clamp(minutes, 2, 300);
    for (int i = 0; i < minutes; ++i) {
        seed = seed * 1103515245u + 12345u;
        price += int((seed >> 16) % 21) - 10 + (i < 60 ? 1 : -1);
        MinuteRecordWriter m;
        m.setTime(day + (8 * 60 + 45 + i) / 1440.0).setPrice(price).setVolume(int((seed >> 8) % 400) + 20);
        stores.minuteData.append(m.bytes());
    }
    IntradayChartView chart(&stores);
    chart.setWindowTitle(QStringLiteral("charts-preview: minute"));
    chart.resize(parseSize(size, QSize(800, 420)));
    chart.setChartStyle(style);
    chart.setProductId(QStringLiteral("WTX12"));
    chart.minuteDataComplete(day + 14.0 / 24.0);
    chart.show();
    if (grab.isEmpty())
        return QApplication::exec();
    QApplication::processEvents();
    if (cursorSlot >= 0 && cursorSlot < chart.plot()->priceSeries()->count()) {
        IntradayPlot *panel = chart.plot();
        const QRect plot = panel->plotRect(panel->rect());
        const QPointF pos(panel->xToPixel(panel->priceSeries()->point(cursorSlot).x, plot), plot.top() + plot.height() * 0.4);
        QMouseEvent move(QEvent::MouseMove, pos, panel->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
    }
    return grabTo(chart, grab) ? 0 : 1;
}
// The combined chart over generated bars, with its layout file in a temporary folder.
int runCombinedPreview(ChartStyle style, BarPeriod period, int count, const QList<PaneKind> &subs,
                       const QString &size, const QString &grab)
{
    QTemporaryDir folder;
    QStringList kinds;
    for (PaneKind k : subs) {
        if (k != PaneKind::None)
            kinds << paneKindName(k);
    }
    writeChartLayoutFile(folder.filePath(QString::fromLatin1(ChartLayoutFileName)), kinds, 9);
    ProtocolStores stores;
    ProductMasterRecordWriter pm;
    pm.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setProductName(QStringLiteral("台指12"));
    stores.productMaster.append(pm.bytes());
    TechnicalChartView chart(&stores, folder.path());
    chart.setWindowTitle(QStringLiteral("charts-preview: combined"));
    chart.resize(parseSize(size, QSize(1000, 640)));
    chart.setChartStyle(style);
    chart.setTradingConnectedCheck([] { return true; });
    chart.setProducts(&stores.productMaster);
    chart.setSelectedPeriod(period);
    chart.show();
    chart.setBars(generateSampleBars(std::max(1, count), period, 7));
    if (grab.isEmpty())
        return QApplication::exec();
    return grabTo(chart, grab) ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    // QApplication takes "--style" for itself; read ours first and hide it from Qt.
    int styleArg = 0;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if ((a == "--style" || a == "-style") && i + 1 < argc) {
            styleArg = QByteArray(argv[++i]).toInt();
            continue;
        }
        if (a.startsWith("--style=")) {
            styleArg = a.mid(8).toInt();
            continue;
        }
        args.push_back(argv[i]);
    }
    int qtArgc = int(args.size());
    args.push_back(nullptr);
    QApplication app(qtArgc, args.data());
    QCommandLineParser cli;
    cli.addHelpOption();
    QCommandLineOption periodOpt("period", "bar period 0 (1 min) .. 8 (month)", "N", "1");
    QCommandLineOption barsOpt("bars", "number of bars", "N", "400");
    QCommandLineOption subOpt("sub", "two sub-chart kinds, e.g. 2,4 (volume, MACD)", "LIST", "2,4");
    QCommandLineOption grabOpt("grab", "save a PNG and quit", "FILE");
    QCommandLineOption cursorOpt("cursor", "put the cursor on this slot (with --grab)", "N", "-1");
    QCommandLineOption sizeOpt("size", "window size WxH", "SIZE", "1000x640");
    QCommandLineOption viewOpt("view", "panes (default), minute or combined", "VIEW", "panes");
    QCommandLineOption minutesOpt("minutes", "minutes plotted in the minute view", "N", "200");
    cli.addOptions({periodOpt, barsOpt, subOpt, grabOpt, cursorOpt, sizeOpt, viewOpt, minutesOpt});
    cli.process(app);

    QFont f(QStringLiteral("AR PL UMing TW"));
    f.setPointSize(9);
    app.setFont(f);

    const ChartStyle style = styleArg == 1 ? ChartStyle::Light : ChartStyle::Dark;
    if (cli.value(viewOpt) == QLatin1String("minute"))
        return runMinutePreview(style, cli.value(minutesOpt).toInt(), cli.value(cursorOpt).toInt(),
                                cli.value(sizeOpt), cli.isSet(grabOpt) ? cli.value(grabOpt) : QString());
    const BarPeriod period = BarPeriod(std::clamp(cli.value(periodOpt).toInt(), 0, BarPeriodCount - 1));
    const std::vector<KBar> bars = generateSampleBars(std::max(1, cli.value(barsOpt).toInt()), period, 7);
    const LineSettingList lines = defaultLineSettings(style);
    QList<PaneKind> subs;
    for (const QString &s : cli.value(subOpt).split(QLatin1Char(','), Qt::SkipEmptyParts))
        subs << PaneKind(std::clamp(s.toInt(), 0, PaneKindCount - 1));
    while (subs.size() < 2)
        subs << PaneKind::None;
    if (cli.value(viewOpt) == QLatin1String("combined"))
        return runCombinedPreview(style, period, cli.value(barsOpt).toInt(), subs, cli.value(sizeOpt),
                                  cli.isSet(grabOpt) ? cli.value(grabOpt) : QString());

    QWidget window;
    window.setWindowTitle(QStringLiteral("charts-preview"));
    const QStringList wh = cli.value(sizeOpt).split(QLatin1Char('x'));
    window.resize(wh.value(0).toInt() > 0 ? wh.value(0).toInt() : 1000, wh.value(1).toInt() > 0 ? wh.value(1).toInt() : 640);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ChartPane *panes[3] = {new ChartPane, new ChartPane, new ChartPane};
    const PaneKind kinds[3] = {PaneKind::Candles, subs[0], subs[1]};
    for (int i = 0; i < 3; ++i) {
        ChartPane *p = panes[i];
        layout->addWidget(p, i == 0 ? 2 : 1);
        p->setChartStyle(style);
        p->setKind(kinds[i]);
        p->setPeriod(period);
        p->setTimeAxisVisible(i == 0);
        p->setBars(&bars);
        p->setLineSettings(&lines);
    }
    for (ChartPane *from : panes) {
        QObject::connect(from, &ChartPane::cursorMoved, &window,
                         [&panes](const ChartCursor *sender, int, int, double xValue, double) {
                             for (ChartPane *p : panes) {
                                 if (p->isVisible())
                                     p->syncCursor(sender, xValue);
                             }
                         });
    }
    window.show();
    const int pageSize = 90;
    for (ChartPane *p : panes) {
        p->setPageSize(pageSize);
        p->setWindow(int(bars.size()), pageSize);
    }

    if (cli.isSet(grabOpt)) {
        QApplication::processEvents();
        const int slot = cli.value(cursorOpt).toInt();
        if (slot >= 0) {
            // Move the mouse over the top pane, as a user would.
            const QRect plot = panes[0]->plotRect(panes[0]->rect());
            const QPointF pos(panes[0]->xToPixel(slot, plot), plot.top() + plot.height() * 0.4);
            QMouseEvent move(QEvent::MouseMove, pos, panes[0]->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(panes[0], &move);
        }
        QApplication::processEvents();
        const QImage img = window.grab().toImage();
        if (!img.save(cli.value(grabOpt))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(cli.value(grabOpt)));
            return 1;
        }
        return 0;
    }
    return app.exec();
}
