#pragma once

// The date-range query bar of the settlement, top-up and operation-log queries: start and end
// date fields with a calendar, "查詢" and the quick ranges. A query that passes its checks is
// announced with queryAccepted; a refused one shows its message box.

#include "info/historyquery.h"

#include <QWidget>

class InfoContext;
class QLineEdit;
class QPushButton;
class QToolButton;

// A masked yyyy/MM/dd field with a calendar pop-up.
class MaskedDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit MaskedDateEdit(QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    void setDate(QDate date);
    QLineEdit *edit() const { return m_edit; }
    void focusField();

private:
    void popCalendar();

    QLineEdit *m_edit;
    QToolButton *m_calendar;
};

class DateRangeBar : public QWidget
{
    Q_OBJECT
public:
    explicit DateRangeBar(const InfoContext *ctx, bool withLabels, QWidget *parent = nullptr);

    void setDates(QDate start, QDate end);
    // Both fields to the market's today (the dates of "今日"), as when a window opens.
    void setMarketToday();
    // Runs the checks with the quick range (None for "查詢"); true when the query was accepted.
    bool runQuery(QuickRange range);

signals:
    void queryAccepted(QDate start, QDate end);

private:
    MaskedDateEdit *m_startDateEdit = nullptr;
    MaskedDateEdit *m_endDateEdit = nullptr;
    QPushButton *m_queryButton = nullptr;
    QPushButton *m_todayButton = nullptr;
    QPushButton *m_yesterdayButton = nullptr;
    QPushButton *m_thisWeekButton = nullptr;
    QPushButton *m_lastWeekButton = nullptr;
    QPushButton *m_thisMonthButton = nullptr;
    const InfoContext *m_ctx;
};
