#pragma once

#include <QString>

// <documents>/zk47, created on demand; falls back to the documents folder itself, then the
// home folder. Lives here so that the widget layer (temporary sound files) and the session
// (Sys.dat, log) agree on one folder; the session's appDataFolder() is this.
QString applicationDataFolder();
