#include "messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

std::function<void(const QString &)> &boxHandler()
{
    static std::function<void(const QString &)> h;
    return h;
}

std::function<void()> &beforeHook()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void setMessageBoxHandler(std::function<void(const QString &)> handler)
{
    boxHandler() = std::move(handler);
}

void setBeforeMessageBoxHook(std::function<void()> hook)
{
    beforeHook() = std::move(hook);
}

void runBeforeMessageBoxHook()
{
    if (beforeHook())
        beforeHook()();
}

void showMessageBox(const QString &text)
{
    runBeforeMessageBoxHook();
    if (boxHandler()) {
        boxHandler()(text);
        return;
    }
    // No widgets without a QApplication (console tools, guiless tests).
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Above windows that stay on top themselves (the message window, chart windows).
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("訊息"), text, QMessageBox::Ok,
                    QApplication::activeWindow(),
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    // Texts from the server are shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    // The desktop is Traditional Chinese even where Qt's own translations are missing.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("確定"));
    // exec() makes it application modal; QMessageBox::setWindowModality would drop the flags.
    box.exec();
}
