#pragma once

#include <QString>
#include <functional>

// Modal box with the caption "訊息" and one OK button, above topmost windows.
void showMessageBox(const QString &text);

// Replaces the display of showMessageBox (tests, headless runs). An empty function restores
// the real box.
void setMessageBoxHandler(std::function<void(const QString &)> handler);

// Runs before every message box, message window and sliding pop-up is shown (the session
// clears its pending reopen of the login dialog here).
void setBeforeMessageBoxHook(std::function<void()> hook);
// Runs the hook above; used by the message window and the pop-up.
void runBeforeMessageBoxHook();
