#pragma once

#include "lessonscript.h"

#include <QDate>
#include <QObject>
#include <QTimer>

#include <functional>

class SimService;

// Plays a parsed lesson on the market clock: each step runs once the clock reaches its time on
// the day the lesson began. Commands go through the instructor's console, so a lesson does
// exactly what typing the line would do.
class LessonRunner : public QObject
{
    Q_OBJECT
public:
    using Console = std::function<QString(const QString &line)>;

    LessonRunner(SimService &service, LessonScript script, Console console, QObject *parent = nullptr);

    // Steps already past the clock are skipped (and reported); the rest wait for their time.
    void start();
    // Runs every step that is due now (the timer calls it; tests call it after moving the clock).
    void runDue();
    bool finished() const { return m_next >= m_script.steps.size(); }
    const LessonScript &script() const { return m_script; }

signals:
    // One per step, with what it did ("notice published", "skipped: ...").
    void stepRan(int line, const QString &what, const QString &result);
    void lessonFinished();

private:
    QString runStep(const LessonStep &step);
    static QString describe(const LessonStep &step);

    SimService &m_service;
    LessonScript m_script;
    Console m_console;
    QDate m_day;
    int m_next = 0;
    QTimer m_timer;
};
