#pragma once

// Where the separate windows (technical analysis, minute chart, compact window) last were, kept
// across runs in a small INI file of its own in the application-data folder, one section per
// window. A missing or unreadable file, or a stored rectangle that no longer lies on a screen
// (a monitor was unplugged, the resolution changed), gives nothing, and the window opens centred
// on the main window.

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

class WindowGeometryStore
{
public:
    static constexpr const char *FileName = "WinPos.dat";

    // path: the file; empty means the one in the application-data folder.
    explicit WindowGeometryStore(QString path = {});
    QString path() const { return m_path; }

    // The stored client rectangle of a window, if there is a sane one.
    std::optional<QRect> load(const QString &key) const;
    // False when the file could not be written; the window is then simply not remembered.
    bool save(const QString &key, const QRect &geometry) const;

    // Stored is used only when it lies wholly inside one of the screens' available areas and is
    // at least minimum in size.
    static bool fitsScreens(const QRect &stored, const QList<QRect> &screens, QSize minimum = {});
    static QList<QRect> availableScreens();

    // Puts window where it was last time when that still fits a screen; otherwise centres it
    // on owner (nothing when there is no owner). Returns whether the stored geometry was used.
    bool restore(QWidget *window, const QString &key, const QWidget *owner) const;

private:
    QString m_path;
};
