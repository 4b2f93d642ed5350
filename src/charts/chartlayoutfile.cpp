#include "charts/chartlayoutfile.h"

#include "protocol/big5codec.h"

#include <QFile>
#include <QSaveFile>

std::optional<int> ChartLayout::fontSize() const
{
    for (const QString &o : options) {
        const qsizetype eq = o.indexOf(QLatin1Char('='));
        if (o.left(eq).trimmed() != QLatin1String("FontSize"))
            continue;
        bool ok = false;
        const int v = o.mid(eq + 1).trimmed().toInt(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

ChartLayout readChartLayoutFile(const QString &path)
{
    ChartLayout out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // The file is a few lines; anything larger is not ours.
    const QByteArray bytes = f.read(64 * 1024);
    out.exists = true;
    const QString text = Big5::decode(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.contains(QLatin1Char('=')))
            out.options << line;
        else if (out.kinds.size() < 2)
            out.kinds << line;
    }
    return out;
}

bool writeChartLayoutFile(const QString &path, const QStringList &kinds, int fontSize)
{
    QByteArray bytes;
    for (const QString &k : kinds)
        bytes += Big5::encode(k) + "\r\n";
    bytes += "FontSize=" + QByteArray::number(fontSize) + "\r\n";
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool writeDefaultChartLayoutFile(const QString &path)
{
    if (QFile::exists(path))
        return true;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Big5::encode(paneKindName(PaneKind::Volume)) + "\r\n");
    return f.commit();
}
