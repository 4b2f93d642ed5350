#include "info/accountrules.h"

#include "protocol/packet.h"
#include "protocol/records.h"

QString memberStatusText(int memberStatus, int accountState)
{
    QString text;
    switch (memberStatus) {
    case 255:
        text = QStringLiteral("停用");
        break;
    case 0:
        text = QStringLiteral("凍結(禁止新單)");
        break;
    case 1:
        text = QStringLiteral("正常");
        break;
    default:
        break;
    }
    if (accountState == 255 || (accountState >= 3 && accountState <= 8))
        text = QStringLiteral("停用");
    return text;
}

QString commentaryText(int commentaryFlag)
{
    return commentaryFlag != 0 ? QStringLiteral("已啟用") : QStringLiteral("停用");
}

QString overallLimitText(int limit)
{
    return limit == 0 ? QStringLiteral("依各商品條件") : QString::number(limit);
}

QStringList productInfoHeaders()
{
    return {QStringLiteral("商品"),
            QStringLiteral("開盤/每口最大漲跌"),
            QStringLiteral("(留倉)口數/天數上限"),
            QStringLiteral("每筆口數/總口數上限"),
            QStringLiteral("手續費(買/賣)"),
            QStringLiteral("每點價格"),
            QStringLiteral("禁新/強平　(漲跌%數)"),
            QStringLiteral("禁新/強平　(漲跌點數)"),
            QStringLiteral("狀態")};
}

QString orderStateText(int orderState)
{
    if (orderState == 0)
        return QStringLiteral("禁止新單");
    if (orderState == 1)
        return QStringLiteral("正常收單");
    return {};
}

QStringList productInfoRow(const QString &productName, const ClassParamRecord &p)
{
    const auto pair = [](int a, const QString &b) { return QString::number(a) + QStringLiteral(" / ") + b; };
    const QString days = p.overnightDays() == 0 ? QStringLiteral("不限") : QString::number(p.overnightDays());
    return {productName,
            pair(p.openingMaxMove(), QString::number(p.maxMovePerLot())),
            pair(p.overnightLots(), days),
            pair(p.lotsPerOrder(), QString::number(p.totalLots())),
            pair(p.buyFee(), QString::number(p.sellFee())),
            QString::number(p.pointValue()),
            QStringLiteral("%1％ / %2％").arg(p.noNewBandPercent()).arg(p.forcedCloseBandPercent()),
            QStringLiteral("%1 / %2").arg(p.noNewBandPoints()).arg(p.forcedCloseBandPoints()),
            orderStateText(p.orderState())};
}

PasswordCheck checkPasswordChange(const QString &oldPwd, const QString &newPwd, const QString &confirmPwd,
                                  const QString &currentPassword)
{
    const QString o = trimField(oldPwd), n = trimField(newPwd), c = trimField(confirmPwd);
    if (o.isEmpty())
        return PasswordCheck::OldEmpty;
    if (n.isEmpty())
        return PasswordCheck::NewEmpty;
    if (c.isEmpty())
        return PasswordCheck::ConfirmEmpty;
    if (o != trimField(currentPassword))
        return PasswordCheck::OldWrong;
    if (n != c)
        return PasswordCheck::NewMismatch;
    if (o == n)
        return PasswordCheck::SameAsOld;
    return PasswordCheck::Ok;
}

QString passwordCheckText(PasswordCheck check)
{
    switch (check) {
    case PasswordCheck::Ok:
        return {};
    case PasswordCheck::OldEmpty:
        return QStringLiteral("請輸入舊密碼!");
    case PasswordCheck::NewEmpty:
        return QStringLiteral("請輸入新密碼!");
    case PasswordCheck::ConfirmEmpty:
        return QStringLiteral("請輸入確認密碼!");
    case PasswordCheck::OldWrong:
        return QStringLiteral("舊密碼錯誤，請重新輸入。");
    case PasswordCheck::NewMismatch:
        return QStringLiteral("新密碼與確認密碼不一致，請重新輸入。");
    case PasswordCheck::SameAsOld:
        return QStringLiteral("舊密碼與新密碼一樣，請重新輸入。");
    }
    return {};
}

QString filterPasswordInput(const QString &typed)
{
    QString out;
    for (const QChar ch : typed) {
        if (out.size() >= PasswordMaxLength)
            break;
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')))
            out += ch.toUpper();
    }
    return out;
}
