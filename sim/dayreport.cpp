#include "dayreport.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace {

// A text cell: quoted when needed, and never read as a formula by a spreadsheet.
QByteArray csvText(const QString &text)
{
    QString t = text;
    if (!t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.front()))
        t.prepend('\'');
    if (t.contains(',') || t.contains('"') || t.contains('\n') || t.contains('\r') || t.contains('\''))
        t = '"' + t.replace('"', QLatin1String("\"\"")) + '"';
    return t.toUtf8();
}

QString percentText(double rate)
{
    return QString::number(rate * 100.0, 'f', 1);
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace

StudentFigures DayReport::figuresOf(const StudentDay &day)
{
    StudentFigures f;
    f.account = day.account;
    f.memberName = day.memberName;
    QList<StudentDay::Event> events = day.events;
    std::stable_sort(events.begin(), events.end(),
                     [](const StudentDay::Event &a, const StudentDay::Event &b) { return a.time < b.time; });
    int64_t balance = day.startBalance;
    int64_t peak = balance;
    for (const StudentDay::Event &e : events) {
        balance += e.amount;
        if (e.trade) {
            ++f.trades;
            f.profit += e.amount;
            if (e.amount > 0)
                ++f.wins;
            f.largestLoss = std::min(f.largestLoss, e.amount);
        }
        peak = std::max(peak, balance);
        f.maxDrawdown = std::max(f.maxDrawdown, peak - balance);
    }
    f.endBalance = balance;
    return f;
}

QList<StudentFigures> DayReport::rank(const QList<StudentDay> &days)
{
    QList<StudentFigures> rows;
    for (const StudentDay &d : days)
        rows << figuresOf(d);
    std::stable_sort(rows.begin(), rows.end(), [](const StudentFigures &a, const StudentFigures &b) {
        return a.profit != b.profit ? a.profit > b.profit : a.account < b.account;
    });
    return rows;
}

QByteArray DayReport::toCsv(const QList<StudentFigures> &rows)
{
    QByteArray out = "rank,account,name,profit,trades,win_rate_percent,largest_loss,max_drawdown,end_balance\n";
    int rank = 0;
    for (const StudentFigures &f : rows) {
        out += QByteArray::number(++rank) + ',' + csvText(f.account) + ',' + csvText(f.memberName) + ','
               + QByteArray::number(f.profit) + ',' + QByteArray::number(f.trades) + ','
               + percentText(f.winRate()).toLatin1() + ',' + QByteArray::number(f.largestLoss) + ','
               + QByteArray::number(f.maxDrawdown) + ',' + QByteArray::number(f.endBalance) + '\n';
    }
    return out;
}

QByteArray DayReport::toHtml(const QList<StudentFigures> &rows, const QDate &date)
{
    const QString day = date.toString(Qt::ISODate);
    QString h = QStringLiteral(
                    "<!DOCTYPE html>\n<html lang=\"zh-Hant\"><head><meta charset=\"utf-8\">"
                    "<title>%1 end of day</title>"
                    "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
                    "td,th{border:1px solid #999;padding:4px 10px}td.n{text-align:right}"
                    ".loss{color:#080}.gain{color:#c00}</style></head><body>\n"
                    "<h1>%1 end of day</h1>\n<table>\n<tr><th>#</th><th>account</th><th>name</th><th>profit</th>"
                    "<th>trades</th><th>win rate</th><th>largest loss</th><th>max drawdown</th><th>end balance</th></tr>\n")
                    .arg(day);
    int rank = 0;
    for (const StudentFigures &f : rows) {
        const QString cls = f.profit > 0 ? QStringLiteral("gain") : f.profit < 0 ? QStringLiteral("loss") : QString();
        // Concatenated, not arg()-chained: a name holding "%1" must stay text.
        auto num = [](int64_t v) { return QStringLiteral("<td class=\"n\">") + QString::number(v) + QStringLiteral("</td>"); };
        h += QStringLiteral("<tr>") + num(++rank) + QStringLiteral("<td>") + f.account.toHtmlEscaped()
             + QStringLiteral("</td><td>") + f.memberName.toHtmlEscaped() + QStringLiteral("</td><td class=\"n ") + cls
             + QStringLiteral("\">") + QString::number(f.profit) + QStringLiteral("</td>") + num(f.trades)
             + QStringLiteral("<td class=\"n\">") + percentText(f.winRate()) + QStringLiteral("%</td>")
             + num(f.largestLoss) + num(f.maxDrawdown) + num(f.endBalance) + QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n</body></html>\n");
    return h.toUtf8();
}

bool DayReport::write(const QString &dataDir, const QDate &date, const QList<StudentFigures> &rows, QString *error)
{
    const QString dir = QDir(dataDir).filePath(QStringLiteral("reports"));
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    const QString base = QDir(dir).filePath(date.toString(Qt::ISODate));
    return writeWhole(base + QStringLiteral(".csv"), toCsv(rows), error)
           && writeWhole(base + QStringLiteral(".html"), toHtml(rows, date), error);
}
