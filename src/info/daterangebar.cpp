#include "info/daterangebar.h"

#include "info/infocontext.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
    SDateEdt = new MaskedDateEdit(this);
    EDateEdt = new MaskedDateEdit(this);
    if (withLabels)
        lay->addWidget(new QLabel(QStringLiteral("起始日"), this));
    lay->addWidget(SDateEdt);
    lay->addWidget(new QLabel(withLabels ? QStringLiteral("終止日") : QStringLiteral("~"), this));
    lay->addWidget(EDateEdt);
    ViewBtn = new QPushButton(QStringLiteral("查詢"), this);
    TodayBtn = new QPushButton(QStringLiteral("今日"), this);
    YesterdayBtn = new QPushButton(QStringLiteral("昨日"), this);
    ThisWeekBtn = new QPushButton(QStringLiteral("本週"), this);
    LastWeekBtn = new QPushButton(QStringLiteral("上週"), this);
    ThisMonth = new QPushButton(QStringLiteral("本月"), this);
    const QList<std::pair<QPushButton *, QuickRange>> buttons = {
        {ViewBtn, QuickRange::None},           {TodayBtn, QuickRange::Today},
        {YesterdayBtn, QuickRange::Yesterday}, {ThisWeekBtn, QuickRange::ThisWeek},
        {LastWeekBtn, QuickRange::LastWeek},   {ThisMonth, QuickRange::ThisMonth}};
    for (const auto &[button, range] : buttons) {
        button->setAutoDefault(false);
        lay->addWidget(button);
        const QuickRange r = range;
        connect(button, &QPushButton::clicked, this, [this, r] { runQuery(r); });
    }
    lay->addStretch(1);
}

void DateRangeBar::setDates(QDate start, QDate end)
{
    SDateEdt->setDate(start);
    EDateEdt->setDate(end);
}

bool DateRangeBar::runQuery(QuickRange range)
{
    const RangeCheck r =
        checkDateRange(m_ctx->quoteConnected(), SDateEdt->text(), EDateEdt->text(), range, m_ctx->today());
    if (!r.ok()) {
        m_ctx->showBox(r.error);
        if (r.reset == RangeCheck::Reset::Start) {
            SDateEdt->setDate(m_ctx->serverDate());
            SDateEdt->focusField();
        } else if (r.reset == RangeCheck::Reset::End) {
            EDateEdt->setDate(m_ctx->serverDate());
            EDateEdt->focusField();
        }
        return false;
    }
    setDates(r.start, r.end);
    emit queryAccepted(r.start, r.end);
    return true;
}
