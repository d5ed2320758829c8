#pragma once
// The uploader's main window: the remote folder of the site (a list view
// bound to the window's engine), the local files named on the command line,
// the FTP conversation, a directory bar, a file and a progress label, a wait
// bar, and the buttons "&Start" and "Cancel".
//
// Showing the window the first time collects the files, makes the
// application folders, reads the options and opens the site profile, which
// starts the connection. After the login the window opens the profile's
// folder; "&Start" uploads the files into the shown folder one after the
// other, sends QUIT and closes the window half a second later - unless a
// file did not go up: the window then stays open and says which and why.
// A connection that cannot be made (a profile that cannot be used, a failed
// lookup, connect or login, a time-out) ends the "Logging in..." state with
// the reason in the directory bar and the log; "&Start" stays disabled
// until a login succeeds. Closing the window while the engine is busy asks
// first.
//
// Texts are UTF-8 throughout; they become QStrings only at the widgets.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/orvex_list_view.h"
#include "components/orvex_messenger.h"
#include "components/qk_nmftp.h"
#include "platform/color.h"
#include "platform/message_loop.h"
#include "platform/qt/elided_label.h"
#include "platform/qt/list_view.h"
#include "uploader/run_summary.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QCloseEvent;
class QShowEvent;

namespace plat {
class TRAWaitPanel;
}

// The full local paths to upload, one per argument that matched, in
// argument order. Filled when the window is first shown, emptied when it
// closes.
extern std::vector<std::string> UploadList;
// The last answer of the overwrite prompt (the codes of AskOverwrite);
// 2, overwrite this file, until the first prompt.
extern std::uint8_t OverwriteAnswer;

// Texts of the window.
inline constexpr const char* kMainCaption = "Send-To";
inline constexpr const char* kApplicationTitle = "FTP Skiffward";
inline constexpr const char* kLoggingIn = "Logging in...";
inline constexpr const char* kAbortQuestion = "Do you want to abort the current process ?";
inline constexpr const char* kPasswordQuestion = "Password needed for login:";
inline constexpr const char* kUsernameQuestion = "Username needed for login:";
// The Files page's size column of an argument that matched nothing.
inline constexpr const char* kFileNotFound = "not found";

// The remote list's background while busy (grey E5E5E5; when idle it has
// the system's window colour, plat::WindowColor), the Files list's (grey
// F2F2F2) and the conversation log's (pale yellow). Each comes with a text
// colour that reads on it (plat::SetBackgroundAndText).
inline constexpr plat::TColor kBusyListColor{0xE5, 0xE5, 0xE5};
inline constexpr plat::TColor kFilesListColor{0xF2, 0xF2, 0xF2};
inline constexpr plat::TColor kLogColor{0xFF, 0xFF, 0xF0};

class TfrmSentToMain : public QWidget {
 public:
  // Arguments are the program's arguments after the program name: the
  // profile path first, then the local files.
  explicit TfrmSentToMain(std::vector<std::string> Arguments);
  ~TfrmSentToMain() override;

  // ----- Looks -----
  void ShowBusy();
  void ShowIdle();
  // The directory bar: a folder loses its start when too long (its end
  // names it), a message its end, and shows whole in the tool tip.
  void ShowInDirectoryBar(const std::string& Text, bool IsFolder);
  bool BusyLook() const { return FBusyLook; }
  plat::TColor ListColor() const { return FListColor; }

  // ----- Start-up -----
  void FormCreate();
  void FormShow();
  void CollectFiles();
  void OpenProfile();

  // ----- Engine and list-view events -----
  void theFtpLoggedIn(plat::TObject* Sender);
  void theFtpDirectoryChanged(plat::TObject* Sender);
  void FTPListViewRePopulated(plat::TObject* Sender);
  void FTPListViewDblClick(plat::TObject* Sender);
  void theFtpFtpBusy(plat::TObject* Sender);
  void theFtpFtpReady(plat::TObject* Sender);
  void theFtpAborted(plat::TObject* Sender);
  void theFtpFtpQuit(plat::TObject* Sender);
  void theFtpFtpInfo(plat::TObject* Sender, FtpInfo info, const std::string& addinfo);
  void theFtpFtpNeedInfo(plat::TObject* Sender, TOrvexInfoNeeded need, std::string& Value);
  void theFtpFtpError(plat::TObject* Sender, FtpError error, const std::string& text);
  void theFtpFileStored(plat::TObject* Sender);
  // The progress label's text: the bytes done, with the size and the share
  // done when the size is known ("983,146,924 of 1,073,741,824 (91%)").
  static std::string ProgressText(std::int64_t Done, std::int64_t Size);
  // The progress label's text while a listing is read: what it counts
  // ("138,668 bytes listed").
  static std::string ListedText(std::int64_t Bytes);
  // Bound to nothing; kept for callers that report a finished file.
  void FTPListViewEndFileTransfer(const std::string& LocalPath);

