#include "dispatch.h"

#include "big5codec.h"
#include "commandwords.h"

namespace {

// Identifiers from the views and from the wire are compared trimmed. Identifiers are nearly
// always ASCII, compared here without building strings (this runs for every live quote).
QStringView trimmedView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.sliced(b, e - b);
}

bool sameProduct(QByteArrayView wireId, const QString &shown)
{
    const QStringView s = trimmedView(shown);
    if (s.isEmpty())
        return false;
    qsizetype b = 0, e = wireId.size();
    while (b < e && uint8_t(wireId[b]) <= 0x20)
        ++b;
    while (e > b && uint8_t(wireId[e - 1]) <= 0x20)
        --e;
    const QByteArrayView w = wireId.sliced(b, e - b);
    bool ascii = true;
    for (char c : w)
        ascii = ascii && uint8_t(c) < 0x80;
    if (!ascii)
        return trimField(Big5::decode(wireId)) == s;
    if (w.size() != s.size())
        return false;
    for (qsizetype i = 0; i < w.size(); ++i)
        if (s[i].unicode() != uint8_t(w[i]))
            return false;
    return true;
}

// Applies the paging rule; a dropped reply is reported so that it can be logged and asked for again.
template <class Events>
bool pagedDone(RecordStore &store, QByteArrayView packet, Events &ev, const Store<ProductMasterRecord> *master = nullptr)
{
    const PagedResult r = applyPagedReply(store, packet, master);
    if (r.fault != PagingFault::None) {
        const PageHeader h = readPageHeader(packet);
        const uint16_t code = PacketView(packet).code();
        ev.pagedReplyDropped(code, pagingFaultText(r.fault, code, h.pageNumber));
    }
    return r.finished();
}

// A whole-store reply: true once the store was cleared and refilled from the packet.
bool replaced(RecordStore &store, QByteArrayView packet)
{
    const ReplaceResult r = replaceStore(store, packet);
    return r.cleared && r.decoded;
}

void handleResult(uint16_t code, QByteArrayView packet, TradingEvents &ev)
{
    const ResultMessage r = decodeResult(packet);
    if (code != Msg::OrderResult && r.code == 1) {
        ev.orderActionSucceeded(code, code != Msg::DeleteOrderResult);
        return;
    }
    if (r.code == 0)
        ev.resultEndsSession();
    else
        ev.orderResult(r.code, r.text);
}

void handleTradingWord(QByteArrayView packet, TradingEvents &ev)
{
    const TextCommand t = decodeTextCommand(packet);
    ev.tradingReplyReceived();
    const QByteArrayView w = t.word;
    if (isReplyWord(w, CommandWord::Kick)) {
        ev.tradingKicked();
    } else if (isReplyWord(w, CommandWord::LoginSuccess)) {
        ev.tradingLoginSucceeded(t.argument.toByteArray());
    } else if (isReplyWord(w, CommandWord::AccountError)) {
        ev.loginRefused(CommandWord::AccountError, QStringLiteral("登入資料有誤"));
    } else if (isReplyWord(w, CommandWord::AccountExists)) {
        ev.accountAlreadyLoggedIn();
    } else if (isReplyWord(w, CommandWord::AccountDisabled)) {
        ev.loginRefused(CommandWord::AccountDisabled, QStringLiteral("帳號已停用"));
    } else if (isReplyWord(w, CommandWord::AccountNotStarted)) {
        ev.loginRefused(CommandWord::AccountNotStarted, QStringLiteral("帳號尚未啟用"));
    } else if (isReplyWord(w, CommandWord::AccountExpired)) {
        ev.loginRefused(CommandWord::AccountExpired, QStringLiteral("帳號使用期限已到期"));
    } else if (isReplyWord(w, CommandWord::MaxLogins)) {
        ev.loginRefused(CommandWord::MaxLogins, QStringLiteral("伺服器已達最大上線人數"));
    } else if (isReplyWord(w, CommandWord::ChangePasswordDone)) {
        ev.passwordChanged();
    } else if (isReplyWord(w, CommandWord::ChangePasswordFailed)) {
        ev.passwordChangeFailed(lookupCommandText(CommandWord::ChangePasswordFailed));
    } else if (isReplyWord(w, CommandWord::AdvisersSaved)) {
        ev.advisersSaved(lookupCommandText(CommandWord::AdvisersSaved));
    } else if (isReplyWord(w, CommandWord::AdvisersSaveFailed)) {
        ev.advisersSaveFailed(lookupCommandText(CommandWord::AdvisersSaveFailed));
    }
}

