#pragma once

// Record stores: ordered lists of fixed-size wire records, owned by the main window.

#include "records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>
#include <QString>

#include <array>
#include <atomic>
#include <unordered_map>
#include <vector>

// One store of records of one layout. Records are kept back to back in one buffer, each the
// wire entry byte for byte.
//
// Threads: every change runs on the UI thread and takes mutex() internally; the UI thread reads
// without locking. A worker thread either uses recordCopy()/lockedCount(), which lock by
// themselves, or holds mutex() around its own reads (copy, then release before handing work to
// the UI thread, or the two threads deadlock). The mutex is not recursive: never call a locking
// member while holding mutex().
class RecordStore
{
public:
    // Bound of every store: an append that would pass it is refused (false), so no server can
    // grow the client without limit.
    static constexpr int MaxRecords = 200000;
    static constexpr qsizetype MaxBytes = qsizetype(64) * 1024 * 1024;

    // Where a paged reply into this store stands: the next page expected (0: none under way)
    // and the total its page 1 announced.
    struct PagingState {
        int nextPage = 0;
        int totalPages = 0;
    };

    RecordStore(int kind, int recordSize);
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    int kind() const { return m_kind; }
    int recordSize() const { return m_recordSize; }
    int count() const { return int(m_data.size() / m_recordSize); }
    bool isEmpty() const { return m_data.isEmpty(); }

    // The bytes of record i (0-based); empty view when i is out of range.
    QByteArrayView record(int i) const;
    // All records back to back.
    QByteArrayView allBytes() const { return m_data; }
    // For worker threads: a copy of record i taken under the lock; empty when out of range.
    QByteArray recordCopy(int i) const;
    // Locked count, for worker threads.
    int lockedCount() const;

    // Each takes whole records; a view that is not exactly recordSize() bytes (or a multiple of it
    // for appendRecords) is refused with false.
    bool append(QByteArrayView record);
    bool appendRecords(QByteArrayView records);
    bool insertFront(QByteArrayView record);
    // Overwrites bytes [offset, offset + bytes.size()) of record i; false when out of range.
    bool overwrite(int i, int offset, QByteArrayView bytes);
    // Empties the store (use clearStore for the kind rule).
    void clear();

    QMutex &mutex() const { return m_mutex; }
    PagingState &paging() { return m_paging; }

private:
    bool fits(qsizetype moreBytes) const;

    int m_kind;
    int m_recordSize;
    QByteArray m_data;
    mutable QMutex m_mutex;
    PagingState m_paging;
};

// A store with a typed reader: at(i) returns the record's accessor.
template <class R>
class Store : public RecordStore
{
public:
    using Record = R;
    Store() : RecordStore(R::Kind, R::Size) {}
    // Valid only while the store is unchanged; throws PacketError for an index out of range.
    R at(int i) const
    {
        const QByteArrayView r = record(i);
        if (r.isEmpty())
            throw PacketError("record index out of range");
        return R(r.data());
    }
};

// Frees every record. Known kinds: every store kind plus 2300, 5010 and 6010. A non-empty store
// cleared with any other kind is left unchanged and the result is false; an empty store clears
// with any kind.
bool clearStore(RecordStore &store, int kind);
bool isKnownStoreKind(int kind);

// Name of the first product master record with this identifier (exact bytes); empty if none.
QString productNameOf(const Store<ProductMasterRecord> &master, const QString &productId);

// True when replacing a non-empty master by the entries of this 5001 packet changes the product
// list: another number of entries, or an identifier that the store does not hold.
bool productMasterChanged(const Store<ProductMasterRecord> &master, QByteArrayView packet5001);

// Decodes the entries of one packet into the store by its message code and adds them
// (appended; 1009 inserted at the front; 6001 updated in place; 6002 joined with the product
// master). Does not clear and does not apply the paging rule. False when store is null, the
// packet is empty, the code has no decoder, the store's layout does not match the code, or the
// packet is shorter than its entry count needs (whole entries that fit are still added).
// For 6001 the result says whether a record was updated.
bool decodeIntoStore(RecordStore *store, QByteArrayView packet, const Store<ProductMasterRecord> *master = nullptr);

