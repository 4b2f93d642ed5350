#pragma once

#include <QDateTime>
#include <QString>

// Appends one line to the day's log "<appDataFolder>/Log/yyyy-MM-dd.Log" (Big5).
// Failures are ignored: a log line that cannot be written is lost.
void writeLog(const QString &text);
// Same, into the given folder and at the given time.
void writeLogTo(const QString &folder, const QString &text, const QDateTime &t);

// "【yyyy/MM/dd hh:mm:ss】 ==> text" (line breaks inside text become blanks).
QString logLine(const QDateTime &t, const QString &text);
// "yyyy-MM-dd.Log"
QString logFileName(const QDate &d);
