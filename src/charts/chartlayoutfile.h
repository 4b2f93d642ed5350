#pragma once

// The chart-layout file "KChart": one sub-chart kind name per line (at most two are used, the
// first for the second pane, the second for the third), then option lines "key=value"; the only
// option written is "FontSize=". The file is Big5 text with CR LF line ends.

#include "charts/charttypes.h"

#include <QString>
#include <QStringList>

#include <optional>

inline constexpr const char *ChartLayoutFileName = "KChart";
inline constexpr int MinTitleFontSize = 9;
inline constexpr int MaxTitleFontSize = 24;

struct ChartLayout
{
    bool exists = false;
    QStringList kinds;   // kind lines in file order, at most two
    QStringList options; // "key=value" lines

    // The "FontSize" option when it is a number; nullopt otherwise.
    std::optional<int> fontSize() const;
    PaneKind kind(int i) const { return i < kinds.size() ? paneKindFromName(kinds[i]) : PaneKind::None; }
};

// A missing or unreadable file gives a layout with exists = false and nothing in it.
ChartLayout readChartLayoutFile(const QString &path);
// Rewrites the file: one line per kind name, then "FontSize=" and the size. False on failure.
bool writeChartLayoutFile(const QString &path, const QStringList &kinds, int fontSize);
// The first start's layout, a single "成交量" line, written only when the file is missing.
bool writeDefaultChartLayoutFile(const QString &path);
