#pragma once

// Texts of the account dialogs and the checks of the password change, free of widgets.

#include "protocol/messages.h"

#include <QString>
#include <QStringList>

class ClassParamRecord;

// "狀態：" of the member information: by member status, then "停用" for a disabled account state.
QString memberStatusText(int memberStatus, int accountState);
// "電視解盤："
QString commentaryText(int commentaryFlag);
// Overall limits below the product grid: the number, or "依各商品條件" for 0.
QString overallLimitText(int limit);

// Column texts of one product row of the product information (9 columns, header order).
QStringList productInfoHeaders();
QStringList productInfoRow(const QString &productName, const ClassParamRecord &param);
// "禁止新單" / "正常收單" by order state; other values empty.
QString orderStateText(int orderState);

// The checks of "更新密碼" on the trimmed field texts, in their fixed order.
enum class PasswordCheck {
    Ok,
    OldEmpty,
    NewEmpty,
    ConfirmEmpty,
    OldWrong,
    NewMismatch,
    SameAsOld,
};
PasswordCheck checkPasswordChange(const QString &oldPwd, const QString &newPwd, const QString &confirmPwd,
                                  const QString &currentPassword);
// Message box text of a failed check (empty for Ok).
QString passwordCheckText(PasswordCheck check);
// A password field takes letters (upper-cased) and digits only, at most 20 characters.
QString filterPasswordInput(const QString &typed);
inline constexpr int PasswordMaxLength = 20;
