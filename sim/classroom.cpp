#include "classroom.h"

#include "classdashboard.h"
#include "instructorconsole.h"
#include "lessonrunner.h"
#include "reportledger.h"
#include "simconfig.h"
#include "simservice.h"

#include <QDir>

namespace {

QStringList productIds()
{
    QStringList ids;
    for (const ProductSpec &p : Catalogue::standard().products)
        ids << p.id;
    return ids;
}

} // namespace

Classroom::Classroom(ClassroomOptions options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

Classroom::~Classroom() = default;

void Classroom::say(const QString &text)
{
    emit messageAdded(text);
    if (m_dashboard)
        m_dashboard->addEvent(text);
}

bool Classroom::prepare(SimConfig *config, QString *error)
{
    const QStringList products = productIds();
    if (!m_options.lessonFile.isEmpty()) {
        QList<LessonError> errors;
        if (!LessonScript::parseFile(m_options.lessonFile, products, &m_lesson, &errors)) {
            QStringList lines;
            for (const LessonError &e : errors)
                lines << m_options.lessonFile + ": " + e.toString();
            if (error)
                *error = lines.join('\n');
            return false;
        }
        m_hasLesson = true;
        if (m_lesson.start.isValid() && !m_options.clockStartGiven) {
            QDate d = QDate::currentDate();
            while (d.dayOfWeek() > 5)
                d = d.addDays(-1);
            config->clockStart = QDateTime(d, m_lesson.start).toString("yyyy-MM-dd HH:mm:ss");
        }
        if (m_lesson.speed > 0 && !m_options.clockSpeedGiven)
            config->clockSpeed = m_lesson.speed;
    }
    if (!m_options.replayFile.isEmpty()) {
        m_tape = std::make_unique<ReplayTape>();
        QList<ReplayRowError> errors;
        const bool ok = m_tape->readFile(m_options.replayFile, products, &errors);
        for (const ReplayRowError &e : errors)
            emit messageAdded(m_options.replayFile + ": " + e.toString());
        if (!ok) {
            if (error)
                *error = QStringLiteral("nothing to replay in %1").arg(m_options.replayFile);
            return false;
        }
    }
    return true;
}

bool Classroom::attach(SimService &service, InstructorConsole &console, QString *error)
{
    m_service = &service;
    m_console = &console;
    console.setExtension(
        [this](const QString &cmd, const QString &) -> std::optional<QString> {
            if (cmd != QLatin1String("report"))
                return std::nullopt;
            QString written;
            return writeReport(false, &written) ? QStringLiteral("report written: ") + written : written;
        },
        QStringLiteral("  report                       write today's report (reports/ in the data folder)"));
    connect(&service, &SimService::settlementFinished, this, [this] {
        QString written;
        writeReport(true, &written);
        say(QStringLiteral("settlement report: ") + written);
    });

    if (m_options.dashboard) {
        m_dashboard = std::make_unique<ClassDashboard>(service, console, m_options.dashboardPasswordHash);
        if (!m_dashboard->listen(m_options.dashboardAddress, m_options.dashboardPort, error)) {
            m_dashboard.reset();
            return false;
        }
        emit messageAdded(QStringLiteral("dashboard on http://%1:%2/")
                              .arg(m_options.dashboardAddress.toString())
                              .arg(m_dashboard->port()));
    }
    if (m_tape) {
        m_tape->setDay(service.clock().now().date());
        service.market().setTickDriver(m_tape.get());
        emit messageAdded(QStringLiteral("replaying %1").arg(m_tape->products().join(' ')));
    }
    if (m_hasLesson) {
        m_runner = std::make_unique<LessonRunner>(service, m_lesson, [this](const QString &line) {
            return m_console->execute(line);
        });
        connect(m_runner.get(), &LessonRunner::stepRan, this, [this](int line, const QString &what, const QString &result) {
            say(QStringLiteral("lesson line %1: %2 -> %3").arg(line).arg(what, result));
        });
        connect(m_runner.get(), &LessonRunner::lessonFinished, this, [this] { say(QStringLiteral("lesson finished")); });
        const QString title = m_lesson.title.isEmpty() ? m_options.lessonFile : m_lesson.title;
        say(QStringLiteral("lesson: ") + title);
        if (m_dashboard)
            m_dashboard->setLessonTitle(title);
        m_runner->start();
    }
    return true;
}

bool Classroom::writeReport(bool settledDay, QString *written)
{
    if (!m_service) {
        if (written)
            *written = QStringLiteral("the service is not running");
        return false;
    }
    const ReportLedger ledger(m_service->storage());
    const QList<StudentFigures> rows = DayReport::rank(settledDay ? ledger.lastSettledDay() : ledger.openDay());
    const QString dir = m_service->config().dataDir.isEmpty() ? SimConfig::defaultDataDir() : m_service->config().dataDir;
    const QDate date = m_service->clock().now().date();
    QString error;
    if (!DayReport::write(dir, date, rows, &error)) {
        if (written)
            *written = error;
        return false;
    }
    if (written)
        *written = QDir(dir).filePath(QStringLiteral("reports/%1.csv").arg(date.toString(Qt::ISODate)));
    return true;
}