void handleCloseAtClose(QByteArrayView packet, ProtocolStores &stores, TradingEvents &ev)
{
    const CloseAtCloseReply r = decodeCloseAtCloseReply(packet);
    if (r.code < 0) {
        ev.closeAtCloseFailed(QStringLiteral("錯誤碼: %1, 說明: %2").arg(r.code).arg(r.text));
        return;
    }
    if (r.code == 0 || r.code == 1) {
        const int i = findClassParam(stores.classParams, r.classCode);
        if (i >= 0) {
            const char flag = char(r.code);
            stores.classParams.overwrite(i, 57, QByteArrayView(&flag, 1));
        }
    }
    ev.closeAtCloseChanged(r.classCode, r.code, r.text);
}

} // namespace

bool dispatchTradingPacket(QByteArrayView packet, ProtocolStores &stores, TradingEvents &ev)
{
    try {
        const PacketView v(packet);
        const uint16_t code = v.code();
        switch (code) {
        case Msg::QuoteServerList:
            if (!replaced(stores.quoteServers, packet))
                return false;
            ev.quoteServerListReceived();
            break;
        case Msg::MemberData:
            ev.memberRecordReceived(decodeMemberRecord(packet));
            break;
        case Msg::ClosedPositions:
            if (pagedDone(stores.closedPositions, packet, ev))
                ev.closedPositionsComplete();
            break;
        case Msg::OrderPushed:
            if (!decodeIntoStore(&stores.orders, packet))
                return false;
            ev.orderPushed();
            break;
        case Msg::Orders:
            if (pagedDone(stores.orders, packet, ev))
                ev.ordersComplete();
            break;
        case Msg::OpenPositions:
            if (pagedDone(stores.openPositions, packet, ev))
                ev.openPositionsComplete();
            break;
        case Msg::ProfitSummary:
            ev.profitSummaryReceived(decodeProfitSummary(packet));
            break;
        case Msg::OrderResult:
        case Msg::StopPointsResult:
        case Msg::DeleteOrderResult:
        case Msg::ChangeOrderResult:
            handleResult(code, packet, ev);
            break;
        case Msg::TopUps:
            if (pagedDone(stores.topUps, packet, ev))
                ev.topUpsComplete();
            break;
        case Msg::OrderEvent:
            switch (v.i32(8)) {
            case 11: ev.orderFilled(); break;
            case 12: ev.orderDeleted(); break;
            case 14: ev.tradingStopped(); break;
            default: break;
            }
            break;
        case Msg::SettlementState:
            ev.settlementStateChanged(v.u8(8) != 0);
            break;
        case Msg::AccountChanged:
            ev.accountDataChanged();
            break;
        case Msg::SettlementHistory:
            if (pagedDone(stores.settlements, packet, ev))
                ev.settlementHistoryComplete();
            break;
        case Msg::HistoryOrders:
            if (pagedDone(stores.historyOrders, packet, ev))
                ev.historyOrdersComplete();
            break;
        case Msg::HistoryTrades:
            if (pagedDone(stores.historyTrades, packet, ev))
                ev.historyTradesComplete();
            break;
        case Msg::OperationLog:
            if (pagedDone(stores.operationLog, packet, ev))
                ev.operationLogComplete();
            break;
        case Msg::CloseAtCloseResult:
            handleCloseAtClose(packet, stores, ev);
            break;
        case Msg::UserAdvisers:
            ev.adviserFilterReceived(trimField(v.str(8, 250)));
            break;
        case Msg::ServerDateTime:
            ev.serverDateTimeReceived(v.f64(8));
            break;
        case Msg::TextCommand:
            handleTradingWord(packet, ev);
            break;
        default:
            break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool dispatchQuotePacket(QByteArrayView packet, ProtocolStores &stores, QuoteEvents &ev)
{
    try {
        const PacketView v(packet);
        switch (v.code()) {
        case Msg::ProductMaster: {
            if (productMasterChanged(stores.productMaster, packet))
                ev.productMasterChanged();
            if (!replaced(stores.productMaster, packet))
                return false;
            ev.productMasterReceived();
            break;
        }
        case Msg::ClassParams:
            if (!replaced(stores.classParams, packet))
                return false;
            ev.classParamsReceived();
            break;
        case Msg::SessionTable:
            if (!replaced(stores.sessionTable, packet))
                return false;
            ev.sessionTableReceived();
            break;
        case Msg::Quote: {
            const int updated = updateQuoteInPlace(stores.quotes, packet, &stores.quoteLookup);
            if (updated < 0)
                break; // no record for that product: dropped
            stores.quoteChanges.mark(updated);
            stores.repricingChanges.mark(updated);
            const QByteArrayView quote = packet.sliced(8, QuoteRecord::Size);
            const QuoteRecord q(quote.data());
            if (sameProduct(q.productIdBytes(), ev.tickListProduct()))
                stores.tickDetailQueue.push(quote);
            if (sameProduct(q.productIdBytes(), ev.combinedChartProduct()))
                stores.kLineTickQueue.push(quote);
            break;
        }
        case Msg::QuoteSnapshot:
            if (pagedDone(stores.quotes, packet, ev, &stores.productMaster))
                ev.quoteSnapshotComplete();
            break;
        case Msg::HistoryTicks:
            if (pagedDone(stores.historyTicks, packet, ev))
                ev.historyTicksComplete(v.i32(8));
            break;
        case Msg::MinuteData:
            if (!sameProduct(v.strBytes(8, 10), ev.minuteChartProduct()))
                break;
            if (pagedDone(stores.minuteData, packet, ev)) {
                ev.minuteDataComplete();
                stores.tickDetailQueue.clear();
            }
            break;
        case Msg::KBars:
            if (!sameProduct(v.strBytes(8, 10), ev.combinedChartProduct()))
                break;
            if (pagedDone(stores.kBars, packet, ev)) {
                stores.kLineTickQueue.clear();
                ev.kBarsComplete();
            }
            break;
        case Msg::NewsItem:
            if (!decodeIntoStore(&stores.news, packet))
                return false;
            ev.newsItemReceived(stores.news.count() - 1);
            break;
        case Msg::NewsHistory:
            if (pagedDone(stores.news, packet, ev))
                ev.newsHistoryComplete();
            break;
        case Msg::Advisers:
            if (pagedDone(stores.advisers, packet, ev))
                ev.advisersComplete();
            break;
        case Msg::Notices:
            if (pagedDone(stores.notices, packet, ev))
                ev.noticesComplete();
            break;
        case Msg::TextCommand: {
            const TextCommand t = decodeTextCommand(packet);
            if (isReplyWord(t.word, CommandWord::Kick))
                ev.quoteKicked();
            else if (isReplyWord(t.word, CommandWord::LoginSuccess))
                ev.quoteLoginSucceeded();
            else if (isReplyWord(t.word, CommandWord::ClearNews) && clearStore(stores.news, NewsRecord::Kind))
                ev.newsCleared();
            break;
        }
        default:
            break;
        }
        return true;
    } catch (...) {
        return false;
    }
}
