#pragma once

// Messages that the servers send, for the simulator and for tests. They use the same layouts
// as the client's decoders.

#include "messages.h"
#include "records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// How a paged reply's header looks.
enum class PagedLayout {
    Standard, // 8 total, 12 page, 16 uint16 count, entries at 18
    TopUp,    // 1189: 8 total, 12 page, 16 int32 count, entries at 20
    History,  // 6004: 8 reference price, 12 total, 16 page, 20 uint16 count, entries at 22
    Chart,    // 6007/6009: 8 str[10] product, 19 total, 23 page, 27 uint16 count, entries at 29
};
PagedLayout pagedLayoutOf(uint16_t code);
int pagedEntriesOffset(PagedLayout layout);
// Entries that fit in one packet of at most MaxPacketSize bytes.
int entriesPerPage(PagedLayout layout, int recordSize);

// Splits records (back to back, recordSize each) into pages that each fit MaxPacketSize. One page
// when everything fits, with total pages 0; otherwise total = number of pages, pages from 1. No
// records gives one empty page with total 0. referencePrice is used by 6004, productId by
// 6007/6009. maxEntriesPerPage (> 0) forces smaller pages.
QList<QByteArray> buildPagedReply(uint16_t code, QByteArrayView records, int recordSize, int32_t referencePrice = 0,
                                  const QString &productId = {}, int maxEntriesPerPage = 0);
// One page with the header values given as they are (for tests of odd paging).
QByteArray buildPage(uint16_t code, int32_t totalPages, int32_t pageNumber, QByteArrayView records, int recordSize,
                     int32_t referencePrice = 0, const QString &productId = {});

// Counted lists replaced whole: 1004, 5001, 5006, 5021 (uint16 count at 8, entries at 10).
// Entries beyond what fits in MaxPacketSize are left out.
QByteArray buildCountedList(uint16_t code, QByteArrayView records, int recordSize);

// One record pushed at offset 8: 1009 (order), 6001 (quote), 6099 (news item).
QByteArray buildRecordPush(uint16_t code, QByteArrayView record);

QByteArray buildMemberRecordPacket(const MemberRecord &member);  // 1006
QByteArray buildProfitSummaryPacket(const ProfitSummary &profit); // 1066
// 1102 (code at 8, text at 12) or 1111/1117/1119 (0 at 8, code at 12, text at 16).
// The text is Big5, cut after the last whole character within 255 bytes.
QByteArray buildResultPacket(uint16_t code, int32_t resultCode, const QString &text);
QByteArray buildOrderEvent(int32_t eventCode);                  // 2001
QByteArray buildSettlementState(bool running);                  // 2002
QByteArray buildAccountChanged();                               // 2003
QByteArray buildCloseAtCloseReply(const QString &classCode, int32_t code, const QString &text); // 5009
QByteArray buildUserAdvisers(const QString &advisers);          // 6103 reply, 259 bytes
QByteArray buildServerDateTime(double dayCount);                // 9000
// 9001 reply: word and argument (raw bytes, e.g. the session token of "LOGIN_SUCCESS").
QByteArray buildReplyWord(const QString &word, QByteArrayView argument = {});
