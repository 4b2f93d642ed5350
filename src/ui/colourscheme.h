#pragma once

// The board's colour scheme (setting BackGroundColor): 0 dark background, 1 light background.
// The rising and falling colours are also those of the order buttons and band labels.

#include <QColor>

enum class ColourScheme : int { Dark = 0, Light = 1 };

// Any value other than 1 reads as dark.
inline ColourScheme schemeFromSetting(int value) { return value == 1 ? ColourScheme::Light : ColourScheme::Dark; }

struct BoardColours
{
    QColor up;              // above the reference price, positive
    QColor down;            // below the reference price, negative
    QColor unchanged;       // equal, zero
    QColor name;            // product name, column 2, columns 10-11, normal status
    QColor positionText;    // position column text
    QColor statusInactive;  // closed, resting or suspended
    QColor selectedLine;    // line under the selected row
    QColor lastPriceBox;    // box around a changed last price
    // Grid appearance
    QColor gridBackground;
    QColor gridLines;
    QColor headerFrom, headerTo;
    bool banding;
};

inline const BoardColours &boardColoursFor(ColourScheme s)
{
    static const BoardColours dark{QColor(219, 0, 0),     QColor(0, 206, 0),   QColor(255, 255, 255),
                                   QColor(255, 255, 255), QColor(255, 255, 255), QColor(192, 192, 192),
                                   QColor(0, 255, 255),   QColor(255, 255, 0), QColor(0, 0, 0),
                                   QColor(0, 0, 0),       QColor(38, 38, 38),  QColor(70, 70, 70),
                                   true};
    static const BoardColours light{QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(0, 0, 0),
                                    QColor(0, 0, 0),       QColor(255, 255, 255), QColor(128, 128, 128),
                                    QColor(0, 0, 128),     QColor(0, 0, 128),     QColor(221, 221, 221),
                                    QColor(192, 192, 192), QColor(72, 129, 174),  QColor(155, 190, 219),
                                    false};
    return s == ColourScheme::Light ? light : dark;
}

// Rising / falling colours of the scheme (order buttons "多單"/"空單", band labels).
inline QColor risingColour(ColourScheme s) { return boardColoursFor(s).up; }
inline QColor fallingColour(ColourScheme s) { return boardColoursFor(s).down; }

// The style of the book, tick list and charts, following the colour scheme.
enum class ChartStyle : int { Dark = 0, Light = 1 };
inline ChartStyle chartStyleFor(ColourScheme s) { return s == ColourScheme::Light ? ChartStyle::Light : ChartStyle::Dark; }
