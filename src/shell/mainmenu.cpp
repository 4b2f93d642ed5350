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

void MainMenu::build(QMenuBar *bar, QObject *owner)
{
    bar->setObjectName(QStringLiteral("AdvMainMenu1"));
    Q_UNUSED(owner);

    QMenu *sys = bar->addMenu(QStringLiteral("系統"));
    LoginItem = addItem(sys, QStringLiteral("登入"), "LoginItem", true);
    LogoutItem = addItem(sys, QStringLiteral("登出"), "LogoutItem", true);
    LogoutItem->setEnabled(false);
    sys->addSeparator();
    SetSocksSrvItem = addItem(sys, QStringLiteral("設定代理伺服器"), "SetSocksSrvItem");
    sys->addSeparator();
    CloseItem = addItem(sys, QStringLiteral("離開"), "CloseItem", true);

    QMenu *member = bar->addMenu(QStringLiteral("會員"));
    UserInfoItem = addItem(member, QStringLiteral("會員資訊"), "UserInfoItem");
    ProductInfoItem = addItem(member, QStringLiteral("商品資訊"), "ProductInfoItem");
    member->addSeparator();
    ChgPwdItem = addItem(member, QStringLiteral("變更密碼"), "ChgPwdItem");

    QMenu *query = bar->addMenu(QStringLiteral("資料查詢"));
    HTxDetailItem = addItem(query, QStringLiteral("歷史結算損益查詢"), "HTxDetailItem");
    HSTKDetailItem = addItem(query, QStringLiteral("歷史報價明細查詢"), "HSTKDetailItem");
    query->addSeparator();
    ReChargeItem = addItem(query, QStringLiteral("儲值記錄查詢"), "ReChargeItem");
    UserLogItem = addItem(query, QStringLiteral("操作日誌"), "UserLogItem");

    QMenu *notice = bar->addMenu(QStringLiteral("公告"));
    SysNoticeItem = addItem(notice, QStringLiteral("系統公告"), "SysNoticeItem");

    QMenu *rules = bar->addMenu(QStringLiteral("交易規則"));
    TradingRulesItem = addItem(rules, QStringLiteral("交易規則"), "TradingRulesItem");

    QMenu *settings = bar->addMenu(QStringLiteral("設定"));
    UseOrderSound = addItem(settings, QStringLiteral("啟用下單通知音效"), "UseOrderSound");
    UseOrderSound->setCheckable(true);
    UseCFASound = addItem(settings, QStringLiteral("啟用解盤通知音效"), "UseCFASound");
    UseCFASound->setCheckable(true);
    settings->addSeparator();
    CustSTKProductItme = addItem(settings, QStringLiteral("自選商品設定"), "CustSTKProductItme");
    HideClosePriceItem = addItem(settings, QStringLiteral("隱藏收盤價"), "HideClosePriceItem");
    HideClosePriceItem->setCheckable(true);
    DefQtySetupItem = addItem(settings, QStringLiteral("口數快捷設定"), "DefQtySetupItem");
    NewsAnserSysItem = addItem(settings, QStringLiteral("電視解盤人物設定"), "NewsAnserSysItem");
    settings->addSeparator();
    FormStyleItem = addItem(settings, QStringLiteral("風格"), "FormStyleItem");
    SelLayOutItem = addItem(settings, QStringLiteral("版面配置"), "SelLayOutItem");
    SelFontSizeItem = addItem(settings, QStringLiteral("字型大小"), "SelFontSizeItem");

    QMenu *about = bar->addMenu(QStringLiteral("關於"));
    N16 = addItem(about, QStringLiteral("軟體使用條款"), "N16");
    TesmoorWebItem = addItem(about, QStringLiteral("模擬教學網站"), "TesmoorWebItem");
}

QList<QAction *> MainMenu::memberItems() const
{
    return {UserInfoItem,  ProductInfoItem, ChgPwdItem,         HTxDetailItem,    HSTKDetailItem, ReChargeItem,
            UserLogItem,   HideClosePriceItem, SysNoticeItem, NewsAnserSysItem, CustSTKProductItme};
}

bool MainMenu::isAvailable(const QAction *item)
{
    return item && item->property(AvailableProperty).toBool();
}

void MainMenu::setMemberItemsEnabled(bool enabled)
{
    for (QAction *a : memberItems())
        a->setEnabled(enabled && isAvailable(a));
}

void MainMenu::markAvailable(QAction *item, bool sessionEstablished)
{
    if (!item)
        return;
    item->setProperty(AvailableProperty, true);
    item->setEnabled(!memberItems().contains(item) || sessionEstablished);
}
