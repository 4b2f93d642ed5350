#pragma once

// A shell test runs in a home folder of its own, without the keyring and with silent message
// boxes and pop-ups, so nothing it stores or shows reaches the desktop or the next test.

#include "session/credentialprotector.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QTemporaryDir>

#include <memory>

inline std::unique_ptr<QTemporaryDir> isolatedHome()
{
    auto home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toUtf8());
    setKeyringEnabled(false);
    resetCredentialKeyCache();
    setMessageBoxHandler([](const QString &) {});
    setFadeMessageHandler([](const QString &, MsgKind) {});
    return home;
}
