#include "trading/orderentry.h"

#include "trading/digitedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

// Where the controls of the order bar sit in the side bar and in the bottom bar.

namespace {

void place(QWidget *w, QWidget *parent, int x, int y, int width = -1, int height = -1)
{
    if (w->parentWidget() != parent)
        w->setParent(parent);
    w->move(x, y);
    if (width > 0 || height > 0)
        w->resize(width > 0 ? width : w->width(), height > 0 ? height : w->height());
    if (!w->isHidden() || w->property("keepShown").toBool())
        w->show();
}

void setFontSize(QWidget *w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

} // namespace

void OrderEntry::centrePanel(QWidget *page)
{
    QWidget *panel = nullptr;
    int margin = 16;
    if (page == OrderPage1)
        panel = OrderBarPanel0;
    else if (page == SpeedOrderPage1)
        panel = SpeedOrderBarPanel0;
    else if (page == OrderPage2)
        panel = OrderBarPanel, margin = 8;
    else if (page == SpeedOrderPage2)
        panel = SpeedOrderBarPanel, margin = 8;
    if (!panel)
        return;
    const int x = panel->width() < page->width() ? (page->width() - panel->width()) / 2 : margin;
    panel->move(x, panel->y());
}

void OrderEntry::arrangeOrderBars(Arrangement a)
{
    m_arrangement = a;
    const int buySellFont = 36;
    if (a == SideBar) {
        QWidget *g = OrderBarPanel0, *s = SpeedOrderBarPanel0;
        place(ProductLockCB, g, 4, 4, 86, 21);
        place(QuickOrderCB, g, 104, 4, 101, 21);
        place(lProductName, g, 4, 28, 36, 22);
        place(ProductListCob, g, 44, 28, 149, 22);
        place(MarketPriceCB, g, 4, 55, 66, 21);
        place(MinutePriceCB, g, 75, 55, 66, 21);
        place(ClosePriceCB, g, 147, 55, 66, 21);
        place(lCustPrice, g, 4, 80, 56, 21);
        place(CustPriceEdt, g, 64, 80, 105, 23);
        place(GetNowTradeBtn, g, 176, 78, 33, 25);
        const int qx[5] = {4, 32, 60, 88, 116};
        for (int i = 0; i < 5; ++i)
            place(DefQtyBtn[i], g, qx[i], 111, 29, 25);
        place(DefQtySetupBtn, g, 176, 111, 33, 25);
        place(lQty, g, 4, 142, 36, 24);
        place(QtyEdt, g, 42, 142, 63, 23);
        place(AllptradeBtn, g, 113, 140, 96, 27);
        place(lWin, g, 8, 176, 33, 23);
        place(WinEdt, g, 44, 176, 57, 23);
        place(lLose, g, 110, 176, 33, 23);
        place(LoseEdt, g, 144, 176, 57, 23);
        place(TxBuyBtn, g, 4, 208, 97, 70);
        place(TxSellBtn, g, 109, 208, 97, 70);
        place(SpeedProductLockCB, s, 4, 4, 86, 21);
        place(lSpeedProductNameTitle, s, 6, 34, 48, 24);
        place(lSpeedProductName, s, 54, 34, 147, 24);
        place(lSpeedProductTodayProfitTitle, s, 6, 68, 80, 24);
        place(lSpeedProductTodayProfit, s, 88, 68, 113, 24);
        lSpeedProductTodayProfit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        place(lSpeedBuyQty, s, 6, 102, 36, 23);
        place(lSpeedSellQty, s, 110, 102, 36, 23);
        place(lSpeedBuyQtyEdt, s, 42, 102, 55, 23);
        place(lSpeedSellQtyEdt, s, 146, 102, 55, 23);
        place(SpeedTxBuyBtn, s, 4, 144, 97, 73);
        place(SpeedTxSellBtn, s, 109, 144, 97, 73);
        place(SpeedAllptradeBtn, s, 9, 228, 192, 37);
        for (QWidget *w : {TxBuyBtn, TxSellBtn, SpeedTxBuyBtn, SpeedTxSellBtn})
            setFontSize(w, buySellFont);
        m_bar1->show();
        m_bar2->hide();
    } else {
        QWidget *g = OrderBarPanel, *s = SpeedOrderBarPanel;
        lProductName->hide();
        lProductName->setParent(g);
        lProductName->hide();
        place(ProductListCob, g, 20, 4, 109, 22);
        place(ProductLockCB, g, 20, 32, 85, 21);
        place(QuickOrderCB, g, 20, 58, 85, 21);
        const int qx[4] = {138, 167, 196, 225};
        for (int i = 0; i < 4; ++i)
            place(DefQtyBtn[i], g, qx[i], 1, 29, 25);
        place(DefQtyBtn[4], g, 138, 26, 29, 25);
        place(DefQtySetupBtn, g, 225, 26, 29, 25);
        place(lQty, g, 140, 56, 36, 23);
        place(QtyEdt, g, 180, 56, 71, 23);
        place(MarketPriceCB, g, 260, 6, 66, 21);
        place(MinutePriceCB, g, 260, 32, 66, 21);
        place(ClosePriceCB, g, 260, 58, 66, 21);
        place(lCustPrice, g, 348, 8, 55, 21);
        place(CustPriceEdt, g, 406, 8, 95, 23);
        place(GetNowTradeBtn, g, 506, 7, 33, 25);
        place(lWin, g, 348, 50, 33, 23);
        place(WinEdt, g, 384, 50, 57, 23);
        place(lLose, g, 450, 50, 33, 23);
        place(LoseEdt, g, 484, 50, 57, 23);
        place(TxBuyBtn, g, 562, 2, 110, 80);
        place(TxSellBtn, g, 679, 2, 110, 80);
        place(AllptradeBtn, g, 805, 16, 110, 53);
        place(SpeedProductLockCB, s, 100, 20, 85, 21);
        place(lSpeedProductNameTitle, s, 100, 50, 50, 24);
        place(lSpeedProductName, s, 154, 50, 120, 24);
        place(lSpeedBuyQty, s, 300, 2, 36, 23);
        place(lSpeedBuyQtyEdt, s, 338, 2, 55, 23);
        place(SpeedTxBuyBtn, s, 300, 32, 97, 50);
        place(lSpeedSellQty, s, 550, 2, 36, 23);
        place(lSpeedSellQtyEdt, s, 588, 2, 55, 23);
        place(SpeedTxSellBtn, s, 550, 32, 97, 50);
        place(lSpeedProductTodayProfitTitle, s, 440, 2, 77, 20);
        place(lSpeedProductTodayProfit, s, 420, 22, 105, 24);
        lSpeedProductTodayProfit->setAlignment(Qt::AlignCenter);
        place(SpeedAllptradeBtn, s, 420, 50, 105, 32);
        setFontSize(TxBuyBtn, 36);
        setFontSize(TxSellBtn, 36);
        setFontSize(SpeedTxBuyBtn, 34);
        setFontSize(SpeedTxSellBtn, 34);
        m_bar1->hide();
        m_bar2->show();
    }
    for (QWidget *p : {OrderPage1, SpeedOrderPage1, OrderPage2, SpeedOrderPage2})
        centrePanel(p);
    repaintBar();
}

void OrderEntry::placeProductBoxForCompact(int page)
{
    if (page == 1)
        place(ProductListCob, SpeedOrderBarPanel, 14, 50, 110, 22);
    else
        place(ProductListCob, OrderBarPanel, 6, 0, 109, 22);
}
