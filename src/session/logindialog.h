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
    // After a password change: the remembered password becomes the new one when remembering is
    // on and is cleared otherwise. An unreadable file is left alone. True when written.
    static bool rememberChangedPassword(const QString &sysDatPath, const QString &newPassword);
    void enableLoginButtons(bool enabled);
    void showLoginMessage(const QString &text);

    // Closes the dialog after a successful login.
    void closeAfterLogin();

    // Sys.dat "FrmKind": 1 opens the compact window after login in place of the main window.
    int windowKind() const { return m_windowKind; }
    QString rememberedAccount() const { return m_rememberedAccount; }
    QString rememberedCustomServer() const { return m_rememberedCustomServer; }

    // The custom server field ("主機,Port"); setting it does not show a hidden field.
    void setCustomServer(const QString &text);
    QString customServer() const;
    bool isCustomServerShown() const;
    // The message line under the fields.
    QString message() const;

    // Reconnect countdown after a lost server: the text goes to the message line and "取消"
    // shows; any key or "取消" stops it (reconnectCancelled). Empty text ends it.
    void setReconnectCountdown(const QString &text);
    bool isCountingDown() const { return m_countingDown; }

signals:
    // The main window's caption while a custom server is used.
    void captionRequested(const QString &caption);
    // Close button or Esc: the program ends.
    void quitRequested();
    // The user stopped the reconnect countdown.
    void reconnectCancelled();
    // The proxy settings were saved from the dialog's "代理伺服器…" button.
    void proxySettingsSaved();

public slots:
    void logIn();
    void clearFields();
    void requestQuit();
    // "代理伺服器…": the proxy settings before login.
    void openProxySettings();
    void cancelReconnect();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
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
    QString m_rememberedAccount;
    QString m_rememberedPassword;
    QString m_rememberedCustomServer;
    int m_windowKind = 0;
    bool m_countingDown = false;

    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_rememberAccountBox = nullptr;
    QCheckBox *m_rememberPasswordBox = nullptr;
    QLineEdit *m_customServerEdit = nullptr;
    QLabel *m_serviceLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_proxyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    bool m_closing = false;
};
