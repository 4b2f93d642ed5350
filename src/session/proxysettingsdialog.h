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

    QCheckBox *UseSocksSrvCB = nullptr;
    QLineEdit *SocksSrvIP = nullptr;
    QLineEdit *SocksSrvPort = nullptr;
    QRadioButton *SocksLevel_4 = nullptr;
    QRadioButton *SocksLevel_4A = nullptr;
    QRadioButton *SocksLevel_5 = nullptr;
    QCheckBox *AuthenticationCB = nullptr;
    QLineEdit *UserID = nullptr;
    QLineEdit *UserPwd = nullptr;
    QPushButton *SaveBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

signals:
    // The settings were written (the connections use them from their next connect).
    void saved();

public slots:
    void saveBtnClick();

private:
    void load();
    void authenticationToggled(bool on);

    QString m_sysDatPath;
};
