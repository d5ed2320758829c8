#pragma once
// One QApplication for a whole test program (widgets need it; the test
// setup runs Qt on its offscreen platform). Include it in one source file
// of a program only.
#include <QApplication>

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "components_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The font library keeps a cache it never frees; under the leak checker of
// the sanitizer build that is not this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
