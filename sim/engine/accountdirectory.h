#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Member fields the engine reads (the member record of 1006 comes from the same data).
struct MemberInfo
{
    QString account;
    QString name;
    uint8_t memberStatus = 1;  // 255 disabled, 0 frozen (no new orders), 1 normal
    uint16_t maxOvernightLots = 0; // over all products; 0 = per product only
    uint16_t maxOpenLots = 0;      // open lots over all products; 0 = per product only
    uint8_t adviserQuota = 0;
    uint8_t accountState = 1; // 255 or 3..8 = disabled
    int32_t defaultQuota = 0; // opening balance of a new account
};

// A member who may neither log in nor order: status 255, or account state 255 or 3..8.
inline bool memberStopped(int memberStatus, int accountState)
{
    return memberStatus == 255 || accountState == 255 || (accountState >= 3 && accountState <= 8);
}

// Accounts, passwords and sessions; owned by the simulator.
class AccountDirectory
{
public:
    virtual ~AccountDirectory() = default;
    virtual std::optional<MemberInfo> member(const QString &account) const = 0;
    // Every account, for the daily settlement.
    virtual QStringList accounts() const = 0;
    virtual bool verifyPassword(const QString &account, const QString &password) const = 0;
    // The token handed out with LOGIN_SUCCESS for the account's current session.
    virtual bool verifySessionToken(const QString &account, const QByteArray &token) const = 0;
    virtual bool changePassword(const QString &account, const QString &newPassword) = 0;
    // Chosen advisers as the client sends them ("A,B,"); stored by the simulator.
    virtual bool saveChosenAdvisers(const QString &account, const QString &list) = 0;
};
