#include "session/appfolders.h"
#include "session/inifile.h"
#include "shell/clientsettings.h"
#include "shell/singleinstance.h"
#include "shell/mainwindow.h"
#include "shell/skin.h"

#include <QApplication>
#include <QDir>
#include <QFont>

#include <cstdio>

int main(int argc, char *argv[])
{
    // --version and --help answer on the terminal without opening a display.
    {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        bool handled = false;
        const QString reply = commandLineReply(args, &handled);
        if (handled) {
            std::fputs(reply.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel"));
    // No display name: the platform would append it to every title ("… — Quorvel模擬教學系統"),
    // and each window already names itself.
    QFont font;
    font.setFamilies({QStringLiteral("新細明體"), QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK TC")});
    font.setPointSize(9);
    QApplication::setFont(font);

    // An installed copy reads its skins from <prefix>/share/quorvel/skins when they are there.
    Skin::setSkinFolder(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("../share/quorvel/skins")));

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
