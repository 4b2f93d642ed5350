// Lists, history queries and account requests of the trading engine.

#include "engineimpl.h"
#include "historyreplies.h"
#include "protocol/commandwords.h"
#include "records.h"
#include "moneyclamp.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <cmath>


// The page header (and the count width of 1189) follows from the code.
void TradingEngine::Impl::sendPaged(const QString &account, uint16_t code, int recordSize,
                                    const QList<QByteArray> &records)
{
    QByteArray all;
    all.reserve(records.size() * recordSize);
    for (const QByteArray &r : records)
        all.append(r);
    for (const QByteArray &page : buildPagedReply(code, all, recordSize))
        queue(account, page);
    if (m_depth == 0)
        flush();
}

void TradingEngine::Impl::pushOrder(const OrderRow &o)
{
    queue(o.account, buildRecordPush(1009, orderRecordBytes(o)));
}

// Newest first, as the client puts each pushed order at the front of its list.
void TradingEngine::Impl::sendOrderList(const QString &account)
{
    QList<QByteArray> records;
    for (const OrderRow &o : loadOrders(QStringLiteral("account = ? AND settle_id IS NULL ORDER BY id DESC"), {account}))
        records.append(orderRecordBytes(o));
    sendPaged(account, 1010, OrderRecordSize, records);
}

void TradingEngine::Impl::sendOpenList(const QString &account)
{
    QList<QByteArray> records;
    for (const PositionRow &p : loadPositions(QStringLiteral("account = ? ORDER BY key"), {account}))
        records.append(positionRecordBytes(p));
    sendPaged(account, 1014, OrderRecordSize, records);
}

// Oldest first: the client lists closed positions from the last record up.
void TradingEngine::Impl::sendClosedList(const QString &account)
{
    QList<QByteArray> records;
    for (const ClosedRow &c : loadClosed(QStringLiteral("account = ? AND settle_id IS NULL ORDER BY id"), {account}))
        records.append(closedRecordBytes(c));
    sendPaged(account, 1008, ClosedRecordSize, records);
}

void TradingEngine::Impl::sendProfitSummary(const QString &account)
{
    inTransaction([&] {
        ensureMoney(account);
        const std::optional<MemberInfo> m = m_accounts.member(account);
        ProfitSummary s;
        s.field8 = m ? m->defaultQuota : 0;
        s.yesterdayBalance1 = clampToInt32(yesterdayBalance(account));
        s.field16 = clampToInt32(realisedToday(account));
        s.yesterdayBalance2 = clampToInt32(todayTopUps(account));
        s.todayDeduction = clampToInt32(holdDeductions(account));
        queue(account, buildProfitSummaryPacket(s));
    });
}

// ---------------------------------------------------------------- history

void TradingEngine::Impl::queryHistory(const QString &account, const PacketView &p)
{
    for (const QByteArray &page : HistoryReplies::build(db(), account, p))
        queue(account, page);
    if (m_depth == 0)
        flush();
}

// ---------------------------------------------------------------- account requests

void TradingEngine::Impl::changePassword(const QString &account, const PacketView &p)
{
    const QString who = decodeBase64Field(p.strBytes(8, 50));
    const QByteArray token = p.strBytes(59, 50).toByteArray();
    const QString oldPassword = decodeBase64Field(p.strBytes(110, 50));
    const QString newPassword = decodeBase64Field(p.strBytes(161, 50));
    // The account in the request must be the session's own; the token and the old password prove it.
    bool ok = who.compare(account, Qt::CaseInsensitive) == 0 && m_accounts.verifySessionToken(account, token)
        && m_accounts.verifyPassword(account, oldPassword) && !newPassword.isEmpty() && newPassword.size() <= 20
        && newPassword != oldPassword;
    if (ok)
        ok = m_accounts.changePassword(account, newPassword);
    inTransaction([&] { log(account, ok ? QStringLiteral("變更密碼成功") : QStringLiteral("變更密碼失敗")); });
    sendWord(account, ok ? CommandWord::ChangePasswordDone : CommandWord::ChangePasswordFailed);
    flush();
}

void TradingEngine::Impl::saveAdvisers(const QString &account, const PacketView &p)
{
    const QString list = p.str(8, 250).trimmed();
    int count = 0;
    for (const QString &name : list.split(QLatin1Char(',')))
        if (!name.trimmed().isEmpty())
            ++count;
    const std::optional<MemberInfo> m = m_accounts.member(account);
    const bool ok = m && count <= m->adviserQuota && m_accounts.saveChosenAdvisers(account, list);
    sendWord(account, ok ? CommandWord::AdvisersSaved : CommandWord::AdvisersSaveFailed);
    flush();
}

void TradingEngine::Impl::setCloseAtClose(const QString &account, const PacketView &p)
{
    const QString classCode = p.str(8, 10).trimmed();
    const int flag = p.u8(19) ? 1 : 0;
    auto reply = [&](int32_t code, const QString &text) { queue(account, buildCloseAtCloseReply(classCode, code, text)); };
    if (classCode.isEmpty() || !m_feed.classParams(classCode)) {
        reply(-1, QStringLiteral("查無此商品類別"));
        flush();
        return;
    }
    const bool ok = inTransaction([&] {
        QSqlQuery q = prepare(QStringLiteral(
            "INSERT OR REPLACE INTO engine_close_at_close (account, class_code, flag) VALUES (?, ?, ?)"));
        q.addBindValue(account);
        q.addBindValue(classCode);
        q.addBindValue(flag);
        run(q);
        log(account, QStringLiteral("%1 收盤平倉%2").arg(classCode, flag ? QStringLiteral("啟用") : QStringLiteral("取消")));
    });
    if (ok)
        reply(flag, flag ? QStringLiteral("%1 收盤平倉已啟用").arg(classCode) : QStringLiteral("%1 收盤平倉已取消").arg(classCode));
    else
        reply(-2, QStringLiteral("設定失敗，請稍後再試"));
    flush();
}
