#include "session/proxysettingsdialog.h"

#include "session/asteriskpasswordstyle.h"
#include "session/credentialprotector.h"
#include "session/inifile.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString Section = QStringLiteral("SocksSrv");
}

ProxySettingsDialog::ProxySettingsDialog(const QString &sysDatPath, QWidget *parent) : QDialog(parent), m_sysDatPath(sysDatPath)
{
    setObjectName(QStringLiteral("ProxySettingsDialog"));
    setWindowTitle(QStringLiteral("設定代理伺服器"));
    setModal(true);

    m_useProxyBox = new QCheckBox(QStringLiteral("啟用代理伺服器"), this);
    m_useProxyBox->setObjectName(QStringLiteral("useProxyBox"));
    m_hostEdit = new QLineEdit(this);
    m_hostEdit->setObjectName(QStringLiteral("proxyHostEdit"));
    m_portEdit = new QLineEdit(QStringLiteral("1080"), this);
    m_portEdit->setObjectName(QStringLiteral("proxyPortEdit"));
    m_socks4Button = new QRadioButton(QStringLiteral("Socks 4"), this);
    m_socks4Button->setObjectName(QStringLiteral("socks4Button"));
    m_socks4aButton = new QRadioButton(QStringLiteral("Socks 4A"), this);
    m_socks4aButton->setObjectName(QStringLiteral("socks4aButton"));
    m_socks5Button = new QRadioButton(QStringLiteral("Socks 5"), this);
    m_socks5Button->setObjectName(QStringLiteral("socks5Button"));
    m_socks5Button->setChecked(true);

    auto *group = new QGroupBox(QStringLiteral("登入伺服器資訊"), this);
    m_authenticationBox = new QCheckBox(QStringLiteral("需要驗證資料"), group);
    m_authenticationBox->setObjectName(QStringLiteral("authenticationBox"));
    m_userEdit = new QLineEdit(group);
    m_userEdit->setObjectName(QStringLiteral("proxyUserEdit"));
    m_passwordEdit = new QLineEdit(group);
    m_passwordEdit->setObjectName(QStringLiteral("proxyPasswordEdit"));
    useAsteriskPasswordStyle(m_passwordEdit);
    m_userEdit->setEnabled(false);
    m_passwordEdit->setEnabled(false);
    auto *gl = new QFormLayout(group);
    gl->addRow(m_authenticationBox);
    gl->addRow(QStringLiteral("登入帳號"), m_userEdit);
    gl->addRow(QStringLiteral("登入密碼"), m_passwordEdit);

    // "&&" shows one ampersand.
    m_saveButton = new QPushButton(QStringLiteral("儲存&&離開"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_closeButton = new QPushButton(QStringLiteral("關閉"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(m_useProxyBox);
    form->addRow(QStringLiteral("伺服器IP"), m_hostEdit);
    form->addRow(QStringLiteral("伺服器Port"), m_portEdit);
    auto *levels = new QHBoxLayout;
    levels->addWidget(m_socks4Button);
    levels->addWidget(m_socks4aButton);
    levels->addWidget(m_socks5Button);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_closeButton);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(levels);
    outer->addWidget(group);
    outer->addStretch();
    outer->addLayout(buttons);
    setFixedSize(298, 326);

    connect(m_authenticationBox, &QCheckBox::toggled, this, &ProxySettingsDialog::authenticationToggled);
    connect(m_saveButton, &QPushButton::clicked, this, &ProxySettingsDialog::save);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    load();
}

void ProxySettingsDialog::authenticationToggled(bool on)
{
    m_userEdit->clear();
    m_passwordEdit->clear();
    m_userEdit->setEnabled(on);
    m_passwordEdit->setEnabled(on);
}

void ProxySettingsDialog::load()
{
    if (m_sysDatPath.isEmpty() || !QFile::exists(m_sysDatPath))
        return;
    IniFile ini(m_sysDatPath);
    if (!ini.load())
        return;
    m_useProxyBox->setChecked(ini.boolValue(Section, QStringLiteral("UseSocksSrv"), false));
    m_hostEdit->setText(ini.value(Section, QStringLiteral("SocksSrvIP")).trimmed());
    m_portEdit->setText(ini.value(Section, QStringLiteral("SocksSrvPort")).trimmed());
    const QString level = ini.value(Section, QStringLiteral("SocksLevel"), QStringLiteral("5")).trimmed();
    if (level == QLatin1String("4"))
        m_socks4Button->setChecked(true);
    else if (level == QLatin1String("4A"))
        m_socks4aButton->setChecked(true);
    else
        m_socks5Button->setChecked(true);
    // The box first: ticking it empties the fields.
    m_authenticationBox->setChecked(ini.boolValue(Section, QStringLiteral("Authentication"), false));
    authenticationToggled(m_authenticationBox->isChecked());
    m_userEdit->setText(ini.value(Section, QStringLiteral("UserID")).trimmed());
    const QString pwd = ini.value(Section, QStringLiteral("UserPwd"));
    m_passwordEdit->setText(isProtectedPassword(pwd) ? unprotectPassword(pwd) : pwd);
}

void ProxySettingsDialog::save()
{
    try {
        IniFile ini(m_sysDatPath);
        ini.load();
        ini.setBool(Section, QStringLiteral("UseSocksSrv"), m_useProxyBox->isChecked());
        ini.setValue(Section, QStringLiteral("SocksSrvIP"), m_hostEdit->text().trimmed());
        ini.setValue(Section, QStringLiteral("SocksSrvPort"), m_portEdit->text().trimmed());
        QString level = QStringLiteral("5");
        if (m_socks4Button->isChecked())
            level = QStringLiteral("4");
        else if (m_socks4aButton->isChecked())
            level = QStringLiteral("4A");
        ini.setValue(Section, QStringLiteral("SocksLevel"), level);
        ini.setBool(Section, QStringLiteral("Authentication"), m_authenticationBox->isChecked());
        ini.setValue(Section, QStringLiteral("UserID"), m_userEdit->text().trimmed());
        const QString pwd = m_passwordEdit->text().trimmed();
        ini.setValue(Section, QStringLiteral("UserPwd"), pwd.isEmpty() ? QString() : protectPassword(pwd));
        if (ini.save())
            emit saved();
    } catch (...) {
    }
    // Closed in any case, also when writing failed.
    accept();
}
