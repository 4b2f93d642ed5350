#include "shell/skin.h"

#include "shell/preferences.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

// Outside any namespace, as the resource initialiser must be.
static void initSkinResources()
{
    Q_INIT_RESOURCE(skins);
}

namespace {

QString &currentName()
{
    static QString name;
    return name;
}

QString &skinFolder()
{
    static QString folder;
    return folder;
}

struct SkinColours
{
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText,
        toolTipBase, toolTipText, placeholder, link, disabledText;
};

SkinColours coloursFor(const QString &name)
{
    if (name == QLatin1String("frmStyle10"))
        return {QColor(0x1c, 0x1c, 0x1c), QColor(0xe8, 0xe8, 0xe8), QColor(0x10, 0x10, 0x10), QColor(0x1a, 0x1a, 0x1a),
                QColor(0xe8, 0xe8, 0xe8), QColor(0x36, 0x36, 0x36), QColor(0xf2, 0xf2, 0xf2), QColor(0x8a, 0x74, 0x38),
                QColor(0xff, 0xff, 0xff), QColor(0x30, 0x30, 0x30), QColor(0xff, 0xff, 0xff), QColor(0x90, 0x90, 0x90),
                QColor(0xff, 0xd8, 0x70), QColor(0x7a, 0x7a, 0x7a)};
    if (name == QLatin1String("frmStyle2"))
        return {QColor(0xe4, 0xed, 0xf6), QColor(0x0d, 0x22, 0x38), QColor(0xff, 0xff, 0xff), QColor(0xee, 0xf4, 0xfb),
                QColor(0x0d, 0x22, 0x38), QColor(0xd6, 0xe5, 0xf3), QColor(0x0d, 0x22, 0x38), QColor(0x48, 0x81, 0xae),
                QColor(0xff, 0xff, 0xff), QColor(0xf7, 0xfb, 0xff), QColor(0x0d, 0x22, 0x38), QColor(0x70, 0x80, 0x90),
                QColor(0x1a, 0x4f, 0x8a), QColor(0x8a, 0x97, 0xa5)};
    if (name == QLatin1String("frmStyle3"))
        return {QColor(0xef, 0xe9, 0xf6), QColor(0x2a, 0x1a, 0x40), QColor(0xff, 0xff, 0xff), QColor(0xf5, 0xf1, 0xfa),
                QColor(0x2a, 0x1a, 0x40), QColor(0xe2, 0xd7, 0xf0), QColor(0x2a, 0x1a, 0x40), QColor(0x7b, 0x5e, 0xa7),
                QColor(0xff, 0xff, 0xff), QColor(0xfb, 0xf8, 0xff), QColor(0x2a, 0x1a, 0x40), QColor(0x80, 0x74, 0x90),
                QColor(0x55, 0x3a, 0x80), QColor(0x97, 0x8c, 0xa5)};
    return {QColor(0x2a, 0x2e, 0x34), QColor(0xee, 0xf1, 0xf5), QColor(0x1e, 0x21, 0x26), QColor(0x26, 0x2a, 0x30),
            QColor(0xee, 0xf1, 0xf5), QColor(0x3f, 0x46, 0x50), QColor(0xee, 0xf1, 0xf5), QColor(0x4a, 0x6a, 0x8f),
            QColor(0xff, 0xff, 0xff), QColor(0x30, 0x35, 0x3c), QColor(0xff, 0xff, 0xff), QColor(0x8a, 0x92, 0x9c),
            QColor(0x8f, 0xb8, 0xe8), QColor(0x7d, 0x85, 0x90)};
}

} // namespace

void Skin::setSkinFolder(const QString &folder)
{
    skinFolder() = folder;
}

QPalette Skin::paletteFor(const QString &skinName)
{
    const SkinColours c = coloursFor(skinName);
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.windowText);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.buttonText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::ToolTipBase, c.toolTipBase);
    p.setColor(QPalette::ToolTipText, c.toolTipText);
    p.setColor(QPalette::PlaceholderText, c.placeholder);
    p.setColor(QPalette::Link, c.link);
    const bool dark = c.window.lightness() < 128;
    p.setColor(QPalette::Light, c.button.lighter(dark ? 160 : 120));
    p.setColor(QPalette::Midlight, c.button.lighter(dark ? 130 : 110));
    p.setColor(QPalette::Mid, c.button.darker(dark ? 120 : 130));
    p.setColor(QPalette::Dark, c.button.darker(dark ? 160 : 160));
    p.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    return p;
}

QString Skin::styleSheetFor(const QString &skinName)
{
    initSkinResources();
    const QString file = skinName + QStringLiteral(".qss");
    QStringList candidates;
    if (!skinFolder().isEmpty())
        candidates << QDir(skinFolder()).filePath(file);
    candidates << QStringLiteral(":/skins/") + file;
    for (const QString &path : candidates) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString::fromUtf8(f.readAll());
    }
    return {};
}

void Skin::apply(int style)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    const QString name = skinNameForStyle(style);
    // One widget style under every skin, so that palette and sheet look the same on every desktop.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    QApplication::setPalette(paletteFor(name));
    app->setStyleSheet(styleSheetFor(name));
    currentName() = name;
}

QString Skin::current()
{
    return currentName();
}
