#include "lessonrunner.h"

#include "simservice.h"

LessonRunner::LessonRunner(SimService &service, LessonScript script, Console console, QObject *parent)
    : QObject(parent), m_service(service), m_script(std::move(script)), m_console(std::move(console))
{
    // Real-time polling of the market clock: fine-grained enough at any clock speed a class uses.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &LessonRunner::runDue);
}

void LessonRunner::start()
{
    const QDateTime now = m_service.clock().now();
    m_day = now.date();
    m_next = 0;
    // Steps of the last market minute still run: starting the service takes a moment.
    while (m_next < m_script.steps.size() && QDateTime(m_day, m_script.steps[m_next].at) < now.addSecs(-60)) {
        const LessonStep &s = m_script.steps[m_next];
        emit stepRan(s.line, describe(s), QStringLiteral("skipped: %1 had passed when the lesson began").arg(s.at.toString("HH:mm:ss")));
        ++m_next;
    }
    runDue();
    if (!finished())
        m_timer.start();
}

void LessonRunner::runDue()
{
    const QDateTime now = m_service.clock().now();
    while (m_next < m_script.steps.size() && QDateTime(m_day, m_script.steps[m_next].at) <= now) {
        const LessonStep step = m_script.steps[m_next++];
        emit stepRan(step.line, describe(step), runStep(step));
    }
    if (finished() && m_timer.isActive()) {
        m_timer.stop();
        emit lessonFinished();
    }
}

QString LessonRunner::runStep(const LessonStep &step)
{
    MarketModel &market = m_service.market();
    switch (step.kind) {
    case LessonStep::Kind::Command:
        return m_console ? m_console(step.command) : QStringLiteral("no console");
    case LessonStep::Kind::Move:
        return market.addMove(step.product, step.percent, step.seconds) ? QStringLiteral("moving")
                                                                        : QStringLiteral("unknown product: ") + step.product;
    case LessonStep::Kind::Volatility:
        return market.setVolatility(step.product, step.factor, step.seconds) ? QStringLiteral("volatility set")
                                                                             : QStringLiteral("unknown product: ") + step.product;
    case LessonStep::Kind::Gap:
        return market.addGap(step.product, step.percent) ? QStringLiteral("gap at the next trade")
                                                         : QStringLiteral("unknown product: ") + step.product;
    }
    return {};
}

QString LessonRunner::describe(const LessonStep &step)
{
    const QString at = step.at.toString("HH:mm:ss");
    switch (step.kind) {
    case LessonStep::Kind::Command:
        return at + ' ' + step.command;
    case LessonStep::Kind::Move:
        return QStringLiteral("%1 move %2 %3% over %4s").arg(at, step.product).arg(step.percent, 0, 'f', 2).arg(step.seconds);
    case LessonStep::Kind::Volatility:
        return QStringLiteral("%1 volatility %2 x%3 for %4s").arg(at, step.product).arg(step.factor).arg(step.seconds);
    case LessonStep::Kind::Gap:
        return QStringLiteral("%1 gap %2 %3%").arg(at, step.product).arg(step.percent, 0, 'f', 2);
    }
    return at;
}
