#pragma once

// The wait for the reply of one history query. A reply that comes after the time-out is late:
// accept() says so once, and the view drops it. Replies that no query of this view asked for
// (the other settlement view's, say) are accepted.

#include <QObject>

class QTimer;

inline constexpr int DefaultQueryTimeoutMs = 15000;

class QueryTimeout : public QObject
{
    Q_OBJECT
public:
    explicit QueryTimeout(int intervalMs = DefaultQueryTimeoutMs, QObject *parent = nullptr);

    void setInterval(int ms);
    int interval() const;

    // A request went out: the wait starts (again).
    void start();
    // The view is done with the request (closed, reset): no time-out, no late reply.
    void cancel();
    // A reply arrived: true when the view should show it, false for a late one.
    bool accept();
    // Whether a reply arriving now would be late (does not change the state).
    bool isLate() const { return m_state == State::TimedOut; }
    bool isWaiting() const { return m_state == State::Waiting; }

signals:
    void timedOut();

private:
    enum class State { Idle, Waiting, TimedOut };
    QTimer *m_timer;
    State m_state = State::Idle;
};
