#pragma once
// The splash window: "Opening FTP location..." and a running wait bar, from
// the uploader's first moment until the first remote listing is shown.
// ShowSplash opens it; the first CloseSplash after it closes and frees it.
// A run that never lists a folder keeps it up until the program ends.
// While any question or message box of the program is up, the splash is
// hidden, so that it never covers one.
#include <QWidget>

class QFrame;
class QLabel;

namespace plat {
class TRAWaitPanel;
}

class TfrmSendToSplash : public QWidget {
 public:
  TfrmSendToSplash();

  QFrame* Bevel1;
  QLabel* LMDLabelFill1;
  plat::TRAWaitPanel* rwBusy;

 protected:
  void showEvent(QShowEvent* event) override;    // FormShow: wait bar on
  void closeEvent(QCloseEvent* event) override;  // FormClose: wait bar off, free the window
};

// True while the splash is up.
extern bool SplashShown;
// The splash window, or nullptr.
TfrmSendToSplash* SplashWindow();

void ShowSplash();
// Closes the splash the first time it is called after ShowSplash; does
// nothing otherwise.
void CloseSplash();
