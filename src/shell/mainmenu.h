#pragma once

#include <QList>

class QAction;
class QMenuBar;

// The main window's menu bar. An item whose feature is not part of this build stays disabled;
// markAvailable() lets an item be enabled once something handles it.
class MainMenu
{
public:
    // Builds every menu and item on the bar, in the menu's order.
    void build(QMenuBar *bar);

    // "系統"
    QAction *logInAction() const { return m_logIn; }
    QAction *logOutAction() const { return m_logOut; }
    QAction *proxySettingsAction() const { return m_proxySettings; }
    QAction *quitAction() const { return m_quit; }
    // "會員"
    QAction *accountInfoAction() const { return m_accountInfo; }
    QAction *productTermsAction() const { return m_productTerms; }
    QAction *changePasswordAction() const { return m_changePassword; }
    // "資料查詢"
    QAction *settlementHistoryAction() const { return m_settlementHistory; }
    QAction *tickHistoryAction() const { return m_tickHistory; }
    QAction *topUpHistoryAction() const { return m_topUpHistory; }
    QAction *operationLogAction() const { return m_operationLog; }
    // "公告", "交易規則"
    QAction *noticesAction() const { return m_notices; }
    QAction *popupHistoryAction() const { return m_popupHistory; }
    QAction *tradingRulesAction() const { return m_tradingRules; }
    // "設定"
    QAction *orderSoundAction() const { return m_orderSound; }
    QAction *commentarySoundAction() const { return m_commentarySound; }
    QAction *customProductsAction() const { return m_customProducts; }
    QAction *hideClosePriceAction() const { return m_hideClosePrice; }
    QAction *quantityButtonsAction() const { return m_quantityButtons; }
    QAction *adviserPickerAction() const { return m_adviserPicker; }
    QAction *styleAction() const { return m_style; }
    QAction *layoutAction() const { return m_layout; }
    QAction *fontSizeAction() const { return m_fontSize; }
    // "關於"
    QAction *termsOfUseAction() const { return m_termsOfUse; }
    QAction *trainingWebsiteAction() const { return m_trainingWebsite; }

    // Member info, product info, change password, the four queries, hide closing price,
    // system notices, TV-commentary people, custom product list.
    QList<QAction *> memberActions() const;
    // Enabled only while a session is established and the item is available.
    void setMemberActionsEnabled(bool enabled);
    // Marks an item as handled (its feature exists) and enables it unless it is a member item
    // while no session is established.
    void markAvailable(QAction *item, bool sessionEstablished);
    static bool isAvailable(const QAction *item);

private:
    QAction *m_popupHistory = nullptr;
    QAction *m_logIn = nullptr;
    QAction *m_logOut = nullptr;
    QAction *m_proxySettings = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_accountInfo = nullptr;
    QAction *m_productTerms = nullptr;
    QAction *m_changePassword = nullptr;
    QAction *m_settlementHistory = nullptr;
    QAction *m_tickHistory = nullptr;
    QAction *m_topUpHistory = nullptr;
    QAction *m_operationLog = nullptr;
    QAction *m_notices = nullptr;
    QAction *m_tradingRules = nullptr;
    QAction *m_orderSound = nullptr;
    QAction *m_commentarySound = nullptr;
    QAction *m_customProducts = nullptr;
    QAction *m_hideClosePrice = nullptr;
    QAction *m_quantityButtons = nullptr;
    QAction *m_adviserPicker = nullptr;
    QAction *m_style = nullptr;
    QAction *m_layout = nullptr;
    QAction *m_fontSize = nullptr;
    QAction *m_termsOfUse = nullptr;
    QAction *m_trainingWebsite = nullptr;
};
