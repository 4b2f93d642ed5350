#pragma once

#include <QString>

// <documents>/zk47, created on demand. When the documents folder cannot be found or the
// subfolder cannot be created, the documents folder itself (then the home folder) is used.
QString appDataFolder();
// <appDataFolder>/Log (not created here).
QString appLogFolder();
// <appDataFolder>/Sys.dat
QString sysDatPath();
