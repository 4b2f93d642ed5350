#include "headlessbrowser.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <unistd.h>

HeadlessBrowser::HeadlessBrowser()
{
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        if (o.contains("id"))
            m_replies << o;
    });
}

HeadlessBrowser::~HeadlessBrowser()
{
    m_socket.abort();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool HeadlessBrowser::start(QString *whyNot)
{
    QString exe;
    for (const char *name : {"chromium", "chromium-browser"}) {
        exe = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!exe.isEmpty())
            break;
    }
    if (exe.isEmpty()) {
        *whyNot = QStringLiteral("no chromium on PATH (scripts/setup.sh installs it)");
        return false;
    }
    QStringList args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update", "--disable-sync",
                        "--user-data-dir=" + m_profile.path(), "--remote-debugging-port=0",
                        "--window-size=1400,1000", "about:blank"};
    // Chromium's sandbox refuses to run as root; only then is it switched off.
    if (::geteuid() == 0)
        args.prepend("--no-sandbox");
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(exe, args);
    if (!m_process.waitForStarted(10000)) {
        *whyNot = QStringLiteral("chromium did not start: ") + m_process.errorString();
        return false;
    }
    // The browser writes its DevTools port into the profile once it listens.
    QFile portFile(m_profile.filePath("DevToolsActivePort"));
    QDeadlineTimer deadline(30000);
    while (!portFile.exists() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        QTest::qWait(100);
    if (!portFile.open(QIODevice::ReadOnly)) {
        *whyNot = QStringLiteral("chromium did not open its DevTools port: ") + QString::fromLocal8Bit(m_process.readAll().right(2000));
        return false;
    }
    const int port = portFile.readLine().trimmed().toInt();

    QNetworkAccessManager nam;
    QString pageUrl;
    while (pageUrl.isEmpty() && !deadline.hasExpired()) {
        QNetworkReply *r = nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        for (const QJsonValue &v : QJsonDocument::fromJson(r->readAll()).array())
            if (v["type"].toString() == "page")
                pageUrl = v["webSocketDebuggerUrl"].toString();
        r->deleteLater();
        if (pageUrl.isEmpty())
            QTest::qWait(200);
    }
    if (pageUrl.isEmpty()) {
        *whyNot = QStringLiteral("chromium shows no page to drive");
        return false;
    }
    m_socket.open(QUrl(pageUrl));
    QDeadlineTimer open(10000);
    while (m_socket.state() != QAbstractSocket::ConnectedState && !open.hasExpired())
        QTest::qWait(50);
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        *whyNot = QStringLiteral("cannot reach chromium's DevTools socket");
        return false;
    }
    call("Page.enable", {});
    call("Runtime.enable", {});
    return true;
}

QJsonObject HeadlessBrowser::call(const QString &method, const QJsonObject &params, int timeoutMs)
{
    const int id = m_nextId++;
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}}).toJson(QJsonDocument::Compact)));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (int k = 0; k < m_replies.size(); ++k)
            if (m_replies[k]["id"].toInt() == id)
                return m_replies.takeAt(k);
        QTest::qWait(20);
    }
    return {};
}

bool HeadlessBrowser::navigate(const QString &url)
{
    const QJsonObject r = call("Page.navigate", {{"url", url}});
    if (!r.contains("result") || r["result"].toObject().contains("errorText"))
        return false;
    return waitUntil("document.readyState === 'complete'", 10000);
}

QJsonValue HeadlessBrowser::evaluate(const QString &script)
{
    const QJsonObject r = call("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}});
    const QJsonObject result = r["result"].toObject();
    if (result.contains("exceptionDetails"))
        return QJsonValue(QJsonValue::Undefined);
    return result["result"].toObject()["value"];
}

bool HeadlessBrowser::waitUntil(const QString &script, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (evaluate(script).toBool())
            return true;
        QTest::qWait(100);
    }
    return false;
}

QByteArray HeadlessBrowser::screenshotPng()
{
    const QJsonObject r = call("Page.captureScreenshot", {{"format", "png"}});
    return QByteArray::fromBase64(r["result"].toObject()["data"].toString().toLatin1());
}
