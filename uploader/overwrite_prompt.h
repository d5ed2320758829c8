#pragma once
// The overwrite prompt: what to do with a file that already exists on the
// server (overwrite it, resume a broken transfer, or skip it), for this file
// or for all. One dialog per question, shown modally and freed at once.
#include <cstdint>
#include <string>

#include "platform/qt/modal_dialog.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// The answers of AskOverwrite.
enum : std::uint8_t {
  owCancel = 0,        // skip this file
  owCancelAll = 1,     // skip every file
  owOverwrite = 2,     // overwrite this file
  owResume = 3,        // resume this file
  owOverwriteAll = 4,  // overwrite every file
  owResumeAll = 5,     // resume every file
};

class TfrmOverwritePrompt : public plat::TModalDialog {
 public:
  explicit TfrmOverwritePrompt(QWidget* parent = nullptr);

  // Shared by the three radio buttons: the group's Tag becomes the Tag of
  // the one that was chosen (1 overwrite, 2 resume, 3 cancel).
  void cbxOverwriteClick(QRadioButton* Sender);

  // Names the file in the group's caption and the first two choices. A
  // long name widens the dialog so that the texts show whole; beyond what
  // the screen holds the name is shortened in its middle, and the tool
  // tips of the texts give it whole.
  void ShowFileName(const std::string& Name);

  QLabel* Image1;
  QGroupBox* gbxSelection;  // Tag: the chosen action
  QLabel* Label1;
  QRadioButton* cbxOverwrite;
  QRadioButton* cbxResume;
  QRadioButton* cbxCancel;
  QWidget* Panel1;
  QPushButton* BitBtn1;  // "&All"
  QPushButton* BitBtn2;  // "OK"
  QPushButton* BitBtn3;  // "Cancel"
  QPushButton* BitBtn4;  // "Abort"
};

// The answer for a dialog closed with ModalResult while the group's Tag was
// Tag. Anything but OK, All and Abort, or an unknown Tag, gives owCancel.
std::uint8_t OverwriteAnswerFor(int ModalResult, int Tag);

// Asks about the file FilePath (its name is the part after the last "/").
std::uint8_t AskOverwrite(const std::string& FilePath);
