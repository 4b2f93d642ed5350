#include "info/querytimeout.h"

#include <QTimer>

QueryTimeout::QueryTimeout(int intervalMs, QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_state != State::Waiting)
            return;
        m_state = State::TimedOut;
        emit timedOut();
    });
}

void QueryTimeout::setInterval(int ms)
{
    m_timer->setInterval(ms > 0 ? ms : DefaultQueryTimeoutMs);
}

int QueryTimeout::interval() const
{
    return m_timer->interval();
}

void QueryTimeout::start()
{
    m_state = State::Waiting;
    m_timer->start();
}

void QueryTimeout::cancel()
{
    m_timer->stop();
    m_state = State::Idle;
}

bool QueryTimeout::accept()
{
    m_timer->stop();
    const bool late = m_state == State::TimedOut;
    m_state = State::Idle;
    return !late;
}
