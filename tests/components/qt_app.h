#pragma once
// One QApplication for a whole test program (widgets need it; the test
// setup runs Qt on its offscreen platform).
#include <QApplication>

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "components_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
