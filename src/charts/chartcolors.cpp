#include "charts/chartcolors.h"

namespace {
QColor rgb(unsigned v) { return QColor::fromRgb(QRgb(0xFF000000u | v)); }

ChartColors makeBlack()
{
    ChartColors c;
    c.gradientStart = rgb(0x000000);
    c.gradientEnd = rgb(0x333333);
    c.titleText = rgb(0xFFFFFF);
    c.subtitleText = rgb(0x00FFFF);
    c.drawLinePen = rgb(0xFFFFFF);
    c.cursorLinePen = rgb(0xFFFFFF);
    c.scaleLabelText = rgb(0xFFFFFF);
    c.cursorLabelText = rgb(0xFFFFFF);
    c.cursorLabelBox = rgb(0x000080);
    c.lastCloseText = rgb(0xFFFFFF);
    c.lastCloseBox = rgb(0xFF0000);
    c.timeLabelText = rgb(0xFFFFFF);
    c.candleUpBody = rgb(0xFF0000);
    c.candleUpOutline = rgb(0xFF0000);
    c.candleFlatBody = rgb(0xFFFFFF);
    c.candleFlatOutline = rgb(0xFFFFFF);
    c.candleDownBody = rgb(0x49D2FA);
    c.candleDownOutline = rgb(0xFFFFFF);
    c.volumeUp = rgb(0xFF0000);
    c.volumeDown = rgb(0x00FF00);
    c.volumeFlat = rgb(0xFFFFFF);
    c.macdNegativeBar = rgb(0xFFFFFF);
    return c;
}

ChartColors makeWhite()
{
    ChartColors c;
    c.gradientStart = rgb(0xDDDDDD);
    c.gradientEnd = rgb(0xDDDDDD);
    c.titleText = rgb(0x000000);
    c.subtitleText = rgb(0x000080);
    c.drawLinePen = rgb(0x808080);
    c.cursorLinePen = rgb(0x000000);
    c.scaleLabelText = rgb(0x000000);
    c.cursorLabelText = rgb(0x000000);
    c.cursorLabelBox = rgb(0xFFFFFF);
    c.lastCloseText = rgb(0xFFFFFF);
    c.lastCloseBox = rgb(0xFF0000);
    c.timeLabelText = rgb(0x000000);
    c.candleUpBody = rgb(0x800000);
    c.candleUpOutline = rgb(0x000000);
    c.candleFlatBody = rgb(0x000000);
    c.candleFlatOutline = rgb(0x000000);
    c.candleDownBody = rgb(0x008000);
    c.candleDownOutline = rgb(0x000000);
    c.volumeUp = rgb(0x800000);
    c.volumeDown = rgb(0x008000);
    c.volumeFlat = rgb(0x808080);
    c.macdNegativeBar = rgb(0x808080);
    return c;
}
} // namespace

const ChartColors &ChartColors::forStyle(ChartStyle style)
{
    static const ChartColors black = makeBlack();
    static const ChartColors white = makeWhite();
    return style == ChartStyle::Light ? white : black;
}
