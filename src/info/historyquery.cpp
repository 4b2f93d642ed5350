#include "info/historyquery.h"

#include "protocol/packet.h"

MarketDay marketDayOf(double serverDateTime, double latestQuoteTradingDate, QDate localDate)
{
    const auto dateOf = [](double days) { return days >= 1 ? fromDayCount(days).date() : QDate(); };
    MarketDay m;
    m.calendar = dateOf(serverDateTime);
    if (!m.calendar.isValid())
        m.calendar = localDate;
    m.trading = dateOf(latestQuoteTradingDate);
    // A trading date behind the server's calendar is one of quotes from a closed day: the
    // market is on the server's day then.
    if (!m.trading.isValid() || m.trading < m.calendar)
        m.trading = m.calendar;
    return m;
}

DateSpan quickRangeDates(QuickRange range, MarketDay day)
{
    const QDate d = day.trading.isValid() ? day.trading : day.calendar;
    switch (range) {
    case QuickRange::Today: {
        const QDate from = day.calendar.isValid() && day.calendar < d ? day.calendar : d;
        return {from, d};
    }
    case QuickRange::Yesterday: return {d.addDays(-1), d.addDays(-1)};
    case QuickRange::ThisWeek: {
        const QDate monday = d.addDays(1 - d.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case QuickRange::LastWeek: {
        const QDate w = d.addDays(-7);
        const QDate monday = w.addDays(1 - w.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case QuickRange::ThisMonth: {
        const QDate first(d.year(), d.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    case QuickRange::None: break;
    }
    return {};
}

QDate parseQueryDate(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd"));
}

QString queryDateText(QDate date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

double dayCountOfDate(QDate date)
{
    static const QDate epoch(1899, 12, 30);
    return date.isValid() ? double(epoch.daysTo(date)) : 0.0;
}

RangeCheck checkDateRange(bool quoteConnected, const QString &startText, const QString &endText, QuickRange range,
                          MarketDay day)
{
    RangeCheck r;
    if (!quoteConnected) {
        r.error = QStringLiteral("尚未登入!!");
        return r;
    }
    if (startText.trimmed().size() != 10) {
        r.error = QStringLiteral("起始日期輸入錯誤!");
        r.reset = RangeCheck::Reset::Start;
        return r;
    }
    if (endText.trimmed().size() != 10) {
        r.error = QStringLiteral("終止日期輸入錯誤!");
        r.reset = RangeCheck::Reset::End;
        return r;
    }
    QDate start = parseQueryDate(startText);
    QDate end = parseQueryDate(endText);
    if (!start.isValid() || !end.isValid()) {
        r.error = QStringLiteral("日期輸入錯誤!");
        return r;
    }
    if (end < start) {
        r.error = QStringLiteral("起始日不可大於終止日!");
        return r;
    }
    if (range != QuickRange::None) {
        const DateSpan s = quickRangeDates(range, day);
        start = s.start;
        end = s.end;
    }
    if (start.daysTo(end) > MaxQueryDays) {
        r.error = QStringLiteral("查詢區間不可大於31天!");
        return r;
    }
    r.start = start;
    r.end = end;
    return r;
}

namespace {
bool readInt(const QString &text, int &out)
{
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok;
}
} // namespace

TickQueryCheck checkTickQuery(bool quoteConnected, bool productSelected, const QString &dateText,
                              const QString &hourText, const QString &minuteText, QDate serverDate)
{
    TickQueryCheck r;
    if (!quoteConnected) {
        r.error = QStringLiteral("尚未登入!!");
        return r;
    }
    if (!productSelected) {
        r.error = QStringLiteral("請選擇商品!");
        r.focus = TickQueryCheck::Focus::Product;
        return r;
    }
    if (dateText.trimmed().size() != 10) {
        r.error = QStringLiteral("日期輸入錯誤!");
        r.focus = TickQueryCheck::Focus::Date;
        r.resetDate = true;
        return r;
    }
    const QDate date = parseQueryDate(dateText);
    if (!date.isValid()) {
        r.error = QStringLiteral("日期輸入錯誤!");
        return r;
    }
    int minute = 0, hour = 0;
    if (!readInt(minuteText, minute) || !readInt(hourText, hour) || hour < 0 || hour > 23 || minute < 0
        || minute > 59) {
        r.error = QStringLiteral("時間輸入錯誤…時間為24小時。");
        return r;
    }
    if (date.daysTo(serverDate) > MaxTickDaysBack) {
        r.error = QStringLiteral("只允許查詢7日內資料!");
        return r;
    }
    r.date = date;
    r.hour = hour;
    r.minute = minute;
    return r;
}

int logPageCount(int records, int pageSize)
{
    if (pageSize < 1)
        pageSize = LogPageSize;
    if (records <= 0)
        return 1;
    return int((qint64(records) + pageSize - 1) / pageSize);
}

int pageOfRecord(int firstRecord, int pageSize)
{
    if (pageSize < 1 || firstRecord < 0)
        return 1;
    return firstRecord / pageSize + 1;
}
