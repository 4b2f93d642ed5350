#include "servermessages.h"

#include "big5codec.h"

PagedLayout pagedLayoutOf(uint16_t code)
{
    switch (code) {
    case Msg::TopUps: return PagedLayout::TopUp;
    case Msg::HistoryTicks: return PagedLayout::History;
    case Msg::MinuteData:
    case Msg::KBars: return PagedLayout::Chart;
    default: return PagedLayout::Standard;
    }
}

int pagedEntriesOffset(PagedLayout layout)
{
    switch (layout) {
    case PagedLayout::TopUp: return 20;
    case PagedLayout::History: return 22;
    case PagedLayout::Chart: return 29;
    case PagedLayout::Standard: break;
    }
    return 18;
}

int entriesPerPage(PagedLayout layout, int recordSize)
{
    if (recordSize <= 0)
        return 0;
    return (MaxPacketSize - pagedEntriesOffset(layout)) / recordSize;
}

QByteArray buildPage(uint16_t code, int32_t totalPages, int32_t pageNumber, QByteArrayView records, int recordSize,
                     int32_t referencePrice, const QString &productId)
{
    const PagedLayout layout = pagedLayoutOf(code);
    const int at = pagedEntriesOffset(layout);
    const int count = recordSize > 0 ? int(qMin<qsizetype>(records.size() / recordSize, entriesPerPage(layout, recordSize))) : 0;
    PacketBuilder b(code, at + count * recordSize);
    switch (layout) {
    case PagedLayout::Standard:
        b.i32(8, totalPages).i32(12, pageNumber).u16(16, uint16_t(count));
        break;
    case PagedLayout::TopUp:
        b.i32(8, totalPages).i32(12, pageNumber).i32(16, count);
        break;
    case PagedLayout::History:
        b.i32(8, referencePrice).i32(12, totalPages).i32(16, pageNumber).u16(20, uint16_t(count));
        break;
    case PagedLayout::Chart:
        b.str(8, 10, productId).i32(19, totalPages).i32(23, pageNumber).u16(27, uint16_t(count));
        break;
    }
    if (count > 0)
        b.raw(at, records.first(qsizetype(count) * recordSize));
    return b.take();
}

QList<QByteArray> buildPagedReply(uint16_t code, QByteArrayView records, int recordSize, int32_t referencePrice,
                                  const QString &productId, int maxEntriesPerPage)
{
    QList<QByteArray> pages;
    if (recordSize <= 0)
        return pages;
    int per = entriesPerPage(pagedLayoutOf(code), recordSize);
    if (maxEntriesPerPage > 0 && maxEntriesPerPage < per)
        per = maxEntriesPerPage;
    const qsizetype n = records.size() / recordSize;
    if (n <= per) {
        pages.append(buildPage(code, 0, 1, records.first(n * recordSize), recordSize, referencePrice, productId));
        return pages;
    }
    const int total = int((n + per - 1) / per);
    for (int p = 0; p < total; ++p) {
        const qsizetype first = qsizetype(p) * per;
        const qsizetype take = qMin<qsizetype>(per, n - first);
        pages.append(buildPage(code, total, p + 1, records.sliced(first * recordSize, take * recordSize), recordSize,
                               referencePrice, productId));
    }
    return pages;
}

QByteArray buildCountedList(uint16_t code, QByteArrayView records, int recordSize)
{
    const int fit = recordSize > 0 ? (MaxPacketSize - 10) / recordSize : 0;
    const int count = recordSize > 0 ? int(qMin<qsizetype>(records.size() / recordSize, fit)) : 0;
    PacketBuilder b(code, 10 + count * recordSize);
    b.u16(8, uint16_t(count));
    if (count > 0)
        b.raw(10, records.first(qsizetype(count) * recordSize));
    return b.take();
}

QByteArray buildRecordPush(uint16_t code, QByteArrayView record)
{
    PacketBuilder b(code, int(8 + record.size()));
    b.raw(8, record);
    return b.take();
}

QByteArray buildMemberRecordPacket(const MemberRecord &m)
{
    PacketBuilder b(Msg::MemberData, MemberRecordPacketSize);
    b.str(8, 30, m.name);
    b.u8(39, m.status);
    b.u16(40, m.maxOpenLots);
    b.u16(42, m.totalLotLimit);
    b.u8(44, m.commentaryFlag);
    b.u8(45, m.adviserQuota);
    b.u8(46, m.accountState);
    b.i32(47, m.defaultQuota);
    b.i32(51, m.balanceCorrection);
    b.u8(56, m.settlementPending);
    return b.take();
}

QByteArray buildProfitSummaryPacket(const ProfitSummary &p)
{
    PacketBuilder b(Msg::ProfitSummary, ProfitSummaryPacketSize);
    b.i32(8, p.field8);
    b.i32(12, p.yesterdayBalance1);
    b.i32(16, p.field16);
    b.i32(20, p.yesterdayBalance2);
    b.i32(24, p.todayDeduction);
    return b.take();
}

QByteArray buildResultPacket(uint16_t code, int32_t resultCode, const QString &text)
{
    const QByteArray t = Big5::fit(Big5::encode(text), 255);
    const int at = code == Msg::OrderResult ? 8 : 12;
    PacketBuilder b(code, at + 4 + 1 + int(t.size()));
    b.i32(at, resultCode);
    b.strBytes(at + 4, int(t.size()), t);
    return b.take();
}

QByteArray buildOrderEvent(int32_t eventCode)
{
    PacketBuilder b(Msg::OrderEvent, 12);
    b.i32(8, eventCode);
    return b.take();
}

QByteArray buildSettlementState(bool running)
{
    PacketBuilder b(Msg::SettlementState, 9);
    b.u8(8, running ? 1 : 0);
    return b.take();
}

QByteArray buildAccountChanged()
{
    return PacketBuilder(Msg::AccountChanged, 8).take();
}

QByteArray buildCloseAtCloseReply(const QString &classCode, int32_t code, const QString &text)
{
    const QByteArray t = Big5::fit(Big5::encode(text), 255);
    PacketBuilder b(Msg::CloseAtCloseResult, 23 + 1 + int(t.size()));
    b.str(8, 10, classCode);
    b.i32(19, code);
    b.strBytes(23, int(t.size()), t);
    return b.take();
}

QByteArray buildUserAdvisers(const QString &advisers)
{
    PacketBuilder b(Msg::UserAdvisers, 259);
    b.str(8, 250, advisers);
    return b.take();
}

QByteArray buildServerDateTime(double dayCount)
{
    PacketBuilder b(Msg::ServerDateTime, 16);
    b.f64(8, dayCount);
    return b.take();
}

QByteArray buildReplyWord(const QString &word, QByteArrayView argument)
{
    PacketBuilder b(Msg::TextCommand, 80);
    b.str(8, 20, word);
    b.strBytes(29, 50, argument);
    return b.take();
}
