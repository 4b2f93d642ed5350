#include "applog.h"

#include "appfolders.h"
#include "protocol/big5codec.h"

#include <QDir>
#include <QFile>
#include <QMutex>

QString logLine(const QDateTime &t, const QString &text)
{
    QString body = text;
    // One event per line: a text with line breaks must not forge further log lines.
    body.replace(QLatin1String("\r\n"), QLatin1String(" "));
    body.replace(QLatin1Char('\r'), QLatin1Char(' '));
    body.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("【") + t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
        + QStringLiteral("】 ==> ") + body;
}

QString logFileName(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".Log");
}

void writeLogTo(const QString &folder, const QString &text, const QDateTime &t)
{
    if (folder.isEmpty())
        return;
    // lines from other threads must not interleave inside one another.
    static QMutex lock;
    QMutexLocker guard(&lock);
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return;
    QFile f(dir.filePath(logFileName(t.date())));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray line = Big5::encode(logLine(t, text));
    line.append("\r\n");
    f.write(line);
    f.close();
}

void writeLog(const QString &text)
{
    writeLogTo(appLogFolder(), text, QDateTime::currentDateTime());
}
