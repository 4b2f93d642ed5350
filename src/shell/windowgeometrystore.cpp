#include "shell/windowgeometrystore.h"

#include "session/appfolders.h"
#include "session/inifile.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace {
const QString LeftKey = QStringLiteral("Left");
const QString TopKey = QStringLiteral("Top");
const QString WidthKey = QStringLiteral("Width");
const QString HeightKey = QStringLiteral("Height");
// Beyond these a value is not a window on any real desktop.
constexpr int MaxCoordinate = 100000;
constexpr int MaxExtent = 20000;
} // namespace

WindowGeometryStore::WindowGeometryStore(QString path) : m_path(std::move(path))
{
    if (m_path.isEmpty())
        m_path = QDir(appDataFolder()).filePath(QString::fromLatin1(FileName));
}

std::optional<QRect> WindowGeometryStore::load(const QString &key) const
{
    IniFile ini(m_path);
    if (!ini.load())
        return std::nullopt;
    for (const QString &k : {LeftKey, TopKey, WidthKey, HeightKey})
        if (!ini.contains(key, k))
            return std::nullopt;
    // A value that is not a number reads as the out-of-range default and is refused below.
    const int left = ini.intValue(key, LeftKey, MaxCoordinate + 1);
    const int top = ini.intValue(key, TopKey, MaxCoordinate + 1);
    const int width = ini.intValue(key, WidthKey, 0);
    const int height = ini.intValue(key, HeightKey, 0);
    if (std::abs(left) > MaxCoordinate || std::abs(top) > MaxCoordinate || width <= 0 || height <= 0
        || width > MaxExtent || height > MaxExtent)
        return std::nullopt;
    return QRect(left, top, width, height);
}

bool WindowGeometryStore::save(const QString &key, const QRect &geometry) const
{
    if (!geometry.isValid())
        return false;
    IniFile ini(m_path);
    ini.load(); // a corrupt file is replaced (a copy of it is kept by IniFile)
    ini.setInt(key, LeftKey, geometry.left());
    ini.setInt(key, TopKey, geometry.top());
    ini.setInt(key, WidthKey, geometry.width());
    ini.setInt(key, HeightKey, geometry.height());
    return ini.save();
}

bool WindowGeometryStore::fitsScreens(const QRect &stored, const QList<QRect> &screens, QSize minimum)
{
    if (!stored.isValid() || stored.width() < minimum.width() || stored.height() < minimum.height())
        return false;
    for (const QRect &s : screens)
        if (s.contains(stored))
            return true;
    return false;
}

QList<QRect> WindowGeometryStore::availableScreens()
{
    QList<QRect> out;
    for (const QScreen *s : QGuiApplication::screens())
        out << s->availableGeometry();
    return out;
}

bool WindowGeometryStore::restore(QWidget *window, const QString &key, const QWidget *owner) const
{
    if (!window)
        return false;
    const std::optional<QRect> stored = load(key);
    if (stored && fitsScreens(*stored, availableScreens(), window->minimumSize())) {
        window->setGeometry(*stored);
        return true;
    }
    const QRect around = owner ? owner->window()->frameGeometry() : QRect();
    if (around.isValid())
        window->move(around.center() - QPoint(window->width() / 2, window->height() / 2));
    return false;
}
