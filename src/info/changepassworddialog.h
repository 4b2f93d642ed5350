#pragma once

// "變更密碼": old, new and confirmation password, checked here and sent with message 1011.
// Password texts stay in the masked fields and the request; they are never shown or logged.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct InfoNewsContext;

class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangePasswordDialog(const InfoNewsContext *ctx, QWidget *parent = nullptr);

    void changePassword();
    // "CHGPWD_ERR": the button comes back and the status line shows the text.
    void showChangeFailed(const QString &text);
    QString statusText() const;

signals:
    // Message 1011 went out asking for this new password (kept by the host until the answer).
    void changeRequested(const QString &newPassword);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_oldPasswordEdit = nullptr;
    QLineEdit *m_newPasswordEdit = nullptr;
    QLineEdit *m_confirmPasswordEdit = nullptr;
    QPushButton *m_changeButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLineEdit *makeField();
    const InfoNewsContext *m_ctx;
};
