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

    m_lMsg = new QTextEdit(this);
    m_lMsg->setObjectName(QStringLiteral("lMsg"));
    m_lMsg->setReadOnly(true);
    // Server texts are shown as they are, never interpreted as markup.
    m_lMsg->setAcceptRichText(false);
    m_lMsg->setFocusPolicy(Qt::ClickFocus);
    m_lMsg->setGeometry(8, 8, ClientWidth - 16, 104);
    QFont f = m_lMsg->font();
    f.setFamilies({QStringLiteral("新細明體"), QStringLiteral("PMingLiU"),
                   QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK TC")});
    f.setPixelSize(15);
    m_lMsg->setFont(f);
    m_lMsg->setStyleSheet(QStringLiteral(
        "QTextEdit#lMsg { background-color: black; color: white; border: 1px solid #555555; }"));

    m_closeBtn = new QPushButton(QStringLiteral("關閉"), this);
    m_closeBtn->setObjectName(QStringLiteral("CloseBtn"));
    m_closeBtn->setGeometry((ClientWidth - 85) / 2, 120, 85, 26);
    m_closeBtn->setDefault(true);
    connect(m_closeBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void MessageDialog::setMessage(const QString &text)
{
    m_lMsg->setPlainText(text);
}

QString MessageDialog::message() const
{
    return m_lMsg->toPlainText();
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
    m_closeBtn->setFocus(Qt::OtherFocusReason);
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
