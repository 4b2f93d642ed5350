#pragma once

#include <QList>

class QAction;
class QMenuBar;
class QObject;

// The main menu "AdvMainMenu1". An item whose feature is not part of this build stays
// disabled; markAvailable() lets an item be enabled once something handles it.
struct MainMenu {
    QAction *LoginItem = nullptr;
    QAction *LogoutItem = nullptr;
    QAction *SetSocksSrvItem = nullptr;
    QAction *CloseItem = nullptr;
    QAction *UserInfoItem = nullptr;
    QAction *ProductInfoItem = nullptr;
    QAction *ChgPwdItem = nullptr;
    QAction *HTxDetailItem = nullptr;
    QAction *HSTKDetailItem = nullptr;
    QAction *ReChargeItem = nullptr;
    QAction *UserLogItem = nullptr;
    QAction *SysNoticeItem = nullptr;
    QAction *TradingRulesItem = nullptr;
    QAction *UseOrderSound = nullptr;
    QAction *UseCFASound = nullptr;
    QAction *CustSTKProductItme = nullptr;
    QAction *HideClosePriceItem = nullptr;
    QAction *DefQtySetupItem = nullptr;
    QAction *NewsAnserSysItem = nullptr;
    QAction *FormStyleItem = nullptr;
    QAction *SelLayOutItem = nullptr;
    QAction *SelFontSizeItem = nullptr;
    QAction *N16 = nullptr;
    QAction *TesmoorWebItem = nullptr;

    // Builds every menu and item on the bar, in the menu's order.
    void build(QMenuBar *bar, QObject *owner);

    // Member info, product info, change password, the four queries, hide closing price,
    // system notices, TV-commentary people, custom product list.
    QList<QAction *> memberItems() const;
    // Enabled only while a session is established and the item is available.
    void setMemberItemsEnabled(bool enabled);
    // Marks an item as handled (its feature exists) and enables it unless it is a member item
    // while no session is established.
    void markAvailable(QAction *item, bool sessionEstablished);
    static bool isAvailable(const QAction *item);
};
