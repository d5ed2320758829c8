#pragma once
// What the class library's application object knows of the program's
// windows: its title (the caption of its message boxes), its main window
// (dialogs centre on it) and whether tooltips show.
#include <string>

class QWidget;

namespace plat {

void SetApplicationTitle(const std::string& Title);
std::string ApplicationTitle();

// The window that closes the program; nothing by default.
void SetApplicationMainWindow(QWidget* Window);
QWidget* ApplicationMainWindow();

// Tooltips of every window; on by default. Needs the QApplication to exist
// when it is switched off.
void SetShowHint(bool Show);
bool ShowHint();

}  // namespace plat
