#pragma once

// The command words of the text command (message 9001) on both channels, spelt as on the wire
// (misspellings included: peers compare them byte for byte).

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>

namespace CommandWord {
inline constexpr QLatin1String UnknownError{"NONE_ERROR"};
inline constexpr QLatin1String AccountError{"ACCOUNT_ERROR"};
inline constexpr QLatin1String AccountExists{"ACCOUNT_EXIST"};
inline constexpr QLatin1String MaxLogins{"MAX_LOGINED"};
inline constexpr QLatin1String LoginSuccess{"LOGIN_SUCCESS"};
inline constexpr QLatin1String AccountDisabled{"ACC_NON_USE"};
inline constexpr QLatin1String AccountNotStarted{"ACC_NON_STAR"};
inline constexpr QLatin1String AccountExpired{"ACC_ENDDATE"};
inline constexpr QLatin1String QuoteLoginFailed{"STK_LOGIN_ERR"};
inline constexpr QLatin1String Kick{"KICK"};
inline constexpr QLatin1String SubscribeFutures{"SENDFUT"};
inline constexpr QLatin1String UnsubscribeFutures{"UNSENDFUT"};
inline constexpr QLatin1String SubscribeNews{"SENDNEWS"};
inline constexpr QLatin1String UnsubscribeNews{"UNSENDNEWS"};
inline constexpr QLatin1String NewsHistory{"SENDHNEWS"};
inline constexpr QLatin1String TickHistory{"GETHSTKTICK"};
inline constexpr QLatin1String ClearNews{"CLEARNEWS"};
inline constexpr QLatin1String MemberData{"USERDATA"};
inline constexpr QLatin1String Orders{"USERTXDATA"};
inline constexpr QLatin1String OpenPositions{"USEROPENTXDATA"};
inline constexpr QLatin1String ClosedPositions{"USERCLOSETXDATA"};
inline constexpr QLatin1String TodayProfit{"USERTPROFIT"};
inline constexpr QLatin1String Credit{"GCREDIT"};
inline constexpr QLatin1String ServerList{"STKSERVERLIST"};
inline constexpr QLatin1String ProductMaster{"STKPRODUCT"};
inline constexpr QLatin1String ProductConfig{"STKPRODUCTCONF"};
inline constexpr QLatin1String AllLastTicks{"ALLSTKLASTTICK"};
inline constexpr QLatin1String Advisers{"ANALYZER"};
inline constexpr QLatin1String MemberAdvisers{"USER_ANALYZER"};
inline constexpr QLatin1String AdvisersSaveFailed{"ANSER_ERR"};
inline constexpr QLatin1String AdvisersSaved{"ANSER_SUCCESS"};
inline constexpr QLatin1String Notices{"GSYSNOTE"};
inline constexpr QLatin1String ChangePassword{"CHGPWD"};
inline constexpr QLatin1String ChangePasswordFailed{"CHGPWD_ERR"};
inline constexpr QLatin1String ChangePasswordDone{"CHGPWD_SUCCESS"};
inline constexpr QLatin1String ServerDateTime{"GDATETIME"};
inline constexpr QLatin1String MinuteData{"GHTV1MINUTE"};
inline constexpr QLatin1String KBars{"GKCHART"};
inline constexpr QLatin1String MinuteChartConfig{"GETMINCHARTSYS"};
inline constexpr QLatin1String TopUps{"GETRECHARGE"};
inline constexpr QLatin1String SettlementHistory{"HSETTLEMENTVIEW"};
inline constexpr QLatin1String SettlementDetails{"HTXPROFITVIEW"};
inline constexpr QLatin1String OperationLog{"GETUSRLOGVIEW"};
inline constexpr QLatin1String CheckVersion{"CHECKVERSION"};
} // namespace CommandWord

// Text of a word (compared trimmed, first match in table order); empty for an unknown word.
QString lookupCommandText(const QString &word);

// Reply words are compared exactly, length included: "LOGIN_SUCCESS " is not "LOGIN_SUCCESS".
bool isReplyWord(QByteArrayView received, QLatin1String word);
