#include "datafolder.h"

#include <QDir>
#include <QStandardPaths>

namespace {

bool usableFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    return dir.exists() || dir.mkpath(QStringLiteral("."));
}

} // namespace

QString applicationDataFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty()) {
        const QString own = QDir(docs).filePath(QStringLiteral("zk47"));
        if (usableFolder(own))
            return QDir::cleanPath(own);
        if (usableFolder(docs))
            return QDir::cleanPath(docs);
    }
    // No usable documents folder: the home folder keeps the files together.
    const QString home = QDir::homePath();
    const QString ownHome = QDir(home).filePath(QStringLiteral("zk47"));
    if (usableFolder(ownHome))
        return QDir::cleanPath(ownHome);
    return QDir::cleanPath(home);
}
