#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

#include <memory>

// Headless Chromium driven over its DevTools protocol: load a page, run a script in it, take a
// screenshot. start() says why when the browser cannot run here.
class HeadlessBrowser
{
public:
    HeadlessBrowser();
    ~HeadlessBrowser();

    bool start(QString *whyNot);
    bool navigate(const QString &url);
    // The script's value (returned by value); an invalid QJsonValue on failure.
    QJsonValue evaluate(const QString &script);
    // Waits until the script gives true.
    bool waitUntil(const QString &script, int timeoutMs);
    QByteArray screenshotPng();

private:
    QJsonObject call(const QString &method, const QJsonObject &params, int timeoutMs = 10000);

    QProcess m_process;
    QTemporaryDir m_profile;
    QWebSocket m_socket;
    int m_nextId = 1;
    QList<QJsonObject> m_replies;
};
