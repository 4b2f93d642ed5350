#include "shell/mainmenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

const char AvailableProperty[] = "quorvelAvailable";

QAction *addItem(QMenu *menu, const QString &text, const char *name, bool available = false)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setProperty(AvailableProperty, available);
    a->setEnabled(available);
    return a;
}

} // namespace

void MainMenu::build(QMenuBar *bar)
{
    bar->setObjectName(QStringLiteral("mainMenuBar"));

    QMenu *sys = bar->addMenu(QStringLiteral("系統"));
    m_logIn = addItem(sys, QStringLiteral("登入"), "logInAction", true);
    m_logOut = addItem(sys, QStringLiteral("登出"), "logOutAction", true);
    m_logOut->setEnabled(false);
    sys->addSeparator();
    m_proxySettings = addItem(sys, QStringLiteral("設定代理伺服器"), "proxySettingsAction");
    sys->addSeparator();
    m_quit = addItem(sys, QStringLiteral("離開"), "quitAction", true);

    QMenu *member = bar->addMenu(QStringLiteral("會員"));
    m_accountInfo = addItem(member, QStringLiteral("會員資訊"), "accountInfoAction");
    m_productTerms = addItem(member, QStringLiteral("商品資訊"), "productTermsAction");
    member->addSeparator();
    m_changePassword = addItem(member, QStringLiteral("變更密碼"), "changePasswordAction");

    QMenu *query = bar->addMenu(QStringLiteral("資料查詢"));
    m_settlementHistory = addItem(query, QStringLiteral("歷史結算損益查詢"), "settlementHistoryAction");
    m_tickHistory = addItem(query, QStringLiteral("歷史報價明細查詢"), "tickHistoryAction");
    query->addSeparator();
    m_topUpHistory = addItem(query, QStringLiteral("儲值記錄查詢"), "topUpHistoryAction");
    m_operationLog = addItem(query, QStringLiteral("操作日誌"), "operationLogAction");

    QMenu *notice = bar->addMenu(QStringLiteral("公告"));
    m_notices = addItem(notice, QStringLiteral("系統公告"), "noticesAction");
    m_popupHistory = addItem(notice, QStringLiteral("訊息記錄"), "popupHistoryAction", true);

    QMenu *rules = bar->addMenu(QStringLiteral("交易規則"));
    m_tradingRules = addItem(rules, QStringLiteral("交易規則"), "tradingRulesAction");

    QMenu *settings = bar->addMenu(QStringLiteral("設定"));
    m_orderSound = addItem(settings, QStringLiteral("啟用下單通知音效"), "orderSoundAction");
    m_orderSound->setCheckable(true);
    m_commentarySound = addItem(settings, QStringLiteral("啟用解盤通知音效"), "commentarySoundAction");
    m_commentarySound->setCheckable(true);
    settings->addSeparator();
    m_customProducts = addItem(settings, QStringLiteral("自選商品設定"), "customProductsAction");
    m_hideClosePrice = addItem(settings, QStringLiteral("隱藏收盤價"), "hideClosePriceAction");
    m_hideClosePrice->setCheckable(true);
    m_quantityButtons = addItem(settings, QStringLiteral("口數快捷設定"), "quantityButtonsAction");
    m_adviserPicker = addItem(settings, QStringLiteral("電視解盤人物設定"), "adviserPickerAction");
    settings->addSeparator();
    m_style = addItem(settings, QStringLiteral("風格"), "styleAction");
    m_layout = addItem(settings, QStringLiteral("版面配置"), "layoutAction");
    m_fontSize = addItem(settings, QStringLiteral("字型大小"), "fontSizeAction");

    QMenu *about = bar->addMenu(QStringLiteral("關於"));
    m_termsOfUse = addItem(about, QStringLiteral("軟體使用條款"), "termsOfUseAction");
    m_trainingWebsite = addItem(about, QStringLiteral("模擬教學網站"), "trainingWebsiteAction");
}

QList<QAction *> MainMenu::memberActions() const
{
    return {m_accountInfo,  m_productTerms,   m_changePassword, m_settlementHistory,
            m_tickHistory,  m_topUpHistory,   m_operationLog,   m_hideClosePrice,
            m_notices,      m_adviserPicker,  m_customProducts};
}

bool MainMenu::isAvailable(const QAction *item)
{
    return item && item->property(AvailableProperty).toBool();
}

void MainMenu::setMemberActionsEnabled(bool enabled)
{
    for (QAction *a : memberActions())
        a->setEnabled(enabled && isAvailable(a));
}

void MainMenu::markAvailable(QAction *item, bool sessionEstablished)
{
    if (!item)
        return;
    item->setProperty(AvailableProperty, true);
    item->setEnabled(!memberActions().contains(item) || sessionEstablished);
}
