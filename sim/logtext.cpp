#include "logtext.h"

#include <QList>

namespace {

bool needsEscape(char32_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E)
           || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C || u == 0xFEFF;
}

QString escaped(const QString &text, bool backslashes, int maxChars)
{
    QString out;
    out.reserve(text.size());
    int chars = 0;
    const QList<uint> units = text.toUcs4();
    for (const uint u : units) {
        if (maxChars > 0 && chars >= maxChars) {
            out += QStringLiteral("...");
            break;
        }
        ++chars;
        if (backslashes && u == '\\') {
            out += QStringLiteral("\\\\");
        } else if (needsEscape(char32_t(u))) {
            if (u < 0x100)
                out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                out += QStringLiteral("\\u{%1}").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&u), 1);
        }
    }
    return out;
}

} // namespace

QString LogText::escapeControls(const QString &text)
{
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x200E && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)
            || u == 0x061C || u == 0xFEFF)
            return escaped(text, false, 0);
    }
    return text;
}

QString LogText::clientText(const QString &text, int maxChars)
{
    return escaped(text, true, maxChars);
}
