#include "session/proxysettingsdialog.h"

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

    UseSocksSrvCB = new QCheckBox(QStringLiteral("啟用代理伺服器"), this);
    UseSocksSrvCB->setObjectName(QStringLiteral("UseSocksSrvCB"));
    SocksSrvIP = new QLineEdit(this);
    SocksSrvIP->setObjectName(QStringLiteral("SocksSrvIP"));
    SocksSrvPort = new QLineEdit(QStringLiteral("1080"), this);
    SocksSrvPort->setObjectName(QStringLiteral("SocksSrvPort"));
    SocksLevel_4 = new QRadioButton(QStringLiteral("Socks 4"), this);
    SocksLevel_4->setObjectName(QStringLiteral("SocksLevel_4"));
    SocksLevel_4A = new QRadioButton(QStringLiteral("Socks 4A"), this);
    SocksLevel_4A->setObjectName(QStringLiteral("SocksLevel_4A"));
    SocksLevel_5 = new QRadioButton(QStringLiteral("Socks 5"), this);
    SocksLevel_5->setObjectName(QStringLiteral("SocksLevel_5"));
    SocksLevel_5->setChecked(true);

    auto *group = new QGroupBox(QStringLiteral("登入伺服器資訊"), this);
    AuthenticationCB = new QCheckBox(QStringLiteral("需要驗證資料"), group);
    AuthenticationCB->setObjectName(QStringLiteral("AuthenticationCB"));
    UserID = new QLineEdit(group);
    UserID->setObjectName(QStringLiteral("UserID"));
    UserPwd = new QLineEdit(group);
    UserPwd->setObjectName(QStringLiteral("UserPwd"));
    UserPwd->setEchoMode(QLineEdit::Password);
    UserID->setEnabled(false);
    UserPwd->setEnabled(false);
    auto *gl = new QFormLayout(group);
    gl->addRow(AuthenticationCB);
    gl->addRow(QStringLiteral("登入帳號"), UserID);
    gl->addRow(QStringLiteral("登入密碼"), UserPwd);

    // "&&" shows one ampersand.
    SaveBtn = new QPushButton(QStringLiteral("儲存&&離開"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    CloseBtn = new QPushButton(QStringLiteral("關閉"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(UseSocksSrvCB);
    form->addRow(QStringLiteral("伺服器IP"), SocksSrvIP);
    form->addRow(QStringLiteral("伺服器Port"), SocksSrvPort);
    auto *levels = new QHBoxLayout;
    levels->addWidget(SocksLevel_4);
    levels->addWidget(SocksLevel_4A);
    levels->addWidget(SocksLevel_5);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CloseBtn);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(levels);
    outer->addWidget(group);
    outer->addStretch();
    outer->addLayout(buttons);
    setFixedSize(298, 326);

    connect(AuthenticationCB, &QCheckBox::toggled, this, &ProxySettingsDialog::authenticationToggled);
    connect(SaveBtn, &QPushButton::clicked, this, &ProxySettingsDialog::saveBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    load();
}

void ProxySettingsDialog::authenticationToggled(bool on)
{
    UserID->clear();
    UserPwd->clear();
    UserID->setEnabled(on);
    UserPwd->setEnabled(on);
}

void ProxySettingsDialog::load()
{
    if (m_sysDatPath.isEmpty() || !QFile::exists(m_sysDatPath))
        return;
    IniFile ini(m_sysDatPath);
    if (!ini.load())
        return;
    UseSocksSrvCB->setChecked(ini.boolValue(Section, QStringLiteral("UseSocksSrv"), false));
    SocksSrvIP->setText(ini.value(Section, QStringLiteral("SocksSrvIP")).trimmed());
    SocksSrvPort->setText(ini.value(Section, QStringLiteral("SocksSrvPort")).trimmed());
    const QString level = ini.value(Section, QStringLiteral("SocksLevel"), QStringLiteral("5")).trimmed();
    if (level == QLatin1String("4"))
        SocksLevel_4->setChecked(true);
    else if (level == QLatin1String("4A"))
        SocksLevel_4A->setChecked(true);
    else
        SocksLevel_5->setChecked(true);
    // The box first: ticking it empties the fields.
    AuthenticationCB->setChecked(ini.boolValue(Section, QStringLiteral("Authentication"), false));
    authenticationToggled(AuthenticationCB->isChecked());
    UserID->setText(ini.value(Section, QStringLiteral("UserID")).trimmed());
    const QString pwd = ini.value(Section, QStringLiteral("UserPwd"));
    UserPwd->setText(isProtectedPassword(pwd) ? unprotectPassword(pwd) : pwd);
}

void ProxySettingsDialog::saveBtnClick()
{
    try {
        IniFile ini(m_sysDatPath);
        ini.load();
        ini.setBool(Section, QStringLiteral("UseSocksSrv"), UseSocksSrvCB->isChecked());
        ini.setValue(Section, QStringLiteral("SocksSrvIP"), SocksSrvIP->text().trimmed());
        ini.setValue(Section, QStringLiteral("SocksSrvPort"), SocksSrvPort->text().trimmed());
        QString level = QStringLiteral("5");
        if (SocksLevel_4->isChecked())
            level = QStringLiteral("4");
        else if (SocksLevel_4A->isChecked())
            level = QStringLiteral("4A");
        ini.setValue(Section, QStringLiteral("SocksLevel"), level);
        ini.setBool(Section, QStringLiteral("Authentication"), AuthenticationCB->isChecked());
        ini.setValue(Section, QStringLiteral("UserID"), UserID->text().trimmed());
        const QString pwd = UserPwd->text().trimmed();
        ini.setValue(Section, QStringLiteral("UserPwd"), pwd.isEmpty() ? QString() : protectPassword(pwd));
        if (ini.save())
            emit saved();
    } catch (...) {
    }
    // Closed in any case, also when writing failed.
    accept();
}
