#include "commandwords.h"

#include "packet.h"

namespace {

struct Entry
{
    QLatin1String word;
    const char *text;
};

// In table order; lookupCommandText returns the first match.
const Entry kWords[] = {
    {CommandWord::UnknownError, "不明錯誤!!"},
    {CommandWord::AccountError, "帳號或密碼錯誤"},
    {CommandWord::AccountExists, "重複登入!!"},
    {CommandWord::MaxLogins, "超出伺服器人數上限"},
    {CommandWord::LoginSuccess, "登入成功"},
    {CommandWord::AccountDisabled, "帳號已停用"},
    {CommandWord::AccountNotStarted, "帳號尚未啟用"},
    {CommandWord::AccountExpired, "帳號使用期限已到期"},
    {CommandWord::QuoteLoginFailed, "資訊源連入失敗"},
    {CommandWord::Kick, "伺服器中斷連線"},
    {CommandWord::SubscribeFutures, "訂閱期貨商品"},
    {CommandWord::UnsubscribeFutures, "取消訂閱期貨商品"},
    {CommandWord::SubscribeNews, "訂閱投顧訊息"},
    {CommandWord::UnsubscribeNews, "取消訂閱投顧訊息"},
    {CommandWord::NewsHistory, "回補歷史投顧訊息"},
    {CommandWord::TickHistory, "查詢歷史期貨明細"},
    {CommandWord::ClearNews, "清除歷史投顧訊息"},
    {CommandWord::MemberData, "下載會員基本資訊"},
    {CommandWord::Orders, "下載下單交易資料"},
    {CommandWord::OpenPositions, "下載未平會單資料"},
    {CommandWord::ClosedPositions, "下載已平會單資料"},
    {CommandWord::TodayProfit, "下載今日損益"},
    {CommandWord::Credit, "下載會員帳務信帳資訊"},
    {CommandWord::ServerList, "下載伺服器列表"},
    {CommandWord::ProductMaster, "下載系統商品資訊"},
    {CommandWord::ProductConfig, "下載系統商品設定資料"},
    {CommandWord::AllLastTicks, "下載所有商品最後一筆即時資訊"},
    {CommandWord::Advisers, "下載投顧人物列表"},
    {CommandWord::MemberAdvisers, "下載會員自訂投顧人物"},
    {CommandWord::AdvisersSaveFailed, "自訂投顧人物儲存失敗"},
    {CommandWord::AdvisersSaved, "自訂投顧人物儲存成功"},
    {CommandWord::Notices, "下載公告訊息"},
    {CommandWord::ChangePassword, "會員變更密碼"},
    {CommandWord::ChangePasswordFailed, "密碼變更失敗"},
    {CommandWord::ChangePasswordDone, "密碼變更成功"},
    {CommandWord::ServerDateTime, "取得系統日期時間"},
    {CommandWord::MinuteData, "取得價量走勢圖歷史資料"},
    {CommandWord::KBars, "取得技術分析資料"},
    {CommandWord::MinuteChartConfig, "取得走勢圖設定檔"},
    {CommandWord::TopUps, "取得儲值記錄明細"},
    {CommandWord::SettlementHistory, "取得歷史結算損益資料"},
    {CommandWord::SettlementDetails, "取得歷史損益資料明細"},
    {CommandWord::OperationLog, "會員操作日誌查詢"},
    {CommandWord::CheckVersion, "確認版本"},
};

} // namespace

QString lookupCommandText(const QString &word)
{
    const QString w = trimField(word);
    for (const Entry &e : kWords)
        if (w == e.word)
            return QString::fromUtf8(e.text);
    return {};
}

bool isReplyWord(QByteArrayView received, QLatin1String word)
{
    return received == QByteArrayView(word.data(), word.size());
}
