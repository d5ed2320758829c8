#pragma once
// The opening the uploader's small question dialogs share: the window's
// name and caption, the form font they were laid out in, and the question
// mark at the top left.
#include <string>

#include "platform/qt/modal_dialog.h"

class QLabel;

// Names and captions the dialog, sets its font and returns the question
// mark (named "Image1", 25 by 25) for the caller's layout.
QLabel* SetUpQuestionDialog(plat::TModalDialog& dialog, const char* objectName, const std::string& caption);
