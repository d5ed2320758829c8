#include "platform/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "platform/qt/app_window.h"

namespace plat {
namespace {

struct ButtonInfo {
  QMessageBox::StandardButton standard;
  int result;
  const char* caption;  // the class library's caption
};

ButtonInfo InfoOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return {QMessageBox::Yes, mrYes, "&Yes"};
    case mbNo:
      return {QMessageBox::No, mrNo, "&No"};
    case mbOK:
      return {QMessageBox::Ok, mrOk, "OK"};
    case mbCancel:
      return {QMessageBox::Cancel, mrCancel, "Cancel"};
    case mbAbort:
      return {QMessageBox::Abort, mrAbort, "&Abort"};
    case mbRetry:
      return {QMessageBox::Retry, mrRetry, "&Retry"};
    case mbIgnore:
      return {QMessageBox::Ignore, mrIgnore, "&Ignore"};
    case mbAll:
      return {QMessageBox::YesToAll, mrAll, "&All"};
  }
  return {QMessageBox::Ok, mrOk, "OK"};
}

const char* CaptionOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return "Warning";
    case mtError:
      return "Error";
    case mtInformation:
      return "Information";
    case mtConfirmation:
      return "Confirmation";
    case mtCustom:
      break;
  }
  return nullptr;
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    case mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

// Runs the box and gives the modal result of the button that closed it.
// Windows need the GUI application object; without one (a program or test
// that runs no windows) the text goes to standard error and the box counts
// as closed with Escape.
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

int EscapeResult(const std::vector<TMsgDlgBtn>& buttons) {
  for (TMsgDlgBtn wanted : {mbCancel, mbNo, mbOK})
    for (TMsgDlgBtn b : buttons)
      if (b == wanted) return InfoOf(b).result;
  return mrCancel;
}

// The texts come with the line breaks of their origin: CR, LF or CR LF.
// Each is one break in the box (a plain-text label breaks only at LF).
QString BoxText(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      lines += text[i];
      continue;
    }
    lines += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return ToQt(lines);
}

void WriteToStandardError(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

int RunBox(QMessageBox& box, const std::vector<TMsgDlgBtn>& buttons) {
  std::map<QAbstractButton*, int> results;
  QAbstractButton* escape = nullptr;
  int escapeRank = 0;  // Cancel 3, No 2, OK 1
  QPushButton* first = nullptr;
  for (TMsgDlgBtn b : buttons) {
    ButtonInfo info = InfoOf(b);
    QAbstractButton* button = box.addButton(info.standard);
    button->setText(QString::fromLatin1(info.caption));
    results[button] = info.result;
    if (first == nullptr) first = qobject_cast<QPushButton*>(button);  // the default button
    int rank = b == mbCancel ? 3 : b == mbNo ? 2 : b == mbOK ? 1 : 0;
    if (rank > escapeRank) {
      escapeRank = rank;
      escape = button;
    }
  }
  if (escape) box.setEscapeButton(escape);
  if (first) box.setDefaultButton(first);
  // The box sizes itself to its text; the frame offers no minimize or
  // maximize.
  SetDialogFrameHints(box);
  RunModalShownHookSoon(box);
  {
    TModalOpenScope open;
    box.exec();
  }
  auto found = results.find(box.clickedButton());
  if (found != results.end()) return found->second;
  return escape ? results[escape] : mrCancel;
}

}  // namespace

int MessageDlg(const std::string& Text, TMsgDlgType Type, std::initializer_list<TMsgDlgBtn> Buttons) {
  const char* caption = CaptionOf(Type);
  std::vector<TMsgDlgBtn> buttons;
  for (TMsgDlgBtn b : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll}) {
    for (TMsgDlgBtn wanted : Buttons)
      if (wanted == b) {
        buttons.push_back(b);
        break;
      }
  }
  if (buttons.empty()) buttons.push_back(mbOK);
  if (!HaveWidgets()) {
    WriteToStandardError(caption ? caption : ApplicationTitle(), Text);
    return EscapeResult(buttons);
  }
  QMessageBox box(ApplicationMainWindow());
  box.setWindowTitle(caption ? QString::fromLatin1(caption) : ToQt(ApplicationTitle()));
  box.setIcon(IconOf(Type));
  box.setText(BoxText(Text));
  box.setTextFormat(Qt::PlainText);
  return RunBox(box, buttons);
}

bool ConfirmYesNo(const std::string& Text) {
  return MessageDlg(Text, mtConfirmation, {mbYes, mbNo}) == mrYes;
}

std::string ExceptionBoxText(const std::string& Message) {
  if (Message.empty() || Message.back() == '.') return Message;
  return Message + ".";
}

void ShowExceptionBox(const std::string& Message) {
  if (!HaveWidgets()) {
    WriteToStandardError(ApplicationTitle(), ExceptionBoxText(Message));
    return;
  }
  QMessageBox box(ApplicationMainWindow());
  box.setWindowTitle(ToQt(ApplicationTitle()));
  box.setIcon(QMessageBox::Critical);
  box.setTextFormat(Qt::PlainText);
  box.setText(BoxText(ExceptionBoxText(Message)));
  RunBox(box, {mbOK});
}

}  // namespace plat
