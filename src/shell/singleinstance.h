#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps one running instance per user. The first start listens on a local socket; a later
// start connects to it, asks it to bring its window to the front, and is told to end.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // true: this is the only instance and now listens. false: another instance runs and was
    // asked to show itself (or could not be told), so this one should end.
    bool start();

signals:
    void activationRequested();

private:
    bool askRunningInstanceToShow();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
