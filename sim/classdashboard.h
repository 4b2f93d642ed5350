#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class InstructorConsole;
class DashboardHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QWebSocket;
class QWebSocketServer;
class SimService;

// The instructor's page in the browser: who is logged in, balances, profits, positions, trades,
// a leaderboard and a price strip, updated over a WebSocket, and a form for the console's
// actions. Only a holder of the instructor password gets in: the password is checked against an
// Argon2id hash, the session lives in an HttpOnly SameSite=Strict cookie, every action carries
// the session's CSRF token, and wrong passwords lock the address out for a growing while.
class ClassDashboard : public QObject
{
    Q_OBJECT
public:
    ClassDashboard(SimService &service, InstructorConsole &console, QString passwordHash, QObject *parent = nullptr);
    ~ClassDashboard() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_port; }
    quint16 webSocketPort() const;

    // A line of the instructor's log (lesson steps, actions, reports).
    void addEvent(const QString &text);
    void setLessonTitle(const QString &title) { m_lessonTitle = title; }
    // Everything the page shows, as sent over the WebSocket.
    QJsonObject snapshot() const;
    // Pushes the snapshot to every page now (the timer does it every second).
    void broadcast();

    static constexpr const char *CookieName = "qsim_session";

private:
    struct Session
    {
        QByteArray csrf;
        qint64 expiresMs = 0;
    };
    struct Failures
    {
        int count = 0;
        qint64 lockedUntilMs = 0;
    };

    std::optional<QHttpServerResponse> route(const QHttpServerRequest &request);
    QHttpServerResponse page(const QHttpServerRequest &request);
    QHttpServerResponse logIn(const QHttpServerRequest &request);
    QHttpServerResponse logOut(const QHttpServerRequest &request);
    QHttpServerResponse action(const QHttpServerRequest &request);
    QHttpServerResponse state(const QHttpServerRequest &request);
    void acceptWebSocket();

    // The session of the request's cookie, or nullptr.
    Session *sessionOf(const QByteArray &cookieHeader);
    QByteArray sessionKey(const QByteArray &id) const;
    bool sameOrigin(const QHttpServerRequest &request) const;
    QString runAction(const QHash<QString, QString> &form);
    static QHttpServerResponse loginPage(const QString &message, int status);

    SimService &m_service;
    InstructorConsole &m_console;
    QByteArray m_passwordHash;
    std::unique_ptr<DashboardHttpServer> m_http;
    // Live updates on a port of their own: this Qt's HTTP server does not hand over upgrades.
    std::unique_ptr<QWebSocketServer> m_webSockets;
    quint16 m_port = 0;
    QHash<QByteArray, Session> m_sessions;   // by a keyed hash of the cookie value
    QHash<QString, Failures> m_failures;     // by remote address
    QList<QWebSocket *> m_sockets;
    QStringList m_events;
    QString m_lessonTitle;
    QHash<QString, QList<int>> m_priceHistory;
    QByteArray m_sessionHashKey;
    QElapsedTimer m_uptime;
    QTimer m_pushTimer;
};
