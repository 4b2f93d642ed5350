#include "info/changepassworddialog.h"

#include "info/accountrules.h"
#include "info/infonewscontext.h"
#include "protocol/messages.h"
#include "ui/messagebox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

ChangePasswordDialog::ChangePasswordDialog(const InfoNewsContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ChangePasswordDialog"));
    setWindowTitle(QStringLiteral("變更密碼"));
    setModal(true);

    m_oldPasswordEdit = makeField();
    m_oldPasswordEdit->setObjectName(QStringLiteral("oldPasswordEdit"));
    m_newPasswordEdit = makeField();
    m_newPasswordEdit->setObjectName(QStringLiteral("newPasswordEdit"));
    m_confirmPasswordEdit = makeField();
    m_confirmPasswordEdit->setObjectName(QStringLiteral("confirmPasswordEdit"));

    m_changeButton = new QPushButton(QStringLiteral("更新密碼"), this);
    m_changeButton->setObjectName(QStringLiteral("changeButton"));
    m_changeButton->setAutoDefault(false);
    m_changeButton->setEnabled(false);
    connect(m_changeButton, &QPushButton::clicked, this, &ChangePasswordDialog::changePassword);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFixedHeight(24);
    m_statusLabel->setStyleSheet(QStringLiteral("QLabel { color: yellow; font-weight: bold; background: rgb(40,40,40); padding: 2px; }"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("舊密碼："), m_oldPasswordEdit);
    form->addRow(QStringLiteral("新密碼："), m_newPasswordEdit);
    form->addRow(QStringLiteral("確認密碼："), m_confirmPasswordEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_changeButton);
    buttons->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    lay->addWidget(m_statusLabel);
    resize(300, 190);
}

QLineEdit *ChangePasswordDialog::makeField()
{
    auto *e = new QLineEdit(this);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    e->setMaxLength(PasswordMaxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), e));
    // Letters are taken in upper case as they are typed.
    connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
        const QString upper = filterPasswordInput(text);
        if (upper == text)
            return;
        const int pos = e->cursorPosition();
        e->setText(upper);
        e->setCursorPosition(std::min(pos, int(upper.size())));
    });
    return e;
}

void ChangePasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_changeButton->setEnabled(m_ctx && m_ctx->isTradingConnected());
    m_oldPasswordEdit->setFocus();
}

QString ChangePasswordDialog::statusText() const
{
    return m_statusLabel->text();
}

void ChangePasswordDialog::showChangeFailed(const QString &text)
{
    m_changeButton->setEnabled(true);
    m_statusLabel->setText(text);
}

void ChangePasswordDialog::changePassword()
{
    m_statusLabel->clear();
    if (!m_ctx || !m_ctx->isTradingConnected()) {
        showMessageBox(QStringLiteral("尚未登入!!"));
        return;
    }
    const QString current = m_ctx->password ? m_ctx->password() : QString();
    const PasswordCheck check = checkPasswordChange(m_oldPasswordEdit->text(), m_newPasswordEdit->text(), m_confirmPasswordEdit->text(), current);
    if (check != PasswordCheck::Ok) {
        showMessageBox(passwordCheckText(check));
        switch (check) {
        case PasswordCheck::OldEmpty:
            m_oldPasswordEdit->setFocus();
            break;
        case PasswordCheck::NewEmpty:
            m_newPasswordEdit->setFocus();
            break;
        case PasswordCheck::ConfirmEmpty:
            m_confirmPasswordEdit->setFocus();
            break;
        case PasswordCheck::OldWrong:
            m_oldPasswordEdit->clear();
            m_oldPasswordEdit->setFocus();
            break;
        case PasswordCheck::NewMismatch:
            m_newPasswordEdit->clear();
            m_confirmPasswordEdit->clear();
            m_newPasswordEdit->setFocus();
            break;
        case PasswordCheck::SameAsOld:
            m_oldPasswordEdit->clear();
            m_newPasswordEdit->clear();
            m_confirmPasswordEdit->clear();
            m_oldPasswordEdit->setFocus();
            break;
        case PasswordCheck::Ok:
            break;
        }
        return;
    }
    m_statusLabel->setText(QStringLiteral("更新中..請稍候!"));
    m_changeButton->setEnabled(false);
    bool sent = false;
    const QString newPassword = m_confirmPasswordEdit->text().trimmed();
    try {
        const QString account = m_ctx->account ? m_ctx->account() : QString();
        const QByteArray token = m_ctx->sessionToken ? m_ctx->sessionToken() : QByteArray();
        sent = m_ctx->sendTrading && m_ctx->sendTrading(buildChangePassword(account, token, current, newPassword));
    } catch (...) {
        sent = false;
    }
    if (sent)
        emit changeRequested(newPassword);
    if (!sent) {
        m_statusLabel->clear();
        m_changeButton->setEnabled(true);
        showMessageBox(QStringLiteral("變更失敗!"));
    }
}
