#pragma once

#include <QString>

// <documents>/zk47, created on demand. When the documents folder cannot be found or the
// subfolder cannot be created, the documents folder itself (then the home folder) is used.
QString AppDataFolder();
// <AppDataFolder>/Log (not created here).
QString AppLogFolder();
// <AppDataFolder>/Sys.dat
QString SysDatPath();
