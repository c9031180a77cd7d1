// The desktop tests' shared pieces: the home folder the test program runs in
// (fresh, and removed when it ends) and waits for what the window manager does.
#pragma once

#include <QWidget>
#include <filesystem>

// The HOME of this test program: empty when it started.
const std::filesystem::path& DesktopHome();

// Waits (processing events) until the window is the active window, or 10 s.
bool WaitActive(QWidget* window);
// Waits until the window is hidden, or 10 s.
bool WaitHidden(QWidget* window);
