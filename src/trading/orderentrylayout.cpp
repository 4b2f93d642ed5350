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
    if (page == m_sideGeneralPage)
        panel = m_sideGeneralPanel;
    else if (page == m_sideSpeedPage)
        panel = m_sideSpeedPanel;
    else if (page == m_bottomGeneralPage)
        panel = m_bottomGeneralPanel, margin = 8;
    else if (page == m_bottomSpeedPage)
        panel = m_bottomSpeedPanel, margin = 8;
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
        QWidget *g = m_sideGeneralPanel, *s = m_sideSpeedPanel;
        place(m_productLockBox, g, 4, 4, 86, 21);
        place(m_skipConfirmBox, g, 104, 4, 101, 21);
        place(m_productCaption, g, 4, 28, 36, 22);
        place(m_productBox, g, 44, 28, 149, 22);
        place(m_marketOrderBox, g, 4, 55, 66, 21);
        place(m_minuteOrderBox, g, 75, 55, 66, 21);
        place(m_closingOrderBox, g, 147, 55, 66, 21);
        place(m_limitOrderBox, g, 4, 80, 56, 21);
        place(m_limitPriceEdit, g, 64, 80, 105, 23);
        place(m_lastPriceButton, g, 176, 78, 33, 25);
        const int qx[5] = {4, 32, 60, 88, 116};
        for (int i = 0; i < 5; ++i)
            place(m_quantityButtons[i], g, qx[i], 111, 29, 25);
        place(m_quantitySetupButton, g, 176, 111, 33, 25);
        place(m_quantityCaption, g, 4, 142, 36, 24);
        place(m_quantityEdit, g, 42, 142, 63, 23);
        place(m_closeAllButton, g, 113, 140, 96, 27);
        place(m_stopProfitCaption, g, 8, 176, 33, 23);
        place(m_stopProfitEdit, g, 44, 176, 57, 23);
        place(m_stopLossCaption, g, 110, 176, 33, 23);
        place(m_stopLossEdit, g, 144, 176, 57, 23);
        place(m_buyButton, g, 4, 208, 97, 70);
        place(m_sellButton, g, 109, 208, 97, 70);
        place(m_speedProductLockBox, s, 4, 4, 86, 21);
        place(m_speedProductCaption, s, 6, 34, 48, 24);
        place(m_speedProductLabel, s, 54, 34, 147, 24);
        place(m_speedProfitCaption, s, 6, 68, 80, 24);
        place(m_speedProfitLabel, s, 88, 68, 113, 24);
        m_speedProfitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        place(m_speedBuyQuantityCaption, s, 6, 102, 36, 23);
        place(m_speedSellQuantityCaption, s, 110, 102, 36, 23);
        place(m_speedBuyQuantityEdit, s, 42, 102, 55, 23);
        place(m_speedSellQuantityEdit, s, 146, 102, 55, 23);
        place(m_speedBuyButton, s, 4, 144, 97, 73);
        place(m_speedSellButton, s, 109, 144, 97, 73);
        place(m_speedCloseAllButton, s, 9, 228, 192, 37);
        for (QWidget *w : {m_buyButton, m_sellButton, m_speedBuyButton, m_speedSellButton})
            setFontSize(w, buySellFont);
        m_bar1->show();
        m_bar2->hide();
    } else {
        QWidget *g = m_bottomGeneralPanel, *s = m_bottomSpeedPanel;
        m_productCaption->hide();
        m_productCaption->setParent(g);
        m_productCaption->hide();
        place(m_productBox, g, 20, 4, 109, 22);
        place(m_productLockBox, g, 20, 32, 85, 21);
        place(m_skipConfirmBox, g, 20, 58, 85, 21);
        const int qx[4] = {138, 167, 196, 225};
        for (int i = 0; i < 4; ++i)
            place(m_quantityButtons[i], g, qx[i], 1, 29, 25);
        place(m_quantityButtons[4], g, 138, 26, 29, 25);
        place(m_quantitySetupButton, g, 225, 26, 29, 25);
        place(m_quantityCaption, g, 140, 56, 36, 23);
        place(m_quantityEdit, g, 180, 56, 71, 23);
        place(m_marketOrderBox, g, 260, 6, 66, 21);
        place(m_minuteOrderBox, g, 260, 32, 66, 21);
        place(m_closingOrderBox, g, 260, 58, 66, 21);
        place(m_limitOrderBox, g, 348, 8, 55, 21);
        place(m_limitPriceEdit, g, 406, 8, 95, 23);
        place(m_lastPriceButton, g, 506, 7, 33, 25);
        place(m_stopProfitCaption, g, 348, 50, 33, 23);
        place(m_stopProfitEdit, g, 384, 50, 57, 23);
        place(m_stopLossCaption, g, 450, 50, 33, 23);
        place(m_stopLossEdit, g, 484, 50, 57, 23);
        place(m_buyButton, g, 562, 2, 110, 80);
        place(m_sellButton, g, 679, 2, 110, 80);
        place(m_closeAllButton, g, 805, 16, 110, 53);
        place(m_speedProductLockBox, s, 100, 20, 85, 21);
        place(m_speedProductCaption, s, 100, 50, 50, 24);
        place(m_speedProductLabel, s, 154, 50, 120, 24);
        place(m_speedBuyQuantityCaption, s, 300, 2, 36, 23);
        place(m_speedBuyQuantityEdit, s, 338, 2, 55, 23);
        place(m_speedBuyButton, s, 300, 32, 97, 50);
        place(m_speedSellQuantityCaption, s, 550, 2, 36, 23);
        place(m_speedSellQuantityEdit, s, 588, 2, 55, 23);
        place(m_speedSellButton, s, 550, 32, 97, 50);
        place(m_speedProfitCaption, s, 440, 2, 77, 20);
        place(m_speedProfitLabel, s, 420, 22, 105, 24);
        m_speedProfitLabel->setAlignment(Qt::AlignCenter);
        place(m_speedCloseAllButton, s, 420, 50, 105, 32);
        setFontSize(m_buyButton, 36);
        setFontSize(m_sellButton, 36);
        setFontSize(m_speedBuyButton, 34);
        setFontSize(m_speedSellButton, 34);
        m_bar1->hide();
        m_bar2->show();
    }
    for (QWidget *p : {m_sideGeneralPage, m_sideSpeedPage, m_bottomGeneralPage, m_bottomSpeedPage})
        centrePanel(p);
    repaintBar();
}

void OrderEntry::placeProductBoxForCompact(int page)
{
    if (page == 1)
        place(m_productBox, m_bottomSpeedPanel, 14, 50, 110, 22);
    else
        place(m_productBox, m_bottomGeneralPanel, 6, 0, 109, 22);
}
