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

    OldPwdEdt = makeField();
    OldPwdEdt->setObjectName(QStringLiteral("OldPwdEdt"));
    NewPwdEdt = makeField();
    NewPwdEdt->setObjectName(QStringLiteral("NewPwdEdt"));
    VerifyNewPwdEdt = makeField();
    VerifyNewPwdEdt->setObjectName(QStringLiteral("VerifyNewPwdEdt"));

    ChgPwdBtn = new QPushButton(QStringLiteral("更新密碼"), this);
    ChgPwdBtn->setObjectName(QStringLiteral("ChgPwdBtn"));
    ChgPwdBtn->setAutoDefault(false);
    ChgPwdBtn->setEnabled(false);
    connect(ChgPwdBtn, &QPushButton::clicked, this, &ChangePasswordDialog::chgPwdBtnClick);
    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    MsgPanel = new QLabel(this);
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    MsgPanel->setFixedHeight(24);
    MsgPanel->setStyleSheet(QStringLiteral("QLabel { color: yellow; font-weight: bold; background: rgb(40,40,40); padding: 2px; }"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("舊密碼："), OldPwdEdt);
    form->addRow(QStringLiteral("新密碼："), NewPwdEdt);
    form->addRow(QStringLiteral("確認密碼："), VerifyNewPwdEdt);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ChgPwdBtn);
    buttons->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    lay->addWidget(MsgPanel);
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
    ChgPwdBtn->setEnabled(m_ctx && m_ctx->isTradingConnected());
    OldPwdEdt->setFocus();
}

QString ChangePasswordDialog::statusText() const
{
    return MsgPanel->text();
}

void ChangePasswordDialog::showChangeFailed(const QString &text)
{
    ChgPwdBtn->setEnabled(true);
    MsgPanel->setText(text);
}

void ChangePasswordDialog::chgPwdBtnClick()
{
    MsgPanel->clear();
    if (!m_ctx || !m_ctx->isTradingConnected()) {
        showMessageBox(QStringLiteral("尚未登入!!"));
        return;
    }
    const QString current = m_ctx->password ? m_ctx->password() : QString();
    const PasswordCheck check = checkPasswordChange(OldPwdEdt->text(), NewPwdEdt->text(), VerifyNewPwdEdt->text(), current);
    if (check != PasswordCheck::Ok) {
        showMessageBox(passwordCheckText(check));
        switch (check) {
        case PasswordCheck::OldEmpty:
            OldPwdEdt->setFocus();
            break;
        case PasswordCheck::NewEmpty:
            NewPwdEdt->setFocus();
            break;
        case PasswordCheck::ConfirmEmpty:
            VerifyNewPwdEdt->setFocus();
            break;
        case PasswordCheck::OldWrong:
            OldPwdEdt->clear();
            OldPwdEdt->setFocus();
            break;
        case PasswordCheck::NewMismatch:
            NewPwdEdt->clear();
            VerifyNewPwdEdt->clear();
            NewPwdEdt->setFocus();
            break;
        case PasswordCheck::SameAsOld:
            OldPwdEdt->clear();
            NewPwdEdt->clear();
            VerifyNewPwdEdt->clear();
            OldPwdEdt->setFocus();
            break;
        case PasswordCheck::Ok:
            break;
        }
        return;
    }
    MsgPanel->setText(QStringLiteral("更新中..請稍候!"));
    ChgPwdBtn->setEnabled(false);
    bool sent = false;
    try {
        const QString account = m_ctx->account ? m_ctx->account() : QString();
        const QByteArray token = m_ctx->sessionToken ? m_ctx->sessionToken() : QByteArray();
        sent = m_ctx->sendTrading
            && m_ctx->sendTrading(buildChangePassword(account, token, current, VerifyNewPwdEdt->text().trimmed()));
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        MsgPanel->clear();
        ChgPwdBtn->setEnabled(true);
        showMessageBox(QStringLiteral("變更失敗!"));
    }
}
