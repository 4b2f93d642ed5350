#pragma once

// Rules of the commentary feed and of the adviser choice, free of widgets.

#include <QString>
#include <QStringList>

// Room of the selected-adviser list on the wire and in the main window (Big5 bytes).
inline constexpr int AdviserListBytes = 250;

// Category number of a news item as shown: 1 "選擇權", 2 "盤勢", 3 "期貨", 4 "股票", else empty.
QString newsCategoryText(int category);

// HHMM number as "hh:mm" (930 -> "09:30", 5 -> "00:05").
QString newsTimeText(int hhmm);

// An item passes when its trimmed adviser name, itself not empty, is one of the whole names of
// the saved list (split at commas, each trimmed).
bool newsPassesFilter(const QString &filter, const QString &adviser);

// The one line of the detail box: "[time] adviser： remark", trimmed.
QString newsDetailLine(const QString &time, const QString &adviser, const QString &remark);

// Splits a saved list "A,B," into its trimmed, non-empty names.
QStringList splitAdviserList(const QString &list);

// Cuts a list text to AdviserListBytes Big5 bytes. A name that would be cut in the middle is
// dropped together with the rest, so that no partial name stays in the list (a partial name
// would let other advisers through the substring filter).
QString cutAdviserList(const QString &list);

// The list text "A,B," of the chosen names, trimmed and cut as above.
QString buildAdviserList(const QStringList &names);

// ">>": the candidates (top to bottom) added to mine. A candidate is skipped once mine holds
// quota names; otherwise its trimmed name is appended unless already there. accepted counts the
// candidates that were not skipped (any of them enables saving).
struct AdviserAddResult
{
    QStringList mine;
    int accepted = 0;
};
AdviserAddResult addAdvisersWithinQuota(const QStringList &mine, const QStringList &candidates, int quota);