// Where each product's record sits in the quote store, so that a 6001 finds it without a scan.
// Every answer is checked against the store, and the table is rebuilt on a miss, so a store that
// was refilled or reordered in the meantime only costs one scan.
class QuoteLookup
{
public:
    // Index of the record whose trimmed identifier is id; -1 when none.
    int indexOf(const RecordStore &quotes, QByteArrayView trimmedId);

private:
    struct Key
    {
        quint64 a = 0, b = 0;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const { return size_t(k.a * 0x9E3779B97F4A7C15ULL ^ (k.b + (k.a >> 29))); }
    };
    static Key keyOf(QByteArrayView trimmedId);
    void rebuild(const RecordStore &quotes);
    std::unordered_map<Key, int, KeyHash> m_index;
};

// 6001: overwrites the matching quote record (product identifier compared trimmed of blanks)
// with the packet's bytes, keeping the record's identifier. Returns the index updated, or -1.
// With a lookup the record is found through it instead of a scan.
int updateQuoteInPlace(RecordStore &quotes, QByteArrayView packet6001, QuoteLookup *lookup = nullptr);

// Page header of a paged reply (both channels).
struct PageHeader
{
    int totalPages = 0;
    int pageNumber = 0;
    int entryCount = 0;
    int entriesOffset = 0; // where the entries start
    int entryCountOffset = 0;
    int entryCountWidth = 2; // 2 (uint16) or 4 (int32, message 1189)
    bool complete() const { return pageNumber == totalPages || totalPages == 0; }
};

// Header layout of a paged message code; false for a code that is not paged.
bool isPagedCode(int code);
// Reads the header; throws PacketError when the packet is too short for it.
PageHeader readPageHeader(QByteArrayView packet);

// A page that breaks the order of its reply, or a reply over the cap: the reply is dropped.
enum class PagingFault {
    None,
    Gap,         // a page missing before this one
    Duplicate,   // a page of the reply again
    OutOfOrder,  // a later page without its page 1, or above the announced total
    OverCap,     // more than MaxReplyRecords records or MaxReplyBytes bytes
};
inline constexpr int MaxReplyRecords = 20000;
inline constexpr qsizetype MaxReplyBytes = qsizetype(64) * 1024 * 1024;
// Log text of a fault ("資料不完整" plus what went wrong).
QString pagingFaultText(PagingFault fault, int code, int page);

struct PagedResult
{
    PagingFault fault = PagingFault::None;
    bool decoded = false;  // this page's entries were decoded (page 1: after clearing)
    bool failed = false;   // clearing or decoding failed (a short packet): skip the follow-up
    bool complete = false; // the reply is complete (page = total, or total = 0)
    // Run the follow-up steps: the reply is complete and this page had no failure.
    bool finished() const { return complete && !failed; }
};

// The paging rule: page 1 clears the store by its kind and decodes only if that worked; page k+1
// is taken only right after page k of the same reply (same total); complete when page = total
// or total = 0. A gap, a repeated page or a page out of order drops the reply under way (the
// store is emptied); a later page with no reply under way is ignored. A reply that passes
// MaxReplyRecords or MaxReplyBytes is dropped too. A dropped reply reports its fault and is
// neither complete nor finished.
PagedResult applyPagedReply(RecordStore &store, QByteArrayView packet, const Store<ProductMasterRecord> *master = nullptr);

// Whole replacement (1004, 5001, 5006, 5021): clear with the store's kind, then decode.
// cleared reports whether clearing worked (5006 runs its follow-up only then).
struct ReplaceResult
{
    bool cleared = false;
    bool decoded = false;
};
ReplaceResult replaceStore(RecordStore &store, QByteArrayView packet);

