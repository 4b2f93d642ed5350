#pragma once

#include <QString>
#include <functional>

// Modal box with the caption "訊息" and one OK button, above topmost windows.
void ShowMessageBox(const QString &text);

// Replaces the display of ShowMessageBox (tests, headless runs). An empty function restores
// the real box.
void SetMessageBoxHandler(std::function<void(const QString &)> handler);

// Runs before every message box, message window and sliding pop-up is shown (the session
// clears its pending reopen of the login dialog here).
void SetBeforeMessageBoxHook(std::function<void()> hook);
// Runs the hook above; used by the message window and the pop-up.
void RunBeforeMessageBoxHook();
