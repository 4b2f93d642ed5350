#include "replaytape.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

constexpr qint64 DayMs = 24LL * 3600 * 1000;
constexpr qsizetype MaxFileBytes = 64LL * 1024 * 1024;

// "HH:mm:ss", "HH:mm:ss.zzz", "HH:mm" or with a date in front ("yyyy-MM-dd HH:mm:ss"); the date
// is not used: a replay plays on the simulator's own day.
qint64 timeOfDayMs(const QString &text, bool *ok)
{
    static const QRegularExpression re(
        QStringLiteral("^(?:\\d{4}-\\d{2}-\\d{2}[ T])?(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    *ok = false;
    if (!m.hasMatch())
        return 0;
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const int ms = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, '0').toInt();
    if (h > 23 || mi > 59 || s > 59)
        return 0;
    *ok = true;
    return ((h * 60LL + mi) * 60 + s) * 1000 + ms;
}

bool wholeNumber(const QString &text, int min, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min)
        return false;
    *out = v;
    return true;
}

} // namespace

QString ReplayRowError::toString() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(message) : message;
}

int ReplayTape::read(const QString &text, const QStringList &products, QList<ReplayRowError> *errors)
{
    QList<ReplayRowError> found;
    QHash<QString, qint64> lastMs;
    int kept = 0;
    const QStringList lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QStringList f = line.split(',');
        for (QString &v : f)
            v = v.trimmed();
        if (lineNo == 1 && f.value(0).compare(QLatin1String("time"), Qt::CaseInsensitive) == 0)
            continue; // the header
        auto bad = [&](const QString &message) { found << ReplayRowError{lineNo, message + QStringLiteral("; row skipped")}; };
        if (f.size() != 4 && f.size() != 6) {
            bad(QStringLiteral("%1 columns; expected time,product,price,volume[,bid,ask]").arg(f.size()));
            continue;
        }
        bool ok = false;
        qint64 ms = timeOfDayMs(f[0], &ok);
        if (!ok) {
            bad(QStringLiteral("\"%1\" is not a time (HH:MM:SS)").arg(f[0]));
            continue;
        }
        const QString &product = f[1];
        if (product.isEmpty() || (!products.isEmpty() && !products.contains(product))) {
            bad(QStringLiteral("unknown product \"%1\"").arg(product));
            continue;
        }
        Row row;
        row.line = lineNo;
        if (!wholeNumber(f[2], 1, &row.tick.price)) {
            bad(QStringLiteral("price \"%1\" is not a whole number above 0").arg(f[2]));
            continue;
        }
        if (!wholeNumber(f[3], 0, &row.tick.volume)) {
            bad(QStringLiteral("volume \"%1\" is not a whole number").arg(f[3]));
            continue;
        }
        if (f.size() == 6) {
            const bool both = wholeNumber(f[4], 1, &row.tick.bid) && wholeNumber(f[5], 1, &row.tick.ask);
            if (!both || row.tick.bid >= row.tick.ask) {
                bad(QStringLiteral("bid \"%1\" and ask \"%2\" are not two prices with bid below ask").arg(f[4], f[5]));
                continue;
            }
        }
        // A night session runs past midnight: a time far before the last one is the next day.
        if (lastMs.contains(product)) {
            const qint64 prev = lastMs.value(product);
            while (ms < prev && prev - ms > DayMs / 2)
                ms += DayMs;
            if (ms < prev) {
                bad(QStringLiteral("%1 is earlier than the product's row before").arg(f[0]));
                continue;
            }
        }
        lastMs.insert(product, ms);
        row.msecs = ms;
        m_rows[product] << row;
        ++kept;
    }
    if (errors)
        *errors = found;
    return kept;
}

bool ReplayTape::readFile(const QString &path, const QStringList &products, QList<ReplayRowError> *errors)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errors)
            *errors = {ReplayRowError{0, QStringLiteral("cannot read the replay %1: %2").arg(path, f.errorString())}};
        return false;
    }
    if (f.size() > MaxFileBytes) {
        if (errors)
            *errors = {ReplayRowError{0, QStringLiteral("the replay %1 is larger than 64 MB").arg(path)}};
        return false;
    }
    QString text = QStringDecoder(QStringDecoder::Utf8)(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const int kept = read(text, products, errors);
    if (kept == 0 && errors)
        errors->append(ReplayRowError{0, QStringLiteral("the replay %1 has no usable rows").arg(path)});
    return kept > 0;
}

bool ReplayTape::drives(const QString &productId) const
{
    const auto it = m_rows.constFind(productId);
    return it != m_rows.cend() && m_next.value(productId) < it->size();
}

std::optional<DrivenTick> ReplayTape::due(const QString &productId, const QDateTime &now)
{
    const auto it = m_rows.constFind(productId);
    if (it == m_rows.cend() || !m_day.isValid())
        return std::nullopt;
    const qint64 nowMs = QDateTime(m_day, QTime(0, 0)).msecsTo(now);
    int &next = m_next[productId];
    std::optional<DrivenTick> out;
    int volume = 0;
    // Every tick due since the last step is traded at once: the last price, the summed volume.
    while (next < it->size() && it->at(next).msecs <= nowMs) {
        out = it->at(next).tick;
        volume += it->at(next).tick.volume;
        ++next;
    }
    if (out)
        out->volume = volume;
    return out;
}
