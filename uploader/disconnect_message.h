#pragma once
// The reconnect dialog: the engine's connection broke and its reconnection
// attempts are used up; the user retries (with a maximum retry count of 1
// to 100) or gives up. An engine of the uploader asks it through its
// ReconnectQuestion: engine.ReconnectQuestion = AskReconnect.
#include "engine/reconnect_question.h"
#include "platform/qt/modal_dialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace plat {
class TUpDown;
}

class TfrmDisconnectMessage : public plat::TModalDialog {
 public:
  explicit TfrmDisconnectMessage(QWidget* parent = nullptr);

  QLabel* Image1;
  QLabel* Label1;
  QFrame* Bevel1;
  QLabel* Label2;
  QLineEdit* edtReconnCount;  // read-only; the up-down changes it
  plat::TUpDown* UpDown1;
  QFrame* Bevel2;
  QPushButton* BitBtn1;  // Retry
  QPushButton* BitBtn2;  // Cancel
};

// Shows the dialog for one question: Retry with the count field's text, or
// Cancel (also for the close box and Escape).
TReconnectAnswer AskReconnect();
