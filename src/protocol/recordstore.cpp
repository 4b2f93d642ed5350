#include "recordstore.h"

#include "big5codec.h"
#include "messages.h"

#include <QMutexLocker>

#include <cstring>

// ---------------------------------------------------------------- RecordStore

RecordStore::RecordStore(int kind, int recordSize) : m_kind(kind), m_recordSize(recordSize > 0 ? recordSize : 1) {}

QByteArrayView RecordStore::record(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return QByteArrayView(m_data.constData() + qsizetype(i) * m_recordSize, m_recordSize);
}

QByteArray RecordStore::recordCopy(int i) const
{
    QMutexLocker lock(&m_mutex);
    return record(i).toByteArray();
}

int RecordStore::lockedCount() const
{
    QMutexLocker lock(&m_mutex);
    return count();
}

bool RecordStore::fits(qsizetype moreBytes) const
{
    const qsizetype after = m_data.size() + moreBytes;
    return after <= MaxBytes && after / m_recordSize <= MaxRecords;
}

bool RecordStore::append(QByteArrayView record)
{
    if (record.size() != m_recordSize || !fits(record.size()))
        return false;
    QMutexLocker lock(&m_mutex);
    m_data.append(record.data(), record.size());
    return true;
}

bool RecordStore::appendRecords(QByteArrayView records)
{
    if (records.size() % m_recordSize != 0)
        return false;
    if (records.isEmpty())
        return true;
    if (!fits(records.size()))
        return false;
    QMutexLocker lock(&m_mutex);
    m_data.append(records.data(), records.size());
    return true;
}

bool RecordStore::insertFront(QByteArrayView record)
{
    if (record.size() != m_recordSize || !fits(record.size()))
        return false;
    QMutexLocker lock(&m_mutex);
    m_data.prepend(record.data(), record.size());
    return true;
}

bool RecordStore::overwrite(int i, int offset, QByteArrayView bytes)
{
    if (i < 0 || i >= count() || offset < 0 || bytes.size() > m_recordSize - offset)
        return false;
    if (bytes.isEmpty())
        return true;
    QMutexLocker lock(&m_mutex);
    std::memcpy(m_data.data() + qsizetype(i) * m_recordSize + offset, bytes.data(), size_t(bytes.size()));
    return true;
}

void RecordStore::clear()
{
    QMutexLocker lock(&m_mutex);
    m_data.clear();
}

// ---------------------------------------------------------------- kinds

bool isKnownStoreKind(int kind)
{
    switch (kind) {
    case 1003: case 1007: case 1009: case 1188: case 2200: case 2205: case 2210:
    case 5000: case 5005: case 5020: case 6001: case 6003: case 6006: case 6008:
    case 6099: case 6101: case 6199:
    case 2300: case 5010: case 6010:
        return true;
    default:
        return false;
    }
}

bool clearStore(RecordStore &store, int kind)
{
    if (store.isEmpty())
        return true;
    if (!isKnownStoreKind(kind))
        return false;
    store.clear();
    return true;
}

// ---------------------------------------------------------------- helpers

