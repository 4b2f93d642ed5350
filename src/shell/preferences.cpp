#include "shell/preferences.h"

#include "protocol/big5codec.h"
#include "session/appfolders.h"
#include "session/inifile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

using namespace PreferenceKeys;

// An integer in [low, high]; anything else (missing, text, out of range) gives def.
int rangedInt(const IniFile &ini, const QString &section, const QString &key, int low, int high, int def)
{
    const int v = ini.intValue(section, key, def);
    return v >= low && v <= high ? v : def;
}

// Booleans are written as 1/0; a hand-edited "2" still means on, "x" means the default.
bool flag(const IniFile &ini, const QString &key, bool def)
{
    return ini.boolValue(UserSection, key, def);
}

constexpr int MaxClassCodeLength = 10; // the class code field of a product master record

bool plausibleClassCode(const QString &code)
{
    if (code.isEmpty() || code.size() > MaxClassCodeLength)
        return false;
    for (const QChar c : code)
        if (c.isNull() || c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

QList<int> defaultQuantityButtons()
{
    QList<int> values;
    for (int i = 0; i < QuantityButtonCount; ++i)
        values << i + 1;
    return values;
}

QString PreferenceKeys::quantityKey(int index)
{
    return QStringLiteral("Qty%1").arg(index + 1);
}

void loadSettingsFile(IniFile &ini)
{
    if (ini.load() || !ini.isCorrupt())
        return;
    QFile f(ini.path());
    if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20))
        return;
    // fromBytes() still refuses control characters, so a binary file is not taken for text.
    ini.fromBytes(Big5::encode(Big5::decode(f.readAll())));
}

Preferences loadPreferences(const IniFile &ini)
{
    Preferences p;
    p.orderSound = flag(ini, OrderSound, p.orderSound);
    p.commentarySound = flag(ini, CommentarySound, p.commentarySound);
    p.hideClosePrice = flag(ini, HideClosePrice, p.hideClosePrice);
    p.layout = rangedInt(ini, UserSection, Layout, 1, 4, p.layout);
    p.fontSize = rangedInt(ini, UserSection, FontSize, 1, 4, p.fontSize);
    p.colourScheme = rangedInt(ini, UserSection, ColourScheme, 0, 1, p.colourScheme);
    p.style = ini.intValue(UserSection, Style, p.style);
    p.quantityButtons = loadQuantityButtons(ini);
    return p;
}

QList<int> loadQuantityButtons(const IniFile &ini)
{
    QList<int> values;
    for (int i = 0; i < QuantityButtonCount; ++i)
        values << rangedInt(ini, QuantitySection, quantityKey(i), MinQuantity, MaxQuantity, i + 1);
    return values;
}

void writeUserPreferences(IniFile &ini, Preferences &p)
{
    p.colourScheme = schemeForStyle(p.style);
    ini.setBool(UserSection, OrderSound, p.orderSound);
    ini.setBool(UserSection, CommentarySound, p.commentarySound);
    ini.setBool(UserSection, HideClosePrice, p.hideClosePrice);
    ini.setInt(UserSection, Layout, p.layout);
    ini.setInt(UserSection, FontSize, p.fontSize);
    ini.setInt(UserSection, ColourScheme, p.colourScheme);
    ini.setInt(UserSection, Style, p.style);
}

void writeQuantityButtons(IniFile &ini, const QList<int> &values)
{
    for (int i = 0; i < QuantityButtonCount && i < values.size(); ++i)
        ini.setInt(QuantitySection, quantityKey(i), std::clamp(values.at(i), MinQuantity, MaxQuantity));
}

int schemeForStyle(int style)
{
    return style == 2 || style == 3 ? 1 : 0;
}

QString skinNameForStyle(int style)
{
    return style == 10 || style == 2 || style == 3 ? QStringLiteral("frmStyle%1").arg(style)
                                                   : QStringLiteral("frmStyle1");
}

int fontPointsFor(int setting)
{
    switch (setting) {
    case 1: return 10;
    case 2: return 11;
    case 3: return 12;
    case 4: return 14;
    default: return 0;
    }
}

int quantityFromText(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < MinQuantity)
        return MinQuantity;
    return std::min(v, MaxQuantity);
}

QStringList loadCustomProducts(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A class code is short; a huge file is not a product list.
    const QByteArray bytes = f.read(1 << 20);
    QStringList codes;
    for (const QByteArray &line : bytes.split('\n')) {
        const QString code = Big5::decode(line).trimmed();
        if (plausibleClassCode(code) && !codes.contains(code))
            codes << code;
    }
    return codes;
}

bool saveCustomProducts(const QString &path, const QStringList &classCodes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString &code : classCodes)
        bytes += Big5::encode(code.trimmed()) + "\r\n";
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

QString customProductsPath()
{
    return QDir(appDataFolder()).filePath(QStringLiteral("CustSTK.dat"));
}
