#pragma once

#include "lessonscript.h"
#include "replaytape.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class ClassDashboard;
class InstructorConsole;
class LessonRunner;
class SimService;
struct SimConfig;

// What the instructor asked for on the command line beyond the servers themselves.
struct ClassroomOptions
{
    QString lessonFile;
    QString replayFile;
    bool clockStartGiven = false;
    bool clockSpeedGiven = false;
    bool dashboard = false;
    QHostAddress dashboardAddress = QHostAddress::LocalHost;
    quint16 dashboardPort = 8080;
    QString dashboardPasswordHash; // Argon2id string; the password itself is never kept
};

// The classroom around the servers: a lesson played on the market clock, recorded ticks in
// place of the walk, the end-of-day report, and the instructor's dashboard in the browser.
class Classroom : public QObject
{
    Q_OBJECT
public:
    explicit Classroom(ClassroomOptions options, QObject *parent = nullptr);
    ~Classroom() override;

    // Reads the lesson (all or nothing) and the replay (bad rows reported, skipped) before the
    // service starts; a lesson's start time and speed apply unless given on the command line.
    bool prepare(SimConfig *config, QString *error);
    // After the service started: plays, replays, writes reports and serves the dashboard.
    bool attach(SimService &service, InstructorConsole &console, QString *error);

    // Writes reports/YYYY-MM-DD.csv and .html; the open day, or the day just settled.
    bool writeReport(bool settledDay, QString *written);
    ClassDashboard *dashboard() const { return m_dashboard.get(); }
    LessonRunner *lesson() const { return m_runner.get(); }

signals:
    // For the instructor's terminal: replay rows skipped, lesson steps run, reports written.
    void messageAdded(const QString &text);

private:
    void say(const QString &text);

    ClassroomOptions m_options;
    SimService *m_service = nullptr;
    InstructorConsole *m_console = nullptr;
    bool m_hasLesson = false;
    LessonScript m_lesson;
    std::unique_ptr<ReplayTape> m_tape;
    std::unique_ptr<LessonRunner> m_runner;
    std::unique_ptr<ClassDashboard> m_dashboard;
};
