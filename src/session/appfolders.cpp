#include "appfolders.h"

#include "ui/datafolder.h"

#include <QDir>

QString AppDataFolder()
{
    return ApplicationDataFolder();
}

QString AppLogFolder()
{
    return QDir(AppDataFolder()).filePath(QStringLiteral("Log"));
}

QString SysDatPath()
{
    return QDir(AppDataFolder()).filePath(QStringLiteral("Sys.dat"));
}
