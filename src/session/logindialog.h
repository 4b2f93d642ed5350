#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Keys typed into the account and password fields: backspace, "#", ".", digits and letters.
bool isLoginKeyAccepted(QChar c);

struct LoginAttempt {
    QString account;   // trimmed, upper case
    QString password;  // trimmed
    QString host;
    int port = 0;
    bool customServer = false;
};

// The modal login dialog with the remembered credentials of Sys.dat section "User".
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // sysDatPath: the settings file; hostForAccount: the login host when no custom server is
    // given; startLogin: keeps the credentials and starts the trading connect, false when the
    // connect could not be started.
    LoginDialog(const QString &sysDatPath, std::function<QString(const QString &)> hostForAccount, int defaultPort,
              std::function<bool(const LoginAttempt &)> startLogin, QWidget *parent = nullptr);

    void loadLoginSettings();
    void saveLoginSettings();
    void enableLoginButtons(bool enabled);
    void showLoginMessage(const QString &text);

    // Closes the dialog after a successful login.
    void closeAfterLogin();

    int frmKind() const { return m_frmKind; }
    QString rememberedAccount() const { return m_rememberedAcc; }
    QString rememberedCustomServer() const { return m_rememberedCustSrv; }

    QLineEdit *AccEdt = nullptr;
    QLineEdit *PwdEdt = nullptr;
    QCheckBox *RemeberAcc = nullptr;
    QCheckBox *RemeberPWD = nullptr;
    QLineEdit *CustSrvIP = nullptr;
    QLabel *Service1 = nullptr;
    QLabel *MsgPanel = nullptr;
    QPushButton *LoginBtn = nullptr;
    QPushButton *ClearBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

signals:
    // The main window's caption while a custom server is used.
    void captionRequested(const QString &caption);
    // Close button or Esc: the program ends.
    void quitRequested();

public slots:
    void loginBtnClick();
    void clearBtnClick();
    void closeBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void showCustomServer(bool shown);
    void placeFocus();
    static void upperCaseEdit(QLineEdit *edit);

    QString m_sysDatPath;
    std::function<QString(const QString &)> m_hostForAccount;
    int m_defaultPort;
    std::function<bool(const LoginAttempt &)> m_startLogin;
    QString m_rememberedAcc;
    QString m_rememberedPwd;
    QString m_rememberedCustSrv;
    int m_frmKind = 0;
    bool m_closing = false;
};
