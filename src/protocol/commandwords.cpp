#include "commandwords.h"

#include "packet.h"

#include <cstring>

namespace {

struct Entry
{
    const char *word;
    const char *text;
};

// In table order; lookupCommandText returns the first match.
const Entry kWords[] = {
    {"NONE_ERROR", "不明錯誤!!"},
    {"ACCOUNT_ERROR", "帳號或密碼錯誤"},
    {"ACCOUNT_EXIST", "重複登入!!"},
    {"MAX_LOGINED", "超出伺服器人數上限"},
    {"LOGIN_SUCCESS", "登入成功"},
    {"ACC_NON_USE", "帳號已停用"},
    {"ACC_NON_STAR", "帳號尚未啟用"},
    {"ACC_ENDDATE", "帳號使用期限已到期"},
    {"STK_LOGIN_ERR", "資訊源連入失敗"},
    {"KICK", "伺服器中斷連線"},
    {"SENDFUT", "訂閱期貨商品"},
    {"UNSENDFUT", "取消訂閱期貨商品"},
    {"SENDNEWS", "訂閱投顧訊息"},
    {"UNSENDNEWS", "取消訂閱投顧訊息"},
    {"SENDHNEWS", "回補歷史投顧訊息"},
    {"GETHSTKTICK", "查詢歷史期貨明細"},
    {"CLEARNEWS", "清除歷史投顧訊息"},
    {"USERDATA", "下載會員基本資訊"},
    {"USERTXDATA", "下載下單交易資料"},
    {"USEROPENTXDATA", "下載未平會單資料"},
    {"USERCLOSETXDATA", "下載已平會單資料"},
    {"USERTPROFIT", "下載今日損益"},
    {"GCREDIT", "下載會員帳務信帳資訊"},
    {"STKSERVERLIST", "下載伺服器列表"},
    {"STKPRODUCT", "下載系統商品資訊"},
    {"STKPRODUCTCONF", "下載系統商品設定資料"},
    {"ALLSTKLASTTICK", "下載所有商品最後一筆即時資訊"},
    {"ANALYZER", "下載投顧人物列表"},
    {"USER_ANALYZER", "下載會員自訂投顧人物"},
    {"ANSER_ERR", "自訂投顧人物儲存失敗"},
    {"ANSER_SUCCESS", "自訂投顧人物儲存成功"},
    {"GSYSNOTE", "下載公告訊息"},
    {"CHGPWD", "會員變更密碼"},
    {"CHGPWD_ERR", "密碼變更失敗"},
    {"CHGPWD_SUCCESS", "密碼變更成功"},
    {"GDATETIME", "取得系統日期時間"},
    {"GHTV1MINUTE", "取得價量走勢圖歷史資料"},
    {"GKCHART", "取得技術分析資料"},
    {"GETMINCHARTSYS", "取得走勢圖設定檔"},
    {"GETRECHARGE", "取得儲值記錄明細"},
    {"HSETTLEMENTVIEW", "取得歷史結算損益資料"},
    {"HTXPROFITVIEW", "取得歷史損益資料明細"},
    {"GETUSRLOGVIEW", "會員操作日誌查詢"},
    {"CHECKVERSION", "確認版本"},
};

} // namespace

QString lookupCommandText(const QString &word)
{
    const QString w = trimField(word);
    for (const Entry &e : kWords)
        if (w == QLatin1String(e.word))
            return QString::fromUtf8(e.text);
    return {};
}

bool isReplyWord(QByteArrayView received, const char *word)
{
    return received == QByteArrayView(word, qsizetype(std::strlen(word)));
}
