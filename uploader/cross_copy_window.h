#pragma once
// The server-to-server copy window: copies one file straight from one FTP
// server (the source) to another (the target) without passing the data
// through this computer. The target is put into passive mode, the source is
// told with PORT to connect to the target's passive address, and then the
// source gets RETR and the target STOR for the same name. The window lists
// the copies with their outcome and keeps a history of both conversations.
//
// The program creates the window hidden at start-up and gives it nothing:
// an owner sets SourceEngine, TargetEngine (both logged in) and QueuedFile
// and calls btnTransferClick. The copy itself runs as the window's own
// message WM_CROSSCOPY inside the transfer step's one-second wait.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TOrvex;
class TQKRichEdit;

namespace plat {
class TObject;
}

// Posted by the window to itself (both parameters 0) to run the copy.
inline constexpr plat::UINT WM_CROSSCOPY = plat::WM_USER + 1480;  // 2504

class TfrmCrossServersScript : public QWidget {
 public:
  explicit TfrmCrossServersScript(QWidget* Parent = nullptr);
  ~TfrmCrossServersScript() override;

  // ----- Components -----
  QFrame* Panel2;
  QLabel* LMDLabelFill1;
  QPushButton* btnTransfer;  // never visible: the user cannot start a copy
  QPlainTextEdit* memQueuedFiles;
  QLabel* Panel3;
  TQKRichEdit* memHistory;
  QFrame* Panel1;
  QPushButton* btnOK;

  // ----- Fields -----
  bool CopyRunning = false;  // from the transfer step until the copy has ended
  TOrvex* SourceEngine = nullptr;
  TOrvex* TargetEngine = nullptr;
  std::string QueuedFile;  // the name used in RETR, STOR and the queue line
  bool SourceFailed = false;
  bool TargetFailed = false;
  bool SourceTransferStarted = false;
  bool TargetTransferStarted = false;

  // How often a refused RETR is tried before the copy gives up (each new
  // try after a fresh passive address of the target).
  int MaxRetrTries = 3;
  // While the servers move the data, neither control connection carries
  // anything; the engines' own inactivity watch would end the sessions. It
  // is held off (while no side has failed) for at most this many seconds;
  // after that a silent server is given up by that watch as usual.
  int TransferTimeOut = 3600;

  // ----- Interfaces -----
  // The transfer step: prepares the target (NOOP, TYPE I, PASV) and posts
  // WM_CROSSCOPY, then waits a second while the copy runs. Raises
  // plat::Exception, with nothing sent, when the engines are missing, the
  // same, not logged in, busy with a copy, or when the file name is empty
  // or holds CR, LF or NUL; and when a command fails or the target's
  // passive reply cannot be read (the engines are then asynchronous again).
  void btnTransferClick(plat::TObject* Sender);
  // The window's message procedure: WM_CROSSCOPY runs the copy.
  void WndProc(plat::TMessage& Message);
  // Closes (hides) the window.
  void btnOKClick(plat::TObject* Sender);

  // Notification handlers; the sender tells the side.
  void FTPComp1DataTransferStart(plat::TObject* Sender);
  void FTPComp2DataTransferStart(plat::TObject* Sender);
  void FTPCompDataTransferStart(plat::TObject* Sender);
  void FTPCompDataTransferTerminate(plat::TObject* Sender);
  void FTPCompLineReceived(plat::TObject* Sender, const std::string& Line);
  void FTPCompLineSent(plat::TObject* Sender, const std::string& Line);

  // Waits Seconds by the tick counter, serving the message loop, or until
  // the application ends.
  void DelaySeconds(int Seconds);
  // Adds a line at the end of the history and keeps it in view.
  void AddHistoryLine(const std::string& Line);

  // The window's hidden message window.
  plat::HWND Handle() const { return FHandle; }
  // Lines of the queue and of the history, as shown.
  std::vector<std::string> QueuedLines() const { return FQueueLines; }
  std::vector<std::string> HistoryLines() const;

 private:
  struct SideState;
  void RunCopy();
  void EndCopy();
  void CopySteps();
  // Sends a transfer command on Engine and waits for its first reply.
  std::shared_ptr<SideState> StartTransfer(TOrvex& Engine, const std::string& Command);
  void WaitForFinalReplies(const std::shared_ptr<SideState>& Source, const std::shared_ptr<SideState>& Target);
  void WaitUntilIdle(TOrvex& Engine);
  void NoteSideProgress(TOrvex& Engine, SideState& State);
  void TargetPassive();
  void ReportFailure(TOrvex& Engine, const std::string& Party);
  void AppendToQueueLine(int Index, const std::string& Text);
  void ShowQueue();
  std::string Side(plat::TObject* Sender) const;
  void FollowEngines();
  void LeaveEngines();

  plat::HWND FHandle = 0;
  std::vector<std::string> FQueueLines;
  int FSourceListener = -1;
  int FTargetListener = -1;
  TOrvex* FFollowedSource = nullptr;
  TOrvex* FFollowedTarget = nullptr;
  // Reply handlers left on an engine check it before they touch the window.
  std::shared_ptr<char> FAliveToken = std::make_shared<char>(0);
};
