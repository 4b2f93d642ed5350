#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class IniFile;

// 1, 2, 3, 4, 5.
QList<int> defaultQuantityButtons();

// The user's preferences as Sys.dat keeps them (section "User" and section "QtyBtn").
// Every key is read on its own: a missing, non-numeric or out-of-range value gives that key's
// default and leaves the others alone.
struct Preferences
{
    bool orderSound = false;      // "啟用下單通知音效"
    bool commentarySound = false; // "啟用解盤通知音效"
    bool hideClosePrice = false;  // "隱藏收盤價"
    int layout = 2;               // 1..4 = "版面 A".."版面 D"
    int fontSize = 1;             // 1..4, see fontPointsFor()
    int colourScheme = 0;         // 0 dark, 1 light
    int style = 10;               // 10 "尊爵黑", 2 "水晶之藍", 3 "薰衣草"; others use skin 1
    QList<int> quantityButtons = defaultQuantityButtons();

    bool operator==(const Preferences &) const = default;
};

namespace PreferenceKeys {
inline const QString UserSection = QStringLiteral("User");
inline const QString QuantitySection = QStringLiteral("QtyBtn");
inline const QString OrderSound = QStringLiteral("UseOrderSound");
inline const QString CommentarySound = QStringLiteral("UseCFASound");
inline const QString HideClosePrice = QStringLiteral("HideClosePrice");
inline const QString Layout = QStringLiteral("SelLayOut");
inline const QString FontSize = QStringLiteral("SelFontSize");
inline const QString ColourScheme = QStringLiteral("BackGroundColor");
inline const QString Style = QStringLiteral("frmStyle");
// "Qty1" … "Qty5"
QString quantityKey(int index);
} // namespace PreferenceKeys

inline constexpr int QuantityButtonCount = 5;
inline constexpr int MinQuantity = 1;
inline constexpr int MaxQuantity = 99;

// Loads Sys.dat as far as it can be read. A text file with a few bytes that are not Big5 (a hand
// edit in another encoding) keeps every readable key, those bytes reading as '?'; a binary file
// stays unread (every value its default; IniFile keeps it aside as "Sys.dat.bad" on the next save).
void loadSettingsFile(IniFile &ini);
Preferences loadPreferences(const IniFile &ini);
QList<int> loadQuantityButtons(const IniFile &ini);
// The "User" keys; the colour scheme written is the one the style implies (and is stored in p).
void writeUserPreferences(IniFile &ini, Preferences &p);
void writeQuantityButtons(IniFile &ini, const QList<int> &values);

// 1 (light) for styles 2 and 3, 0 (dark) for every other style.
int schemeForStyle(int style);
// "frmStyle10", "frmStyle2", "frmStyle3"; "frmStyle1" for any other number.
QString skinNameForStyle(int style);
// 10, 11, 12, 14 points for settings 1..4; 0 for anything else.
int fontPointsFor(int setting);
// A quantity field's text as the dialog keeps it: empty or 0 becomes 1, more than 99 is 99.
int quantityFromText(const QString &text);

// The custom product list (CustSTK.dat): one class code per line, CRLF, in product-master order.
// Lines are trimmed; empty lines and lines that are not a plausible class code (control
// characters, undecodable bytes, over 10 characters) are dropped; duplicates are kept once.
QStringList loadCustomProducts(const QString &path);
// Replaces the file atomically; false when it cannot be written (the old file is then kept).
bool saveCustomProducts(const QString &path, const QStringList &classCodes);
// <appDataFolder>/CustSTK.dat
QString customProductsPath();