// One 164-byte copy of a quote, handed to the tick workers.
using QuoteCopy = std::array<char, QuoteRecord::Size>;

// Queue of quote copies shared by the UI thread (producer) and one tick worker (consumer).
// Every member locks internally.
class TickQueue
{
public:
    void push(QByteArrayView quote);
    // Copies the head into out; false when empty.
    bool peekHead(QuoteCopy &out) const;
    // Removes the head, copying it into out when given; false when empty.
    bool popHead(QuoteCopy *out = nullptr);
    void clear();
    // Drops every item when more than limit are queued; true if it did.
    bool discardIfMoreThan(int limit);
    int size() const;
    bool isEmpty() const { return size() == 0; }

    // Blocks the consumer until the queue changed (push, pop, clear) since *seen, or until
    // wakeWaiters() was called, or at once while running is false. Updates *seen; false when it
    // returned because running is false.
    bool waitForChange(quint64 *seen, const std::atomic<bool> &running) const;
    // Wakes every waiter (after its running flag was cleared).
    void wakeWaiters();

private:
    void changed();  // with m_mutex held

    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    // A ring that only grows: a push allocates nothing once the queue has been that long.
    std::vector<QuoteCopy> m_ring;
    size_t m_head = 0, m_count = 0;
    quint64 m_serial = 0;
};

// Indices of quote records that 6001 updated since a worker last took them; each index at most
// once however often its product ticked. The dispatcher marks, one worker takes (one set per worker).
class QuoteChangeSet
{
public:
    void mark(int index);
    // Blocks until an index is marked (or wakeWaiters, or running is false), then, once notBefore
    // has passed, moves the marked indices into out in marking order: marks made meanwhile join
    // the same batch. False when it returned because running is false.
    bool waitAndTake(std::vector<int> *out, const std::atomic<bool> &running, QDeadlineTimer notBefore = QDeadlineTimer(0));
    void wakeWaiters();
    void clear();
    int pending() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_marked;
    std::vector<int> m_indices;
    std::vector<bool> m_isMarked;
};

// Every store of the main window plus the two tick queues.
struct ProtocolStores
{
    // trading channel
    Store<QuoteServerRecord> quoteServers;      // 1004
    Store<ClosedPositionRecord> closedPositions; // 1008
    Store<OrderRecord> orders;                  // 1010, 1009
    Store<OrderRecord> openPositions;           // 1014
    Store<OrderRecord> historyOrders;           // 2202
    Store<TopUpRecord> topUps;                  // 1189
    Store<SettlementRecord> settlements;        // 2201
    Store<HistoryTradeRecord> historyTrades;    // 2203
    Store<OperationLogRecord> operationLog;     // 2211
    // quote channel
    Store<ProductMasterRecord> productMaster;   // 5001
    Store<ClassParamRecord> classParams;        // 5006
    Store<SessionTableRecord> sessionTable;     // 5021
    Store<QuoteRecord> quotes;                  // 6002, 6001
    Store<HistoryTickRecord> historyTicks;      // 6004
    Store<MinuteRecord> minuteData;             // 6007
    Store<KBarRecord> kBars;                    // 6009
    Store<NewsRecord> news;                     // 6100, 6099
    Store<AdviserRecord> advisers;              // 6102
    Store<NoticeRecord> notices;                // 6200

    QuoteLookup quoteLookup;     // 6001: product -> quote record
    QuoteChangeSet quoteChanges; // 6001 updates not yet taken by the quote-refresh worker
    QuoteChangeSet repricingChanges; // 6001 updates not yet taken by the open-position worker
    TickQueue tickDetailQueue; // quotes of the tick list's product
    TickQueue kLineTickQueue;  // quotes of the combined chart's product
};

// Index of the class parameter record of a class code (trimmed comparison), or -1.
int findClassParam(const Store<ClassParamRecord> &params, const QString &classCode);
// Index of the quote record of a product (trimmed comparison), or -1.
int findQuote(const Store<QuoteRecord> &quotes, const QString &productId);
