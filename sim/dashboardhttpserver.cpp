#include "dashboardhttpserver.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

DashboardHttpServer::DashboardHttpServer(Handler handler, QObject *parent)
    : QAbstractHttpServer(parent), m_handler(std::move(handler))
{
}

bool DashboardHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    std::optional<QHttpServerResponse> response = m_handler(request);
    if (!response)
        response.emplace(QHttpServerResponse::StatusCode::NotFound);
    response->write(makeResponder(request, socket));
    return true;
}

void DashboardHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound).write(makeResponder(request, socket));
}
