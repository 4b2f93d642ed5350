#pragma once

// Rows of a history grid as the user takes them away or reorders them: the order of a column
// sort and the CSV text of an export, free of widgets.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// Compares two cell texts as a user reads them: numbers by value (thousands separators, "▲"
// and "▼" for a sign understood), any other text by its characters; an empty text sorts after
// every other in either direction.
int compareCellTexts(const QString &a, const QString &b);

// The order of the given keys (indices into keys), stable, ascending or descending.
QVector<int> sortOrder(const QStringList &keys, bool ascending);

enum class CsvEncoding { Big5, Utf8 };

// One line per row, fields separated by commas, CRLF line ends; a field holding a comma, a
// quote, a line break or a leading/trailing space is quoted with its quotes doubled.
QString csvText(const QList<QStringList> &rows);
// The CSV text in the chosen encoding: Big5 (characters outside it become '?'), or UTF-8 with a
// byte-order mark so that spreadsheet programs read it as UTF-8.
QByteArray csvBytes(const QList<QStringList> &rows, CsvEncoding encoding);
// The rows as tab-separated text for the clipboard.
QString tabText(const QList<QStringList> &rows);
