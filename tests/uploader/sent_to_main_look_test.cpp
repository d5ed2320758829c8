// The main window as a desktop user sees it: lists that keep their colours
// on a light desktop and stay readable on a dark one.
#include "uploader/sent_to_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "platform/qt/colours.h"

namespace {

using main_window_test::MainWindowTest;

using MainWindowLook = MainWindowTest;

// Background and text colour of a widget's list area.
double Contrast(const QWidget* widget) {
  const QPalette& p = widget->palette();
  return plat::ContrastRatio(p.color(QPalette::Active, QPalette::Base), p.color(QPalette::Active, QPalette::Text));
}

TEST_F(MainWindowLook, ListsKeepTheirColoursOnALightDesktopAndStayReadableOnADarkOne) {
  const QPalette saved = QApplication::palette();
  struct Case {
    const char* name;
    QColor window, base, text;
  };
  const std::vector<Case> cases = {
      {"light", QColor(0xEF, 0xEF, 0xEF), QColor(Qt::white), QColor(Qt::black)},
      {"dark", QColor(0x35, 0x35, 0x35), QColor(0x2A, 0x2A, 0x2A), QColor(0xF0, 0xF0, 0xF0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.base);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::WindowText, c.text);
    QApplication::setPalette(palette);
    TfrmSentToMain& w = Open({});
    QWidget* remote = w.FTPListView.Widget();
    QWidget* files = w.lvFiles.Widget();
    QWidget* log = w.OrvexMessenger1.Widget();
    w.ShowBusy();
    EXPECT_GT(Contrast(remote), plat::kReadableContrast);
    EXPECT_EQ(remote->palette().color(QPalette::Base), QColor(0xE5, 0xE5, 0xE5));
    w.ShowIdle();
    // Idle, the remote list has the window colour of the desktop.
    EXPECT_EQ(remote->palette().color(QPalette::Base), c.base);
    EXPECT_EQ(remote->palette().color(QPalette::Text), c.text);
    EXPECT_EQ(files->palette().color(QPalette::Base), QColor(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xF0));
    for (QWidget* list : {remote, files, log}) EXPECT_GT(Contrast(list), plat::kReadableContrast);
    if (std::string(c.name) == "light") {
      // The desktop's own text colour where it reads well.
      EXPECT_EQ(files->palette().color(QPalette::Text), c.text);
      EXPECT_EQ(log->palette().color(QPalette::Text), c.text);
    }
    window_.reset();
  }
  QApplication::setPalette(saved);
}

}  // namespace
