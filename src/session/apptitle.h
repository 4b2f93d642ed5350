#pragma once

#include <QString>

// Application title and main window caption.
inline QString appTitle() { return QStringLiteral("Quorvel模擬教學系統"); }
// Shown in status panel 3.
inline QString appVersionText() { return QStringLiteral("  V2.1.89"); }
