#include "session/appfolders.h"
#include "session/inifile.h"
#include "shell/clientsettings.h"
#include "shell/singleinstance.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel"));
    // No display name: the platform would append it to every title ("… — Quorvel模擬教學系統"),
    // and each window already names itself.
    QFont font;
    font.setFamilies({QStringLiteral("新細明體"), QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK TC")});
    font.setPointSize(9);
    QApplication::setFont(font);

    SingleInstance instance(instanceServerName());
    if (!instance.start())
        return 0;

    IniFile ini(sysDatPath());
    const bool haveIni = ini.load();
    const ClientHosts hosts = loadClientHosts(haveIni ? &ini : nullptr, QApplication::arguments());

    MainWindow w(hosts);
    QObject::connect(&instance, &SingleInstance::activationRequested, &w, &MainWindow::activateFromOtherInstance);
    w.show();
    return QApplication::exec();
}
