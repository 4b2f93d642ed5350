#include "messagedialog.h"

#include "messagebox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace {

std::function<void(const QString &)> &dialogHandler()
{
    static std::function<void(const QString &)> h;
    return h;
}

} // namespace

MessageDialog::MessageDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MessageDialog"));
    setWindowTitle(QStringLiteral("訊息"));
    setFixedSize(ClientWidth, ClientHeight);

    m_messageText = new QTextEdit(this);
    m_messageText->setObjectName(QStringLiteral("messageText"));
    m_messageText->setReadOnly(true);
    // Server texts are shown as they are, never interpreted as markup.
    m_messageText->setAcceptRichText(false);
    m_messageText->setFocusPolicy(Qt::ClickFocus);
    m_messageText->setGeometry(8, 8, ClientWidth - 16, 104);
    QFont f = m_messageText->font();
    f.setFamilies({QStringLiteral("新細明體"), QStringLiteral("PMingLiU"),
                   QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK TC")});
    f.setPixelSize(15);
    m_messageText->setFont(f);
    m_messageText->setStyleSheet(QStringLiteral(
        "QTextEdit#messageText { background-color: black; color: white; border: 1px solid #555555; }"));

    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry((ClientWidth - 85) / 2, 120, 85, 26);
    m_closeButton->setDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

void MessageDialog::setMessage(const QString &text)
{
    m_messageText->setPlainText(text);
}

QString MessageDialog::message() const
{
    return m_messageText->toPlainText();
}

void MessageDialog::keyPressEvent(QKeyEvent *e)
{
    // Esc must not close the window; only the button (or the close box) does.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void MessageDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect around;
    if (owner && owner->isVisible())
        around = owner->frameGeometry();
    else if (const QScreen *s = screen())
        around = s->availableGeometry();
    if (around.isValid())
        move(around.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    m_closeButton->setFocus(Qt::OtherFocusReason);
}

void setMessageDialogHandler(std::function<void(const QString &)> handler)
{
    dialogHandler() = std::move(handler);
}

void showMessageDialog(const QString &text, QWidget *parent)
{
    runBeforeMessageBoxHook();
    if (dialogHandler()) {
        dialogHandler()(text);
        return;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    MessageDialog dlg(parent ? parent : QApplication::activeWindow());
    dlg.setMessage(text);
    dlg.exec();
}
