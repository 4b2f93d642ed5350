#include "session/loginserver.h"

QStringList splitCommaText(const QString &text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isBlank = [&](qsizetype k) { return text.at(k).unicode() <= ' '; };
    while (i < n && isBlank(i))
        ++i;
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(i) && text.at(i) != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        out << item;
        while (i < n && isBlank(i))
            ++i;
        if (i < n && text.at(i) == QLatin1Char(',')) {
            if (i + 1 == n)
                out << QString();
            ++i;
            while (i < n && isBlank(i))
                ++i;
        }
    }
    return out;
}

LoginServer resolveLoginServer(const QString &customText, const QString &defaultHost, int defaultPort)
{
    LoginServer s{defaultHost, defaultPort, false};
    const QString t = customText.trimmed();
    if (t.isEmpty())
        return s;
    const QStringList items = splitCommaText(t);
    if (items.isEmpty())
        return s;
    s.custom = true;
    s.host = items.at(0).trimmed();
    if (items.size() > 1) {
        bool ok = false;
        const int port = items.at(1).trimmed().toInt(&ok);
        s.port = (ok && port > 0 && port <= 65535) ? port : 0;
    }
    return s;
}
