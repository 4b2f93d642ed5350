#include "session/logindialog.h"

#include "protocol/packet.h"
#include "session/apptitle.h"
#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "session/loginserver.h"
#include "ui/messagebox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString UserSection = QStringLiteral("User");

// Password fields show "*" whatever the platform style prefers.
class AsteriskPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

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

    AccEdt = new QLineEdit(this);
    AccEdt->setObjectName(QStringLiteral("AccEdt"));
    PwdEdt = new QLineEdit(this);
    PwdEdt->setObjectName(QStringLiteral("PwdEdt"));
    auto *starStyle = new AsteriskPasswordStyle;
    starStyle->setParent(this);
    PwdEdt->setStyle(starStyle);
    PwdEdt->setEchoMode(QLineEdit::Password);
    for (QLineEdit *e : {AccEdt, PwdEdt}) {
        e->setMaxLength(20);
        e->setValidator(validator);
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [e] { upperCaseEdit(e); });
    }

    RemeberAcc = new QCheckBox(QStringLiteral("儲存帳號"), this);
    RemeberAcc->setObjectName(QStringLiteral("RemeberAcc"));
    RemeberPWD = new QCheckBox(QStringLiteral("儲存密碼"), this);
    RemeberPWD->setObjectName(QStringLiteral("RemeberPWD"));

    Service1 = new QLabel(QStringLiteral("Service1"), this);
    Service1->setObjectName(QStringLiteral("Service1"));
    Service1->setStyleSheet(QStringLiteral("color: gray;"));
    CustSrvIP = new QLineEdit(this);
    CustSrvIP->setObjectName(QStringLiteral("CustSrvIP"));
    CustSrvIP->setPlaceholderText(QStringLiteral("主機,Port"));

    MsgPanel = new QLabel(this);
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    MsgPanel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    MsgPanel->setAlignment(Qt::AlignCenter);
    MsgPanel->setMinimumHeight(22);

    LoginBtn = new QPushButton(QStringLiteral("登入"), this);
    LoginBtn->setObjectName(QStringLiteral("LoginBtn"));
    LoginBtn->setDefault(true);
    LoginBtn->setAutoDefault(true);
    ClearBtn = new QPushButton(QStringLiteral("清除"), this);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    ClearBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(QStringLiteral("離開"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);

    auto *title = new QLabel(appTitle(), this);
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 4);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("帳號"), this), 0, 0);
    grid->addWidget(AccEdt, 0, 1);
    grid->addWidget(RemeberAcc, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("密碼"), this), 1, 0);
    grid->addWidget(PwdEdt, 1, 1);
    grid->addWidget(RemeberPWD, 1, 2);
    // The custom-server field takes the place of the "Service1" label when shown.
    grid->addWidget(Service1, 2, 1);
    grid->addWidget(CustSrvIP, 2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(LoginBtn);
    buttons->addWidget(ClearBtn);
    buttons->addWidget(CloseBtn);
    buttons->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(title);
    outer->addLayout(grid);
    outer->addWidget(MsgPanel);
    outer->addLayout(buttons);

    connect(LoginBtn, &QPushButton::clicked, this, &LoginDialog::loginBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &LoginDialog::clearBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &LoginDialog::closeBtnClick);

    showCustomServer(false);
    setFixedSize(360, 210);

    loadLoginSettings();
    showCustomServer(!m_rememberedCustSrv.isEmpty());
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
    if ((watched == AccEdt || watched == PwdEdt) && event->type() == QEvent::KeyPress) {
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
    m_rememberedAcc.clear();
    m_rememberedPwd.clear();
    m_rememberedCustSrv.clear();
    if (m_sysDatPath.isEmpty() || !QFile::exists(m_sysDatPath))
        return;
    IniFile ini(m_sysDatPath);
    if (!ini.load())
        return;
    RemeberAcc->setChecked(ini.boolValue(UserSection, QStringLiteral("RemeberUser"), false));
    RemeberPWD->setChecked(ini.boolValue(UserSection, QStringLiteral("RemeberPassword"), false));
    if (RemeberAcc->isChecked())
        m_rememberedAcc = decodeBase64Field(ini.value(UserSection, QStringLiteral("Acc")).toLatin1())
                              .trimmed().toUpper().left(20);
    if (RemeberPWD->isChecked())
        m_rememberedPwd = unprotectPassword(ini.value(UserSection, QStringLiteral("Pwd"))).trimmed().left(20);
    AccEdt->setText(m_rememberedAcc);
    PwdEdt->setText(m_rememberedPwd);
    m_rememberedCustSrv = ini.value(UserSection, QStringLiteral("CustSrvIP")).trimmed();
    CustSrvIP->setText(m_rememberedCustSrv);
    m_frmKind = ini.intValue(UserSection, QStringLiteral("FrmKind"), 0);
}

void LoginDialog::saveLoginSettings()
{
    IniFile ini(m_sysDatPath);
    ini.load(); // keeps the other sections and keys
    const QString acc = AccEdt->text().trimmed();
    const QString pwd = PwdEdt->text().trimmed();
    ini.setBool(UserSection, QStringLiteral("RemeberUser"), RemeberAcc->isChecked());
    ini.setBool(UserSection, QStringLiteral("RemeberPassword"), RemeberPWD->isChecked());
    ini.setValue(UserSection, QStringLiteral("Acc"),
                 RemeberAcc->isChecked() ? QString::fromLatin1(encodeBase64Field(acc)) : QString());
    ini.setValue(UserSection, QStringLiteral("Pwd"), RemeberPWD->isChecked() ? protectPassword(pwd) : QString());
    m_rememberedCustSrv = CustSrvIP->text().trimmed();
    ini.setValue(UserSection, QStringLiteral("CustSrvIP"), m_rememberedCustSrv);
    ini.save();
}

void LoginDialog::enableLoginButtons(bool enabled)
{
    LoginBtn->setEnabled(enabled);
    ClearBtn->setEnabled(enabled);
}

void LoginDialog::showLoginMessage(const QString &text)
{
    MsgPanel->setText(text);
    AccEdt->setFocus();
}

void LoginDialog::showCustomServer(bool shown)
{
    CustSrvIP->setVisible(shown);
    Service1->setVisible(!shown);
}

void LoginDialog::placeFocus()
{
    if (AccEdt->text().isEmpty())
        AccEdt->setFocus();
    else if (PwdEdt->text().isEmpty())
        PwdEdt->setFocus();
    else
        AccEdt->setFocus();
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placeFocus();
}

void LoginDialog::loginBtnClick()
{
    try {
        const QString acc = AccEdt->text().trimmed().toUpper();
        if (acc == QLatin1String("#307")) {
            AccEdt->setText(m_rememberedAcc);
            showCustomServer(true);
            return;
        }
        MsgPanel->clear();
        const QString pwd = PwdEdt->text().trimmed();
        if (acc.isEmpty()) {
            showMessageBox(QStringLiteral("請輸入帳號!!"));
            AccEdt->setFocus();
            return;
        }
        if (pwd.isEmpty()) {
            showMessageBox(QStringLiteral("請輸入密碼!!"));
            PwdEdt->setFocus();
            return;
        }
        enableLoginButtons(false);
        saveLoginSettings();

        const QString defaultHost = m_hostForAccount ? m_hostForAccount(acc) : QString();
        const LoginServer server = resolveLoginServer(CustSrvIP->text(), defaultHost, m_defaultPort);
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

void LoginDialog::clearBtnClick()
{
    m_rememberedAcc.clear();
    m_rememberedPwd.clear();
    m_rememberedCustSrv.clear();
    AccEdt->clear();
    PwdEdt->clear();
    CustSrvIP->clear();
    MsgPanel->clear();
    AccEdt->setFocus();
}

void LoginDialog::closeBtnClick()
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
