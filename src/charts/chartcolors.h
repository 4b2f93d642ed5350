#pragma once

#include "charts/charttypes.h"

#include <QColor>

// The colour table shared by every chart pane; the preferences switch all panes at once.
struct ChartColors
{
    QColor gradientStart;
    QColor gradientEnd;
    QColor titleText;
    QColor subtitleText;
    QColor drawLinePen;
    QColor cursorLinePen;
    QColor scaleLabelText;
    QColor cursorLabelText;
    QColor cursorLabelBox;
    QColor lastCloseText;
    QColor lastCloseBox;
    QColor timeLabelText;
    QColor candleUpBody;
    QColor candleUpOutline;
    QColor candleFlatBody;
    QColor candleFlatOutline;
    QColor candleDownBody;
    QColor candleDownOutline;
    QColor volumeUp;
    QColor volumeDown;
    QColor volumeFlat;
    QColor macdNegativeBar;

    static const ChartColors &forStyle(ChartStyle style);
};
