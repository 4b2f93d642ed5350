// Commentary and notices fed as wire packets through the quote dispatcher into the host.

#include "infonewsfixture.h"

#include "info/noticemarquee.h"
#include "info/commentaryview.h"
#include "protocol/dispatch.h"
#include "protocol/events.h"
#include "protocol/packet.h"
#include "ui/cellgrid.h"

#include <QTest>

namespace {

// Forwards the commentary and notice events to the host as the main window does.
class QuoteForwarder : public QuoteEvents
{
public:
    explicit QuoteForwarder(InfoNewsHost *h) : host(h) {}
    InfoNewsHost *host;
    int rebuilds = 0;

    QString tickListProduct() const override { return {}; }
    QString combinedChartProduct() const override { return {}; }
    QString minuteChartProduct() const override { return {}; }
    void productMasterChanged() override {}
    void productMasterReceived() override {}
    void classParamsReceived() override {}
    void sessionTableReceived() override {}
    void quoteSnapshotComplete() override {}
    void historyTicksComplete(int32_t) override {}
    void minuteDataComplete() override {}
    void kBarsComplete() override {}
    void newsItemReceived(int index) override { host->newsItemReceived(index); }
    void newsHistoryComplete() override
    {
        ++rebuilds;
        host->newsHistoryComplete();
    }
    void advisersComplete() override { host->advisersComplete(); }
    void noticesComplete() override { host->noticesComplete(); }
    void quoteKicked() override {}
    void quoteLoginSucceeded() override {}
    void newsCleared() override { host->newsCleared(); }
};

QByteArray paged(uint16_t code, int total, int page, const QList<QByteArray> &entries, int entrySize)
{
    PacketBuilder b(code, 18 + int(entries.size()) * entrySize);
    b.i32(8, total).i32(12, page).u16(16, uint16_t(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        b.raw(18 + i * entrySize, entries[i]);
    return b.take();
}

QByteArray liveItem(const QByteArray &item)
{
    PacketBuilder b(Msg::NewsItem, 8 + NewsRecord::Size);
    b.raw(8, item);
    return b.take();
}

} // namespace

class TestInfoWire : public QObject
{
    Q_OBJECT
private slots:
    void backlogRebuildsOnceComplete()
    {
        InfoNewsFixture fx;
        QuoteForwarder fwd(fx.host.get());
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        CommentaryView *f = fx.host->commentaryView();
        QVERIFY(dispatchQuotePacket(paged(Msg::NewsHistory, 3, 1, {NewsItem("A", 3, "p1", 900)}, NewsRecord::Size),
                                    fx.stores, fwd));
        QVERIFY(dispatchQuotePacket(paged(Msg::NewsHistory, 3, 2, {NewsItem("A", 3, "p2", 901)}, NewsRecord::Size),
                                    fx.stores, fwd));
        QCOMPARE(fwd.rebuilds, 0);
        QCOMPARE(f->itemRows(), 0);
        QVERIFY(dispatchQuotePacket(paged(Msg::NewsHistory, 3, 3, {NewsItem("A", 3, "p3", 902), NewsItem("B", 3, "no", 903)},
                                          NewsRecord::Size),
                                    fx.stores, fwd));
        QCOMPARE(fwd.rebuilds, 1);
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(1, 1), QStringLiteral("p3"));
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(3, 1), QStringLiteral("p1"));
        QCOMPARE(f->itemRows(), 3);

        // Total 0 rebuilds at once (page 1 emptied the store).
        QVERIFY(dispatchQuotePacket(paged(Msg::NewsHistory, 0, 1, {}, NewsRecord::Size), fx.stores, fwd));
        QCOMPARE(fwd.rebuilds, 2);
        QCOMPARE(f->itemRows(), 0);
    }

    void liveThenClear()
    {
        InfoNewsFixture fx;
        QuoteForwarder fwd(fx.host.get());
        fx.host->adviserFilterReceived(QStringLiteral("A,"));
        CommentaryView *f = fx.host->commentaryView();
        QVERIFY(dispatchQuotePacket(liveItem(NewsItem("A", 2, "one", 930)), fx.stores, fwd));
        QVERIFY(dispatchQuotePacket(liveItem(NewsItem("A", 2, "two", 931)), fx.stores, fwd));
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(1, 1), QStringLiteral("two"));
        QCOMPARE(f->detailText(), QStringLiteral("[09:31] A： two"));
        QVERIFY(dispatchQuotePacket(buildTextCommand(QStringLiteral("CLEARNEWS")), fx.stores, fwd));
        QCOMPARE(fx.stores.news.count(), 0);
        QCOMPARE(f->itemRows(), 0);
        QCOMPARE(f->detailText(), QString());
        QVERIFY(dispatchQuotePacket(liveItem(NewsItem("A", 2, "three", 932)), fx.stores, fwd));
        QCOMPARE(f->itemRows(), 1);
        QCOMPARE(f->findChild<CellGrid *>(QStringLiteral("newsGrid"))->text(1, 1), QStringLiteral("three"));
    }

    void noticesFromWire()
    {
        InfoNewsFixture fx;
        QuoteForwarder fwd(fx.host.get());
        fx.host->loginSucceeded();
        QVERIFY(dispatchQuotePacket(
            paged(Msg::Notices, 2, 1, {noticeItem(QStringLiteral("一般公告"))}, NoticeRecord::Size), fx.stores, fwd));
        QCOMPARE(fx.host->marquee()->text(), QString()); // not complete yet
        QVERIFY(dispatchQuotePacket(
            paged(Msg::Notices, 2, 2, {noticeItem(QStringLiteral("!緊急公告"))}, NoticeRecord::Size), fx.stores, fwd));
        const QString gap(8, QLatin1Char(' '));
        QCOMPARE(fx.host->marquee()->text(), QStringLiteral("一般公告") + gap + QStringLiteral("緊急公告") + gap);
        QCOMPARE(fx.popUps, QStringList{QStringLiteral("緊急公告")});
    }
};

QTEST_MAIN(TestInfoWire)
#include "tst_infowire.moc"