namespace {

QByteArrayView trimmedBlanks(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && static_cast<uint8_t>(v[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<uint8_t>(v[e - 1]) <= 0x20)
        --e;
    return v.sliced(b, e - b);
}

// str[N] at offset of a raw block, clamped to N and to the block.
QByteArrayView strIn(QByteArrayView block, int offset, int n)
{
    if (offset >= block.size())
        return {};
    int len = static_cast<uint8_t>(block[offset]);
    if (len > n)
        len = n;
    const qsizetype avail = block.size() - offset - 1;
    if (len > avail)
        len = int(avail);
    return block.sliced(offset + 1, len);
}

struct Entries
{
    qsizetype offset = 0;
    qsizetype declared = 0;
    qsizetype present = 0; // whole entries inside the packet, at most declared
};

Entries entriesOf(QByteArrayView packet, qsizetype offset, qsizetype declared, int recordSize)
{
    Entries e;
    e.offset = offset;
    e.declared = declared;
    const qsizetype room = packet.size() > offset ? (packet.size() - offset) / recordSize : 0;
    e.present = declared < 0 ? 0 : qMin(declared, room);
    return e;
}

int expectedRecordSize(int code)
{
    switch (code) {
    case Msg::QuoteServerList: return QuoteServerRecord::Size;
    case Msg::ClosedPositions: return ClosedPositionRecord::Size;
    case Msg::OrderPushed:
    case Msg::Orders:
    case Msg::OpenPositions:
    case Msg::HistoryOrders: return OrderRecord::Size;
    case Msg::TopUps: return TopUpRecord::Size;
    case Msg::SettlementHistory: return SettlementRecord::Size;
    case Msg::HistoryTrades: return HistoryTradeRecord::Size;
    case Msg::OperationLog: return OperationLogRecord::Size;
    case Msg::ProductMaster: return ProductMasterRecord::Size;
    case Msg::ClassParams: return ClassParamRecord::Size;
    case Msg::SessionTable: return SessionTableRecord::Size;
    case Msg::Quote:
    case Msg::QuoteSnapshot: return QuoteRecord::Size;
    case Msg::HistoryTicks: return HistoryTickRecord::Size;
    case Msg::MinuteData: return MinuteRecord::Size;
    case Msg::KBars: return KBarRecord::Size;
    case Msg::NewsItem:
    case Msg::NewsHistory: return NewsRecord::Size;
    case Msg::Advisers: return AdviserRecord::Size;
    case Msg::Notices: return NoticeRecord::Size;
    default: return 0;
    }
}

bool isCountedList(int code)
{
    return code == Msg::QuoteServerList || code == Msg::ProductMaster || code == Msg::ClassParams
        || code == Msg::SessionTable;
}

} // namespace

// ---------------------------------------------------------------- product master

QString productNameOf(const Store<ProductMasterRecord> &master, const QString &productId)
{
    const QByteArray id = Big5::encode(productId);
    for (int i = 0; i < master.count(); ++i) {
        const ProductMasterRecord r = master.at(i);
        if (r.productIdBytes() == QByteArrayView(id))
            return r.productName();
    }
    return {};
}

bool productMasterChanged(const Store<ProductMasterRecord> &master, QByteArrayView packet)
{
    if (master.isEmpty())
        return false;
    const PacketView v(packet);
    const int declared = v.u16(8);
    if (declared != master.count())
        return true;
    const Entries e = entriesOf(packet, 10, declared, ProductMasterRecord::Size);
    for (qsizetype k = 0; k < e.present; ++k) {
        const ProductMasterRecord entry(packet.data() + e.offset + k * ProductMasterRecord::Size);
        bool found = false;
        for (int i = 0; i < master.count() && !found; ++i)
            found = master.at(i).productIdBytes() == entry.productIdBytes();
        if (!found)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- quotes

int updateQuoteInPlace(RecordStore &quotes, QByteArrayView packet)
{
    constexpr int kBody = 8;
    if (packet.size() < kBody + QuoteRecord::Size)
        throw PacketError("quote shorter than its record");
    const QByteArrayView entry = packet.sliced(kBody, QuoteRecord::Size);
    if (quotes.recordSize() != QuoteRecord::Size)
        return -1;
    const QByteArrayView wanted = trimmedBlanks(strIn(entry, 11, 10));
    const int n = quotes.count();
    for (int i = 0; i < n; ++i) {
        const QByteArrayView rec = quotes.record(i);
        if (trimmedBlanks(strIn(rec, 11, 10)) != wanted)
            continue;
        // Everything but the record's own identifier (offsets 11..21), written in one step.
        QuoteCopy merged;
        std::memcpy(merged.data(), entry.data(), QuoteRecord::Size);
        std::memcpy(merged.data() + 11, rec.data() + 11, 11);
        quotes.overwrite(i, 0, QByteArrayView(merged.data(), QuoteRecord::Size));
        return i;
    }
    return -1;
}

int findQuote(const Store<QuoteRecord> &quotes, const QString &productId)
{
    const QByteArray id = Big5::encode(productId);
    const QByteArrayView wanted = trimmedBlanks(id);
    for (int i = 0; i < quotes.count(); ++i)
        if (trimmedBlanks(quotes.at(i).productIdBytes()) == wanted)
            return i;
    return -1;
}

int findClassParam(const Store<ClassParamRecord> &params, const QString &classCode)
{
    const QByteArray code = Big5::encode(classCode);
    const QByteArrayView wanted = trimmedBlanks(code);
    for (int i = 0; i < params.count(); ++i)
        if (trimmedBlanks(params.at(i).classCodeBytes()) == wanted)
            return i;
    return -1;
}

// ---------------------------------------------------------------- paging

bool isPagedCode(int code)
{
    switch (code) {
    case Msg::ClosedPositions: case Msg::Orders: case Msg::OpenPositions: case Msg::TopUps:
    case Msg::SettlementHistory: case Msg::HistoryOrders: case Msg::HistoryTrades: case Msg::OperationLog:
    case Msg::QuoteSnapshot: case Msg::HistoryTicks: case Msg::MinuteData: case Msg::KBars:
    case Msg::NewsHistory: case Msg::Advisers: case Msg::Notices:
        return true;
    default:
        return false;
    }
}

PageHeader readPageHeader(QByteArrayView packet)
{
    const PacketView v(packet);
    PageHeader h;
    switch (v.code()) {
    case Msg::TopUps:
        h.totalPages = v.i32(8);
        h.pageNumber = v.i32(12);
        h.entryCountOffset = 16;
        h.entryCountWidth = 4;
        h.entryCount = v.i32(16);
        h.entriesOffset = 20;
        break;
    case Msg::HistoryTicks:
        h.totalPages = v.i32(12);
        h.pageNumber = v.i32(16);
        h.entryCountOffset = 20;
        h.entryCount = v.u16(20);
        h.entriesOffset = 22;
        break;
    case Msg::MinuteData:
    case Msg::KBars:
        h.totalPages = v.i32(19);
        h.pageNumber = v.i32(23);
        h.entryCountOffset = 27;
        h.entryCount = v.u16(27);
        h.entriesOffset = 29;
        break;
    default:
        h.totalPages = v.i32(8);
        h.pageNumber = v.i32(12);
        h.entryCountOffset = 16;
        h.entryCount = v.u16(16);
        h.entriesOffset = 18;
        break;
    }
    return h;
}

// ---------------------------------------------------------------- decoding

bool decodeIntoStore(RecordStore *store, QByteArrayView packet, const Store<ProductMasterRecord> *master)
{
    if (!store || packet.isEmpty())
        return false;
    try {
        const PacketView v(packet);
        const int code = v.code();
        const int size = expectedRecordSize(code);
        if (size == 0 || store->recordSize() != size)
            return false;

        if (code == Msg::Quote) {
            if (store->kind() != QuoteRecord::Kind)
                return false;
            return updateQuoteInPlace(*store, packet) >= 0;
        }
        if (code == Msg::OrderPushed)
            return store->insertFront(v.slice(8, size));
        if (code == Msg::NewsItem)
            return store->append(v.slice(8, size));

        Entries e;
        if (isCountedList(code)) {
            e = entriesOf(packet, 10, v.u16(8), size);
        } else {
            const PageHeader h = readPageHeader(packet);
            e = entriesOf(packet, h.entriesOffset, h.entryCount, size);
        }

        if (code == Msg::QuoteSnapshot) {
            // Joined with the product master: exact identifier, length included.
            for (qsizetype k = 0; k < e.present; ++k) {
                const QByteArrayView entry = packet.sliced(e.offset + k * size, size);
                const QByteArrayView id = strIn(entry, 11, 10);
                bool known = false;
                if (master)
                    for (int i = 0; i < master->count() && !known; ++i)
                        known = master->at(i).productIdBytes() == id;
                if (known)
                    store->append(entry);
            }
        } else {
            store->appendRecords(packet.sliced(e.offset, e.present * size));
        }
        return e.present == e.declared;
    } catch (const std::exception &) {
        return false;
    }
}

QString pagingFaultText(PagingFault fault, int code, int page)
{
    QString what;
    switch (fault) {
    case PagingFault::None: return {};
    case PagingFault::Gap: what = QStringLiteral("缺頁"); break;
    case PagingFault::Duplicate: what = QStringLiteral("重複頁"); break;
    case PagingFault::OutOfOrder: what = QStringLiteral("頁序錯誤"); break;
    case PagingFault::OverCap: what = QStringLiteral("超過上限"); break;
    }
    return QStringLiteral("資料不完整: 訊息 %1 第 %2 頁%3，已捨棄").arg(code).arg(page).arg(what);
}

PagedResult applyPagedReply(RecordStore &store, QByteArrayView packet, const Store<ProductMasterRecord> *master)
{
    PagedResult r;
    const PageHeader h = readPageHeader(packet);
    RecordStore::PagingState &state = store.paging();
    auto drop = [&](PagingFault fault) {
        r.fault = fault;
        r.failed = true;
        r.complete = false;
        if (state.nextPage != 0)
            clearStore(store, store.kind());
        state = {};
        return r;
    };
    if (h.pageNumber == 1) {
        const bool cleared = clearStore(store, store.kind());
        r.failed = !cleared;
        state = {};
        if (cleared) {
            state.nextPage = 2;
            state.totalPages = h.totalPages;
        }
    } else if (state.nextPage == 0) {
        // Nothing under way: a stray page changes nothing.
        r.fault = PagingFault::OutOfOrder;
        r.failed = true;
        return r;
    } else if (h.pageNumber < state.nextPage) {
        return drop(PagingFault::Duplicate);
    } else if (h.pageNumber > state.nextPage) {
        return drop(PagingFault::Gap);
    } else if (h.totalPages != state.totalPages || h.pageNumber > h.totalPages) {
        return drop(PagingFault::OutOfOrder);
    } else {
        ++state.nextPage;
    }
    if (!r.failed) {
        if (qsizetype(store.count()) + qMax(0, h.entryCount) > MaxReplyRecords
            || store.allBytes().size() + packet.size() > MaxReplyBytes)
            return drop(PagingFault::OverCap);
        r.decoded = true;
        r.failed = !decodeIntoStore(&store, packet, master);
    }
    r.complete = h.complete();
    if (r.complete || r.failed)
        state = {};
    return r;
}

ReplaceResult replaceStore(RecordStore &store, QByteArrayView packet)
{
    ReplaceResult r;
    r.cleared = clearStore(store, store.kind());
    if (r.cleared)
        r.decoded = decodeIntoStore(&store, packet);
    return r;
}

// ---------------------------------------------------------------- tick queues

void TickQueue::push(QByteArrayView quote)
{
    QuoteCopy copy;
    copy.fill(0);
    if (!quote.isEmpty())
        std::memcpy(copy.data(), quote.data(), size_t(qMin<qsizetype>(quote.size(), QuoteRecord::Size)));
    QMutexLocker lock(&m_mutex);
    m_items.push_back(copy);
    changed();
}

bool TickQueue::peekHead(QuoteCopy &out) const
{
    QMutexLocker lock(&m_mutex);
    if (m_items.empty())
        return false;
    out = m_items.front();
    return true;
}

bool TickQueue::popHead(QuoteCopy *out)
{
    QMutexLocker lock(&m_mutex);
    if (m_items.empty())
        return false;
    if (out)
        *out = m_items.front();
    m_items.pop_front();
    changed();
    return true;
}

void TickQueue::clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
    changed();
}

bool TickQueue::discardIfMoreThan(int limit)
{
    QMutexLocker lock(&m_mutex);
    if (int(m_items.size()) <= limit)
        return false;
    m_items.clear();
    changed();
    return true;
}

int TickQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}

void TickQueue::changed()
{
    ++m_serial;
    m_changed.wakeAll();
}

bool TickQueue::waitForChange(quint64 *seen, const std::atomic<bool> &running) const
{
    QMutexLocker lock(&m_mutex);
    // The running flag is read under the lock that wakeWaiters takes: no wake-up is lost.
    while (running && m_serial == *seen)
        m_changed.wait(&m_mutex);
    *seen = m_serial;
    return running;
}

void TickQueue::wakeWaiters()
{
    QMutexLocker lock(&m_mutex);
    m_changed.wakeAll();
}

void QuoteChangeSet::mark(int index)
{
    if (index < 0)
        return;
    QMutexLocker lock(&m_mutex);
    if (size_t(index) >= m_isMarked.size())
        m_isMarked.resize(size_t(index) + 1, false);
    if (m_isMarked[size_t(index)])
        return;
    m_isMarked[size_t(index)] = true;
    m_indices.push_back(index);
    if (m_indices.size() == 1)
        m_marked.wakeAll();
}

bool QuoteChangeSet::waitAndTake(std::vector<int> *out, const std::atomic<bool> &running)
{
    out->clear();
    QMutexLocker lock(&m_mutex);
    while (running && m_indices.empty())
        m_marked.wait(&m_mutex);
    if (!running)
        return false;
    out->swap(m_indices);
    for (int i : *out)
        m_isMarked[size_t(i)] = false;
    return true;
}

void QuoteChangeSet::wakeWaiters()
{
    QMutexLocker lock(&m_mutex);
    m_marked.wakeAll();
}

void QuoteChangeSet::clear()
{
    QMutexLocker lock(&m_mutex);
    m_indices.clear();
    m_isMarked.assign(m_isMarked.size(), false);
}

int QuoteChangeSet::pending() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_indices.size());
}