  // ----- The run and the closing -----
  void btnStartClick();
  void btnCloseClick();
  void timQuitTimer();
  void FormCloseQuery(bool& CanClose);
  void FormClose();

  // ----- Failures -----
  // Ends the "Logging in..." state (or an idle session) for Reason: the
  // splash closes, the busy look ends, the directory bar and the log say
  // why, and "&Start" stays disabled.
  void ConnectionEnded(const std::string& Reason);
  // What the last run left undone ("" when every file went up).
  const std::string& RunSummary() const { return FRunSummary; }
  // "&Start" can start a run: logged in, idle, no run yet.
  bool CanStart() const;
  // The run is over and the window stays: "Cancel" has nothing left to
  // cancel and reads "Close", and Enter presses it too.
  void ShowRunOver();

  // True once the window has closed (FormClose ran).
  bool Closed() const { return FClosed; }
  // Told once the window has closed; the program's main block ends the
  // message loop from here.
  std::function<void()> OnClosed;

  // The application-wide hint text (no status bar shows it here).
  const std::string& Hint() const { return FHint; }
  // The window caption as UTF-8.
  std::string Caption() const;
  const std::vector<std::string>& Arguments() const { return FArguments; }

  // ----- Components, in the order of the window's layout -----
  QWidget* Panel1;
  plat::TElidedLabel* lblFilename;
  plat::TElidedLabel* lblProgress;
  QPushButton* btnStart;
  QPushButton* btnClose;
  plat::TRAWaitPanel* pnlWait;
  QWidget* Panel2;
  QTabWidget* PageControl1;
  QWidget* tabSendTo;
  plat::TElidedLabel* pnlDirectory;
  QWidget* TabSheet2;
  // The engine first: the views that follow it are destroyed before it.
  TQKNMFTP theFtp;
  TOrvexListView FTPListView;
  plat::TExtListView lvFiles;
  TOrvexMessenger OrvexMessenger1;
  plat::TTimer timQuit;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  void SetListColor(plat::TColor Color);
  void SetHint(const std::string& Text);
  void UpdateStartButton();
  // After an error or the session's end outside a run: when the engine
  // has given the connection up for good, ConnectionEnded.
  void CheckConnectionSoon(const std::string& Reason);
  void CheckConnection();
  // One file of the run, and what became of it.
  TFileResult UploadOne(const std::string& Name, const std::string& Path);

  std::vector<std::string> FArguments;
  std::string FHint;
  plat::TColor FListColor = kBusyListColor;
  bool FBusyLook = false;
  bool FCursorSet = false;
  bool FShownOnce = false;
  bool FClosed = false;
  bool FRunning = false;      // an upload run is on the stack
  bool FStarting = false;     // "&Start" waits for a keep-alive reply
  bool FAskingClose = false;  // the abort question is up
  bool FEndSessionOnClose = false;  // "Yes" to it: the closing ends the session, bounded
  bool FRunOver = false;      // ShowRunOver: the button reads "Close"
  // The size of the file in transfer; the engine's slot for it is 32-bit.
  std::int64_t FTransferSize = 0;

  // Every file argument in order: the name the Files page shows and the
  // path it matched (empty: nothing matched).
  struct TRunFile {
    std::string Name;
    std::string Path;
  };
  std::vector<TRunFile> FRunFiles;
  bool FLoggedInOnce = false;
  bool FQuitSent = false;          // the run's (or the closing's) QUIT went out
  bool FConnectionEnded = false;   // ConnectionEnded has spoken
  bool FCheckPosted = false;
  bool FReconnectGivenUp = false;  // the reconnect question was answered Cancel
  std::string FEndReason;          // why the connection ended, for the check
  std::string FLastReply;          // the server's last reply line
  std::string FRunSummary;
};
