#include "appfolders.h"

#include "ui/datafolder.h"

#include <QDir>

QString appDataFolder()
{
    return applicationDataFolder();
}

QString appLogFolder()
{
    return QDir(appDataFolder()).filePath(QStringLiteral("Log"));
}

QString sysDatPath()
{
    return QDir(appDataFolder()).filePath(QStringLiteral("Sys.dat"));
}
