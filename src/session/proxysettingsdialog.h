#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "設定代理伺服器": edits the SOCKS settings of Sys.dat section "SocksSrv".
class ProxySettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProxySettingsDialog(const QString &sysDatPath, QWidget *parent = nullptr);

signals:
    // The settings were written (the connections use them from their next connect).
    void saved();

public slots:
    // "儲存&&離開": writes the section and closes, also when writing failed.
    void save();

private:
    void load();
    void authenticationToggled(bool on);

    QString m_sysDatPath;

    QCheckBox *m_useProxyBox = nullptr;
    QLineEdit *m_hostEdit = nullptr;
    QLineEdit *m_portEdit = nullptr;
    QRadioButton *m_socks4Button = nullptr;
    QRadioButton *m_socks4aButton = nullptr;
    QRadioButton *m_socks5Button = nullptr;
    QCheckBox *m_authenticationBox = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
