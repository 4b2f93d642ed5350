// Developer preview: fills the quote board, the strip, the book, the tick list and the
// information bar with generated records and writes screenshots of both colour schemes.
//   market-preview [output folder]     (QT_QPA_PLATFORM=offscreen works)

#include "market/markethost.h"
#include "market/marketcallbacks.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "ui/cellgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {
double dayCount(const QDate &d, int h = 0, int m = 0, int s = 0)
{
    return double(QDate(1899, 12, 30).daysTo(d)) + (h * 3600 + m * 60 + s) / 86400.0;
}
double tod(int h, int m) { return (h * 60 + m) / 1440.0; }

void fill(ProtocolStores &s)
{
    struct P { const char *cls, *id, *name; int ref; uint8_t tradable, state, noNew; };
    const P ps[] = {{"TXF", "TXFL6", "台指期 12月", 23000, 1, 0, 0},   {"MXF", "MXFL6", "小台指 12月", 23000, 1, 0, 1},
                    {"EXF", "EXFL6", "電子期 12月", 1100, 1, 0, 0},    {"FXF", "FXFL6", "金融期 12月", 2000, 1, 1, 0},
                    {"GDF", "GDFL6", "黃金期 12月", 2650, 0, 0, 0},    {"NQF", "NQFL6", "那斯達克 12月", 21500, 1, 0, 0}};
    int i = 0;
    const double today = dayCount(QDate(2026, 12, 18));
    for (const P &p : ps) {
        ProductMasterRecordWriter m;
        m.setClassCode(QString::fromUtf8(p.cls)).setProductId(QString::fromUtf8(p.id)).setProductName(QString::fromUtf8(p.name));
        m.setShownOpen1(tod(8, 45)).setShownClose1(tod(13, 45)).setShownOpen2(tod(15, 0)).setShownClose2(tod(5, 0));
        m.setPeriod1Start(tod(8, 45)).setPeriod1End(tod(13, 45)).setPeriod2Start(tod(15, 0)).setPeriod2End(tod(23, 59));
        m.setLastTradingDate(today + 3).setTradable(p.tradable).setAcceptsOrders(1);
        s.productMaster.append(m.bytes());
        ClassParamRecordWriter c;
        c.setClassCode(QString::fromUtf8(p.cls)).setCloseAtClose(i % 2).setNoNewBandPercent(7).setForcedCloseBandPercent(10);
        c.setNoNewBandPoints(300).setForcedCloseBandPoints(500);
        s.classParams.append(c.bytes());
        QuoteRecordWriter q;
        const int d = (i % 3 == 0) ? 35 : (i % 3 == 1 ? -20 : 0);
        q.setClassCode(QString::fromUtf8(p.cls)).setProductId(QString::fromUtf8(p.id));
        q.setReferencePrice(p.ref).setLast(p.ref + d).setBid(p.ref + d - 1).setAsk(i == 2 ? 0 : p.ref + d + 1);
        q.setOpen(p.ref - 5).setHigh(p.ref + 60).setLow(p.ref - 40).setTickVolume(3 + i).setTotalVolume(15000 + 731 * i);
        q.setSettlementPrice(i == 0 ? p.ref + 10 : 0).setTradeTime(today + tod(10, 30 + i)).setTradingDate(today);
        q.setMarketState(p.state).setNoNewPosition(p.noNew);
        for (int l = 0; l < 5; ++l) {
            q.setBidPrice(l, p.ref + d - 1 - l).setAskPrice(l, i == 2 && l == 0 ? 0 : p.ref + d + 1 + l);
            q.setBidVolume(l, 10 + 7 * l + i).setAskVolume(l, 30 - 4 * l);
        }
        s.quotes.append(q.bytes());
        ++i;
    }
    OrderRecordWriter o;
    o.setProductId(QStringLiteral("TXFL6")).setSide(1).setQuantity(2);
    s.openPositions.append(o.bytes());
    o.setSide(-1).setQuantity(3);
    s.openPositions.append(o.bytes());
    o.setProductId(QStringLiteral("MXFL6")).setSide(1).setQuantity(1);
    s.openPositions.append(o.bytes());
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    ProtocolStores stores;
    fill(stores);
    MarketCallbacks peers;
    MarketHost host(stores, &peers);
    host.setServerDate(dayCount(QDate(2026, 12, 18), 10, 0));

    QWidget window;
    auto *v = new QVBoxLayout(&window);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(host.infoBar());
    v->addWidget(host.board(), 1);
    auto *h = new QHBoxLayout;
    h->addWidget(host.book());
    h->addWidget(host.tickList());
    v->addLayout(h, 2);
    window.resize(1100, 760);
    host.book()->setMinimumHeight(300);
    window.show();

    host.quoteSnapshotComplete();
    host.board()->fillPositionColumn();
    host.board()->selectBoardRow(0, 1);
    QCoreApplication::processEvents();
    // Ticks for the tick list; the later ones arrive with auto-scroll off, out of view.
    for (int k = 1; k <= 60; ++k) {
        if (k == 10)
            host.tickList()->findChild<QCheckBox *>(QStringLiteral("autoScrollBox"))->setChecked(false);
        QuoteRecordWriter q(stores.quotes.record(0));
        q.setLast(23000 + (k * 7) % 50 - 20).setTickVolume(1 + k % 4).setTotalVolume(15000 + k * 3);
        q.setTradeTime(dayCount(QDate(2026, 12, 18), 10, 30, k));
        host.tickList()->append(q.bytes());
    }
    // Changed last prices: a fall on row 2 and a rise on row 3 flash in their colours.
    QuoteRecordWriter q(stores.quotes.record(1));
    q.setLast(23000 - 25);
    host.board()->updateQuoteRow(q.reader(), 2, 2);
    QuoteRecordWriter up(stores.quotes.record(2));
    up.setLast(1100 + 8);
    host.board()->updateQuoteRow(up.reader(), 3, 3);

    for (int scheme = 0; scheme < 2; ++scheme) {
        host.applyColourScheme(scheme);
        // A style change resets the book; hand it the quote again.
        host.book()->quoteUpdate(stores.quotes.record(0));
        const QString tag = scheme == 0 ? QStringLiteral("dark") : QStringLiteral("light");
        window.grab().save(out + QStringLiteral("/market-%1.png").arg(tag));
        if (scheme == 0) {
            // The flashes go out by themselves.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 700)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            window.grab().save(out + QStringLiteral("/market-%1-later.png").arg(tag));
        }
        host.board()->showStrip();
        QCoreApplication::processEvents();
        host.board()->grab().save(out + QStringLiteral("/strip-%1.png").arg(tag));
        host.board()->showFullBoard();
        QuoteRecordWriter again(stores.quotes.record(1));
        again.setLast(23000 - 26 - scheme);
        host.board()->updateQuoteRow(again.reader(), 2, 2);
    }
    std::printf("screenshots written to %s\n", qPrintable(out));
    return 0;
}
