#pragma once

#include "charts/charttypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// One series' settings; also the 31-byte record of the line settings file.
struct LineSetting
{
    static constexpr int RecordSize = 31;
    static constexpr int MaxTextBytes = 10;

    QString name;
    int32_t period = 0;
    QColor color;
    bool visible = true;
    QString caption;

    // Record layout: 0 str[10] name; 11 int32 period; 15 int32 colour 0x00BBGGRR; 19 uint8 visible;
    // 20 str[10] caption. Nullopt when the bytes are short or a length byte exceeds its room.
    static std::optional<LineSetting> fromRecord(QByteArrayView record);
    QByteArray toRecord() const;
};

using LineSettingList = std::vector<LineSetting>;

// The 19 default rows, in list order, with the colour column of the given style.
LineSettingList defaultLineSettings(ChartStyle style);

// Exact-name lookup; nullptr when the list holds no such setting.
const LineSetting *findLineSetting(const LineSettingList &list, const QString &name);

inline constexpr const char *LineDataFileName = "LineData.dat";

// Reads a line settings file. A missing, empty, truncated or malformed file gives nullopt,
// and the caller falls back to the defaults.
std::optional<LineSettingList> readLineSettingsFile(const QString &path);
// Writes the whole list through a temporary file renamed over the old one; false on failure.
bool writeLineSettingsFile(const QString &path, const LineSettingList &list);
// The list from the file, or the defaults of the style when the file cannot be used.
// A missing file is created with the defaults.
LineSettingList loadLineSettings(const QString &path, ChartStyle style);
