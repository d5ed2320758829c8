#pragma once
// The class library's message dialogs on Qt: a text, an icon, a set of
// buttons, and the modal result of the button that closed it. Escape and
// the close box answer Cancel when the dialog has it, else No, else OK.
#include <initializer_list>
#include <string>

#include "platform/qt/modal_dialog.h"

namespace plat {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll };

// Without a QApplication no window can open: the text goes to standard
// error and the answer is what Escape would give.
// Buttons carry the class library's captions ("&Yes", "&No", "OK", "Cancel",
// "&Abort", "&Retry", "&Ignore", "&All").
// The caption is the kind's name ("Warning", "Error", "Information",
// "Confirmation"), or the application title for mtCustom. Buttons appear in
// the order of TMsgDlgBtn. A CR, an LF or a CR LF in the text is a line
// break. Returns mrYes, mrNo, ...
int MessageDlg(const std::string& Text, TMsgDlgType Type, std::initializer_list<TMsgDlgBtn> Buttons);

// The confirmation question with Yes and No; true for Yes.
bool ConfirmYesNo(const std::string& Text);

// How the application shows an exception it does not handle otherwise:
// the message with a full stop added when it does not end in one, the
// application title as caption, a stop icon and an OK button.
void ShowExceptionBox(const std::string& Message);
// The text that box shows for Message.
std::string ExceptionBoxText(const std::string& Message);

}  // namespace plat
