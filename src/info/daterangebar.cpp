#include "info/daterangebar.h"

#include "info/infocontext.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

MaskedDateEdit::MaskedDateEdit(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setInputMask(QStringLiteral("9999/99/99;_"));
    m_edit->setFixedWidth(96);
    m_calendar = new QToolButton(this);
    m_calendar->setObjectName(QStringLiteral("calendarButton"));
    m_calendar->setText(QStringLiteral("▾"));
    m_calendar->setFixedWidth(20);
    lay->addWidget(m_edit);
    lay->addWidget(m_calendar);
    lay->addStretch(1);
    connect(m_calendar, &QToolButton::clicked, this, &MaskedDateEdit::popCalendar);
    setDate(QDate::currentDate());
}

QString MaskedDateEdit::text() const
{
    return m_edit->text();
}

void MaskedDateEdit::setText(const QString &text)
{
    m_edit->setText(text);
}

void MaskedDateEdit::setDate(QDate date)
{
    m_edit->setText(queryDateText(date));
}

void MaskedDateEdit::focusField()
{
    m_edit->setFocus();
    m_edit->selectAll();
}

void MaskedDateEdit::popCalendar()
{
    QMenu menu(this);
    auto *cal = new QCalendarWidget(&menu);
    cal->setLocale(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    const QDate current = parseQueryDate(text());
    if (current.isValid())
        cal->setSelectedDate(current);
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(cal);
    menu.addAction(action);
    connect(cal, &QCalendarWidget::clicked, &menu, [this, &menu](QDate d) {
        setDate(d);
        menu.close();
    });
    menu.exec(m_edit->mapToGlobal(QPoint(0, m_edit->height())));
}

DateRangeBar::DateRangeBar(const InfoContext *ctx, bool withLabels, QWidget *parent)
    : QWidget(parent), m_ctx(ctx)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    m_startDateEdit = new MaskedDateEdit(this);
    m_startDateEdit->setObjectName(QStringLiteral("startDateEdit"));
    m_endDateEdit = new MaskedDateEdit(this);
    m_endDateEdit->setObjectName(QStringLiteral("endDateEdit"));
    if (withLabels)
        lay->addWidget(new QLabel(QStringLiteral("起始日"), this));
    lay->addWidget(m_startDateEdit);
    lay->addWidget(new QLabel(withLabels ? QStringLiteral("終止日") : QStringLiteral("~"), this));
    lay->addWidget(m_endDateEdit);
    m_queryButton = new QPushButton(QStringLiteral("查詢"), this);
    m_queryButton->setObjectName(QStringLiteral("queryButton"));
    m_todayButton = new QPushButton(QStringLiteral("今日"), this);
    m_todayButton->setObjectName(QStringLiteral("todayButton"));
    m_yesterdayButton = new QPushButton(QStringLiteral("昨日"), this);
    m_yesterdayButton->setObjectName(QStringLiteral("yesterdayButton"));
    m_thisWeekButton = new QPushButton(QStringLiteral("本週"), this);
    m_thisWeekButton->setObjectName(QStringLiteral("thisWeekButton"));
    m_lastWeekButton = new QPushButton(QStringLiteral("上週"), this);
    m_lastWeekButton->setObjectName(QStringLiteral("lastWeekButton"));
    m_thisMonthButton = new QPushButton(QStringLiteral("本月"), this);
    m_thisMonthButton->setObjectName(QStringLiteral("thisMonthButton"));
    const QList<std::pair<QPushButton *, QuickRange>> buttons = {
        {m_queryButton, QuickRange::None},           {m_todayButton, QuickRange::Today},
        {m_yesterdayButton, QuickRange::Yesterday}, {m_thisWeekButton, QuickRange::ThisWeek},
        {m_lastWeekButton, QuickRange::LastWeek},   {m_thisMonthButton, QuickRange::ThisMonth}};
    for (const auto &[button, range] : buttons) {
        button->setAutoDefault(false);
        lay->addWidget(button);
        const QuickRange r = range;
        connect(button, &QPushButton::clicked, this, [this, r] { runQuery(r); });
    }
    lay->addStretch(1);
}

void DateRangeBar::setMarketToday()
{
    const DateSpan s = quickRangeDates(QuickRange::Today, m_ctx->marketDay());
    setDates(s.start, s.end);
}

void DateRangeBar::setDates(QDate start, QDate end)
{
    m_startDateEdit->setDate(start);
    m_endDateEdit->setDate(end);
}

bool DateRangeBar::runQuery(QuickRange range)
{
    const RangeCheck r = checkDateRange(m_ctx->quoteConnected(), m_startDateEdit->text(), m_endDateEdit->text(), range,
                                        m_ctx->marketDay());
    if (!r.ok()) {
        m_ctx->showBox(r.error);
        if (r.reset == RangeCheck::Reset::Start) {
            m_startDateEdit->setDate(m_ctx->marketDate());
            m_startDateEdit->focusField();
        } else if (r.reset == RangeCheck::Reset::End) {
            m_endDateEdit->setDate(m_ctx->marketDate());
            m_endDateEdit->focusField();
        }
        return false;
    }
    setDates(r.start, r.end);
    emit queryAccepted(r.start, r.end);
    return true;
}
