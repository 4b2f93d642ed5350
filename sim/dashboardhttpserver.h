#pragma once

#include <QAbstractHttpServer>
#include <QHttpServerResponse>

#include <functional>
#include <optional>

// The dashboard's HTTP server: every request goes to one handler, which answers or gives 404.
class DashboardHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<std::optional<QHttpServerResponse>(const QHttpServerRequest &)>;
    explicit DashboardHttpServer(Handler handler, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Handler m_handler;
};
