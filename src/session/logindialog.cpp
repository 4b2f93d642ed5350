#include "session/logindialog.h"

#include "protocol/packet.h"
#include "session/apptitle.h"
#include "session/asteriskpasswordstyle.h"
#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "session/loginserver.h"
#include "session/proxysettingsdialog.h"
#include "ui/messagebox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString UserSection = QStringLiteral("User");

} // namespace

bool isLoginKeyAccepted(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\b' || u == u'#' || u == u'.' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z')
           || (u >= u'a' && u <= u'z');
}

LoginDialog::LoginDialog(const QString &sysDatPath, std::function<QString(const QString &)> hostForAccount,
                     int defaultPort, std::function<bool(const LoginAttempt &)> startLogin, QWidget *parent)
    : QDialog(parent), m_sysDatPath(sysDatPath), m_hostForAccount(std::move(hostForAccount)),
      m_defaultPort(defaultPort), m_startLogin(std::move(startLogin))
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("登入"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    const auto *validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z#.]*")), this);

    m_accountEdit = new QLineEdit(this);
    m_accountEdit->setObjectName(QStringLiteral("accountEdit"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    useAsteriskPasswordStyle(m_passwordEdit);
    for (QLineEdit *e : {m_accountEdit, m_passwordEdit}) {
        e->setMaxLength(20);
        e->setValidator(validator);
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [e] { upperCaseEdit(e); });
    }

    m_rememberAccountBox = new QCheckBox(QStringLiteral("儲存帳號"), this);
    m_rememberAccountBox->setObjectName(QStringLiteral("rememberAccountBox"));
    m_rememberPasswordBox = new QCheckBox(QStringLiteral("儲存密碼"), this);
    m_rememberPasswordBox->setObjectName(QStringLiteral("rememberPasswordBox"));

    m_serviceLabel = new QLabel(QStringLiteral("Service1"), this);
    m_serviceLabel->setObjectName(QStringLiteral("serviceLabel"));
    m_serviceLabel->setStyleSheet(QStringLiteral("color: gray;"));
    m_customServerEdit = new QLineEdit(this);
    m_customServerEdit->setObjectName(QStringLiteral("customServerEdit"));
    m_customServerEdit->setPlaceholderText(QStringLiteral("主機,Port"));

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setMinimumHeight(22);

    m_loginButton = new QPushButton(QStringLiteral("登入"), this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    m_loginButton->setAutoDefault(true);
    m_clearButton = new QPushButton(QStringLiteral("清除"), this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_clearButton->setAutoDefault(false);
    m_closeButton = new QPushButton(QStringLiteral("離開"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    m_proxyButton = new QPushButton(QStringLiteral("代理伺服器…"), this);
    m_proxyButton->setObjectName(QStringLiteral("proxyButton"));
    m_proxyButton->setAutoDefault(false);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->hide();

    auto *title = new QLabel(appTitle(), this);
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 4);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("帳號"), this), 0, 0);
    grid->addWidget(m_accountEdit, 0, 1);
    grid->addWidget(m_rememberAccountBox, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("密碼"), this), 1, 0);
    grid->addWidget(m_passwordEdit, 1, 1);
    grid->addWidget(m_rememberPasswordBox, 1, 2);
    // The custom-server field takes the place of the "m_serviceLabel" label when shown.
    grid->addWidget(m_serviceLabel, 2, 1);
    grid->addWidget(m_customServerEdit, 2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_clearButton);
    buttons->addWidget(m_closeButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    auto *proxyRow = new QHBoxLayout;
    proxyRow->addStretch();
    proxyRow->addWidget(m_proxyButton);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(title);
    outer->addLayout(grid);
    outer->addWidget(m_messageLabel);
    outer->addLayout(buttons);
    outer->addLayout(proxyRow);

    connect(m_loginButton, &QPushButton::clicked, this, &LoginDialog::logIn);
    connect(m_clearButton, &QPushButton::clicked, this, &LoginDialog::clearFields);
    connect(m_closeButton, &QPushButton::clicked, this, &LoginDialog::requestQuit);
    connect(m_proxyButton, &QPushButton::clicked, this, &LoginDialog::openProxySettings);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginDialog::cancelReconnect);

    showCustomServer(false);
    setFixedSize(360, 240);

    loadLoginSettings();
    showCustomServer(!m_rememberedCustomServer.isEmpty());
}

void LoginDialog::upperCaseEdit(QLineEdit *edit)
{
    const QString upper = edit->text().toUpper();
    if (upper == edit->text())
        return;
    const int pos = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(pos);
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_accountEdit || watched == m_passwordEdit) && event->type() == QEvent::KeyPress) {
        if (m_countingDown)
            cancelReconnect();
        const auto *ke = static_cast<QKeyEvent *>(event);
        const QString text = ke->text();
        // Keys that type nothing (arrows, Delete, Enter, Esc, shortcuts) keep their usual meaning.
        if (text.size() == 1 && text.at(0).isPrint() && !isLoginKeyAccepted(text.at(0)))
            return true;
        if (text.size() == 1 && text.at(0).isLower() && isLoginKeyAccepted(text.at(0))
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            auto *edit = static_cast<QLineEdit *>(watched);
            edit->insert(text.toUpper());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::loadLoginSettings()
{
    m_rememberedAccount.clear();
    m_rememberedPassword.clear();
    m_rememberedCustomServer.clear();
    if (m_sysDatPath.isEmpty() || !QFile::exists(m_sysDatPath))
        return;
    IniFile ini(m_sysDatPath);
    if (!ini.load())
        return;
    m_rememberAccountBox->setChecked(ini.boolValue(UserSection, QStringLiteral("RemeberUser"), false));
    m_rememberPasswordBox->setChecked(ini.boolValue(UserSection, QStringLiteral("RemeberPassword"), false));
    if (m_rememberAccountBox->isChecked())
        m_rememberedAccount = decodeBase64Field(ini.value(UserSection, QStringLiteral("Acc")).toLatin1())
                              .trimmed().toUpper().left(20);
    if (m_rememberPasswordBox->isChecked())
        m_rememberedPassword = unprotectPassword(ini.value(UserSection, QStringLiteral("Pwd"))).trimmed().left(20);
    m_accountEdit->setText(m_rememberedAccount);
    m_passwordEdit->setText(m_rememberedPassword);
    m_rememberedCustomServer = ini.value(UserSection, QStringLiteral("CustSrvIP")).trimmed();
    m_customServerEdit->setText(m_rememberedCustomServer);
    m_windowKind = ini.intValue(UserSection, QStringLiteral("FrmKind"), 0);
}

void LoginDialog::saveLoginSettings()
{
    IniFile ini(m_sysDatPath);
    ini.load(); // keeps the other sections and keys
    const QString acc = m_accountEdit->text().trimmed();
    const QString pwd = m_passwordEdit->text().trimmed();
    ini.setBool(UserSection, QStringLiteral("RemeberUser"), m_rememberAccountBox->isChecked());
    ini.setBool(UserSection, QStringLiteral("RemeberPassword"), m_rememberPasswordBox->isChecked());
    ini.setValue(UserSection, QStringLiteral("Acc"),
                 m_rememberAccountBox->isChecked() ? QString::fromLatin1(encodeBase64Field(acc)) : QString());
    ini.setValue(UserSection, QStringLiteral("Pwd"), m_rememberPasswordBox->isChecked() ? protectPassword(pwd) : QString());
    m_rememberedCustomServer = m_customServerEdit->text().trimmed();
    ini.setValue(UserSection, QStringLiteral("CustSrvIP"), m_rememberedCustomServer);
    ini.save();
}

bool LoginDialog::rememberChangedPassword(const QString &sysDatPath, const QString &newPassword)
{
    if (sysDatPath.isEmpty() || !QFile::exists(sysDatPath))
        return false;
    IniFile ini(sysDatPath);
    if (!ini.load() || ini.isCorrupt())
        return false;
    const QString pwd = newPassword.trimmed();
    const bool remember = ini.boolValue(UserSection, QStringLiteral("RemeberPassword"), false);
    ini.setValue(UserSection, QStringLiteral("Pwd"), remember && !pwd.isEmpty() ? protectPassword(pwd) : QString());
    return ini.save();
}

void LoginDialog::enableLoginButtons(bool enabled)
{
    m_loginButton->setEnabled(enabled);
    m_clearButton->setEnabled(enabled);
}

void LoginDialog::showLoginMessage(const QString &text)
{
    m_messageLabel->setText(text);
    m_accountEdit->setFocus();
}

void LoginDialog::setCustomServer(const QString &text)
{
    m_customServerEdit->setText(text);
}

QString LoginDialog::customServer() const
{
    return m_customServerEdit->text();
}

bool LoginDialog::isCustomServerShown() const
{
    return !m_customServerEdit->isHidden();
}

QString LoginDialog::message() const
{
    return m_messageLabel->text();
}

void LoginDialog::setReconnectCountdown(const QString &text)
{
    m_countingDown = !text.isEmpty();
    m_cancelButton->setVisible(m_countingDown);
    if (m_countingDown)
        m_messageLabel->setText(text);
}

void LoginDialog::cancelReconnect()
{
    if (!m_countingDown)
        return;
    m_countingDown = false;
    m_cancelButton->hide();
    emit reconnectCancelled();
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    // Any key stops the countdown; Esc then keeps its meaning only once nothing counts down.
    if (m_countingDown) {
        cancelReconnect();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::openProxySettings()
{
    ProxySettingsDialog dlg(m_sysDatPath, this);
    connect(&dlg, &ProxySettingsDialog::saved, this, &LoginDialog::proxySettingsSaved);
    dlg.exec();
}

void LoginDialog::showCustomServer(bool shown)
{
    m_customServerEdit->setVisible(shown);
    m_serviceLabel->setVisible(!shown);
}

void LoginDialog::placeFocus()
{
    if (m_accountEdit->text().isEmpty())
        m_accountEdit->setFocus();
    else if (m_passwordEdit->text().isEmpty())
        m_passwordEdit->setFocus();
    else
        m_accountEdit->setFocus();
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placeFocus();
}

void LoginDialog::logIn()
{
    cancelReconnect();
    try {
        const QString acc = m_accountEdit->text().trimmed().toUpper();
        if (acc == QLatin1String("#307")) {
            m_accountEdit->setText(m_rememberedAccount);
            showCustomServer(true);
            return;
        }
        m_messageLabel->clear();
        const QString pwd = m_passwordEdit->text().trimmed();
        if (acc.isEmpty()) {
            showMessageBox(QStringLiteral("請輸入帳號!!"));
            m_accountEdit->setFocus();
            return;
        }
        if (pwd.isEmpty()) {
            showMessageBox(QStringLiteral("請輸入密碼!!"));
            m_passwordEdit->setFocus();
            return;
        }
        enableLoginButtons(false);
        saveLoginSettings();

        const QString defaultHost = m_hostForAccount ? m_hostForAccount(acc) : QString();
        const LoginServer server = resolveLoginServer(m_customServerEdit->text(), defaultHost, m_defaultPort);
        if (server.custom)
            emit captionRequested(QStringLiteral("%1  %2").arg(appTitle(), QStringLiteral("[") + server.host + QStringLiteral("]")));

        const LoginAttempt req{acc, pwd, server.host, server.port, server.custom};
        if (!m_startLogin || !m_startLogin(req)) {
            showMessageBox(QStringLiteral("連線異常，請檢查網路是否正常。"));
            enableLoginButtons(true);
        }
    } catch (...) {
        enableLoginButtons(true);
    }
}

void LoginDialog::clearFields()
{
    m_rememberedAccount.clear();
    m_rememberedPassword.clear();
    m_rememberedCustomServer.clear();
    m_accountEdit->clear();
    m_passwordEdit->clear();
    m_customServerEdit->clear();
    m_messageLabel->clear();
    m_accountEdit->setFocus();
}

void LoginDialog::requestQuit()
{
    emit quitRequested();
}

void LoginDialog::reject()
{
    // Esc ends the program, as the close button does.
    emit quitRequested();
}

void LoginDialog::closeAfterLogin()
{
    m_closing = true;
    accept();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    // Only the buttons and keys close the dialog.
    if (!m_closing && isVisible())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
