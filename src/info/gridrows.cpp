#include "info/gridrows.h"

#include "protocol/big5codec.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace {

bool numberOf(const QString &text, double &value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    double sign = 1;
    if (t.startsWith(QStringLiteral("▼"))) {
        sign = -1;
        t.remove(0, 1);
    } else if (t.startsWith(QStringLiteral("▲"))) {
        t.remove(0, 1);
    }
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return false;
    value = sign * v;
    return true;
}

QString csvField(const QString &f)
{
    const bool quote = f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n'))
        || f.contains(QLatin1Char('\r')) || (!f.isEmpty() && (f.front().isSpace() || f.back().isSpace()));
    if (!quote)
        return f;
    QString q = f;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

const QCollator &cellCollator()
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// A text read once for sorting: empty, a number, or text for the collator.
struct SortKey
{
    bool empty = true;
    bool number = false;
    double value = 0;
    QString text;
};

SortKey sortKeyOf(const QString &s)
{
    SortKey k;
    k.empty = s.trimmed().isEmpty();
    if (k.empty)
        return k;
    k.number = numberOf(s, k.value);
    if (!k.number)
        k.text = s;
    return k;
}

int compareKeys(const SortKey &a, const SortKey &b)
{
    if (a.empty || b.empty)
        return a.empty == b.empty ? 0 : (a.empty ? 1 : -1);
    if (a.number && b.number)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    const int c = cellCollator().compare(a.number ? QString::number(a.value) : a.text,
                                         b.number ? QString::number(b.value) : b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int compareCellTexts(const QString &a, const QString &b)
{
    return compareKeys(sortKeyOf(a), sortKeyOf(b));
}

QVector<int> sortOrder(const QStringList &keys, bool ascending)
{
    QVector<SortKey> k;
    k.reserve(keys.size());
    for (const QString &s : keys)
        k.append(sortKeyOf(s));
    QVector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
        if (k[i].empty || k[j].empty)
            return !k[i].empty && k[j].empty; // empty texts last in both directions
        const int c = compareKeys(k[i], k[j]);
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

QString csvText(const QList<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString &f : row)
            fields << csvField(f);
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

QByteArray csvBytes(const QList<QStringList> &rows, CsvEncoding encoding)
{
    const QString text = csvText(rows);
    if (encoding == CsvEncoding::Big5)
        return Big5::encode(text);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString tabText(const QList<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (QString f : row)
            fields << f.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}
