#include "uploader/cross_copy_window.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/qk_rich_edit.h"
#include "engine/orvex.h"
#include "ftpbasics/orvex_kinds.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "platform/qt/message_box.h"
#include "uploader/cross_copy_port.h"

namespace {

constexpr const char* kCaption = "Cross Servers Queing...";
constexpr const char* kTextNeedsEngines = "The copy needs two different engines, both logged in";
constexpr const char* kTextBadFileName = "The file name cannot be sent to a server";
constexpr const char* kTextCopyRunning = "A copy is already running";
constexpr const char* kTextBadPasvReply = "The receiving server's passive reply cannot be used: ";

// Rounds of a wait that has its own end (a posted completion) before it
// gives up; each round serves whatever the loop has.
constexpr int kIdleWaitRounds = 2000;

bool HasLineBreakOrNul(const std::string& Text) {
  return Text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A history line is one line: control characters a server sent become
// blanks, so they cannot start lines of their own.
std::string OneLine(const std::string& Text) {
  std::string line = Text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

// The three-digit code of a reply, 0 when it has none.
int ReplyCodeOf(const std::string& Reply) {
  if (Reply.size() < 3) return 0;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (Reply[i] < '0' || Reply[i] > '9') return 0;
    code = code * 10 + (Reply[i] - '0');
  }
  return code;
}

bool IsBlankText(const std::string& Text) {
  for (char c : Text)
    if (static_cast<unsigned char>(c) > 0x20) return false;
  return true;
}

}  // namespace

// What one side's transfer command has heard so far. Shared with the reply
// handler, which may outlive the copy on an engine that never answered.
struct TfrmCrossServersScript::SideState {
  bool FirstReply = false;  // a reply of any kind came
  bool Started = false;     // a preliminary (1xx) reply came
  bool Finished = false;    // the final reply came
  bool Succeeded = false;   // ... and it was 2xx
  bool StartShown = false;
  bool EndShown = false;
  std::string Reply;        // the last reply line
};

TfrmCrossServersScript::TfrmCrossServersScript(QWidget* Parent) : QWidget(Parent) {
  setObjectName("frmCrossServersScript");
  setWindowTitle(kCaption);
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  resize(328, 403);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedHeight(34);
  auto* top = new QHBoxLayout(Panel2);
  LMDLabelFill1 = new QLabel("Queued files...", Panel2);
  LMDLabelFill1->setObjectName("LMDLabelFill1");
  QFont labelFont("Arial");
  labelFont.setPixelSize(19);
  LMDLabelFill1->setFont(labelFont);
  QPalette navy = LMDLabelFill1->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
  LMDLabelFill1->setPalette(navy);
  btnTransfer = new QPushButton("Transfer", Panel2);
  btnTransfer->setObjectName("btnTransfer");
  btnTransfer->setVisible(false);
  top->addWidget(LMDLabelFill1, 1);
  top->addWidget(btnTransfer);
  layout->addWidget(Panel2);

  memQueuedFiles = new QPlainTextEdit(this);
  memQueuedFiles->setObjectName("memQueuedFiles");
  memQueuedFiles->setReadOnly(true);
  memQueuedFiles->setFixedHeight(202);
  memQueuedFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont italic = memQueuedFiles->font();
  italic.setItalic(true);
  memQueuedFiles->setFont(italic);
  layout->addWidget(memQueuedFiles);

  Panel3 = new QLabel(" History...", this);
  Panel3->setObjectName("Panel3");
  Panel3->setFixedHeight(13);
  QFont bold = Panel3->font();
  bold.setBold(true);
  Panel3->setFont(bold);
  Panel3->setPalette(navy);
  layout->addWidget(Panel3);

  memHistory = new TQKRichEdit();
  memHistory->SetReadOnly(false);
  memHistory->SetWordWrap(false);
  memHistory->SetFontName("Courier New");
  QWidget* history = memHistory->Widget();
  history->setObjectName("memHistory");
  history->setParent(this);
  QPalette grey = history->palette();
  grey.setColor(QPalette::Base, QColor(0xE5, 0xE5, 0xE5));
  history->setPalette(grey);
  layout->addWidget(history, 1);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(34);
  auto* bottom = new QHBoxLayout(Panel1);
  btnOK = new QPushButton("Close", Panel1);
  btnOK->setObjectName("btnOK");
  bottom->addStretch(1);
  bottom->addWidget(btnOK);
  layout->addWidget(Panel1);

  connect(btnTransfer, &QPushButton::clicked, this, [this] { btnTransferClick(nullptr); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(nullptr); });

  FHandle = plat::AllocateHWnd([this](plat::HWND, plat::TMessage& Message) { WndProc(Message); });
}

TfrmCrossServersScript::~TfrmCrossServersScript() {
  LeaveEngines();
  plat::DeallocateHWnd(FHandle);
  delete memHistory;  // its widget goes with it unless the window took it first
}

// ----- Queue and history -----

void TfrmCrossServersScript::ShowQueue() {
  std::string text;
  for (std::size_t i = 0; i < FQueueLines.size(); ++i) {
    if (i) text += '\n';
    text += FQueueLines[i];
  }
  memQueuedFiles->setPlainText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void TfrmCrossServersScript::AppendToQueueLine(int Index, const std::string& Text) {
  if (Index < 0 || Index >= static_cast<int>(FQueueLines.size())) return;
  FQueueLines[static_cast<std::size_t>(Index)] += Text;
  ShowQueue();
}

std::vector<std::string> TfrmCrossServersScript::HistoryLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < memHistory->LineCount(); ++i) lines.push_back(memHistory->Line(i));
  return lines;
}

void TfrmCrossServersScript::AddHistoryLine(const std::string& Line) {
  memHistory->AddLine(OneLine(Line));
  const int all = memHistory->LineCount();
  memHistory->GotoLine(all - 1);
  // Select the caret's whole line.
  const int caretLine = memHistory->GetCaretLine();
  const int start = static_cast<int>(memHistory->Perform(plat::EM_LINEINDEX, static_cast<plat::WPARAM>(caretLine)));
  if (start >= 0) {
    const std::string text = memHistory->Line(caretLine);
    memHistory->SetSelStart(start);
    memHistory->SetSelLength(static_cast<int>(QString::fromUtf8(text.data(), static_cast<int>(text.size())).size()));
  }
  const int shown = memHistory->GetVisibleLineCount();
  if (shown < all) memHistory->ScrollToLine(all - shown);
}

std::string TfrmCrossServersScript::Side(plat::TObject* Sender) const {
  return Sender != nullptr && Sender == SourceEngine ? "Source: " : "Target: ";
}

// ----- Notification handlers -----

void TfrmCrossServersScript::FTPComp1DataTransferStart(plat::TObject*) { SourceTransferStarted = true; }

void TfrmCrossServersScript::FTPComp2DataTransferStart(plat::TObject*) { TargetTransferStarted = true; }

void TfrmCrossServersScript::FTPCompDataTransferStart(plat::TObject* Sender) {
  AddHistoryLine("! " + Side(Sender) + "Transfer started.");
}

void TfrmCrossServersScript::FTPCompDataTransferTerminate(plat::TObject* Sender) {
  AddHistoryLine("! " + Side(Sender) + "Transfer ended.");
}

void TfrmCrossServersScript::FTPCompLineReceived(plat::TObject* Sender, const std::string& Line) {
  AddHistoryLine("< " + Side(Sender) + Line);
}

void TfrmCrossServersScript::FTPCompLineSent(plat::TObject* Sender, const std::string& Line) {
  // Whoever reports the line, a password never reaches the history.
  AddHistoryLine("> " + Side(Sender) + MaskedCommandText(Line));
}

// The engines report what goes over their control connections to their
// info listeners: sent lines with their CR LF, received text a whole line or
// several at a time (or nothing), secrets masked.
void TfrmCrossServersScript::FollowEngines() {
  LeaveEngines();
  auto follow = [this](TOrvex* Engine) {
    return Engine->AddInfoListener([this](plat::TObject* Sender, FtpInfo Info, const std::string& Text) {
      if (Info == infoSent) {
        std::string line = Text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        FTPCompLineSent(Sender, line);
      } else if (Info == infoReceived) {
        std::size_t start = 0;
        while (start <= Text.size()) {
          std::size_t end = Text.find_first_of("\r\n", start);
          if (end == std::string::npos) end = Text.size();
          const std::string line = Text.substr(start, end - start);
          if (!IsBlankText(line)) FTPCompLineReceived(Sender, line);
          start = end + 1;
        }
      }
    });
  };
  FFollowedSource = SourceEngine;
  FFollowedTarget = TargetEngine;
  FSourceListener = follow(SourceEngine);
  FTargetListener = follow(TargetEngine);
}

void TfrmCrossServersScript::LeaveEngines() {
  if (FFollowedSource && FSourceListener > 0) FFollowedSource->RemoveInfoListener(FSourceListener);
  if (FFollowedTarget && FTargetListener > 0) FFollowedTarget->RemoveInfoListener(FTargetListener);
  FFollowedSource = FFollowedTarget = nullptr;
  FSourceListener = FTargetListener = -1;
}

// ----- Waiting -----

void TfrmCrossServersScript::DelaySeconds(int Seconds) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const std::uint32_t start = plat::GetTickCount();
  for (;;) {
    const std::uint32_t elapsed = plat::GetTickCount() - start;
    if (Seconds <= 0 || elapsed / 1000u >= static_cast<std::uint32_t>(Seconds)) return;
    if (loop.Terminated()) return;
    // Waits for work instead of spinning: the rest of the second is idle.
    loop.HandleMessageFor(static_cast<std::uint32_t>(Seconds) * 1000u - elapsed);
  }
}

void TfrmCrossServersScript::WaitUntilIdle(TOrvex& Engine) {
  // A finished command's completion is posted; an unfinished one ends by
  // its reply or by the engine's inactivity watch.
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  for (int round = 0; round < kIdleWaitRounds && Engine.Busy && !loop.Terminated(); ++round)
    loop.HandleMessageFor(100);
}

// ----- The transfer step -----

void TfrmCrossServersScript::btnTransferClick(plat::TObject*) {
  if (CopyRunning) throw plat::Exception(kTextCopyRunning);
  if (!SourceEngine || !TargetEngine || SourceEngine == TargetEngine || !SourceEngine->ServerConnected ||
      !TargetEngine->ServerConnected || !SourceEngine->LoggedIn || !TargetEngine->LoggedIn)
    throw plat::Exception(kTextNeedsEngines);
  if (QueuedFile.empty() || HasLineBreakOrNul(QueuedFile)) throw plat::Exception(kTextBadFileName);

  CopyRunning = true;
  FollowEngines();
  TargetEngine->SetAsynchronous(false);
  SourceEngine->SetAsynchronous(false);
  try {
    TargetEngine->SendCommand("NOOP");
    TargetEngine->SendCommand("TYPE I");
    TargetPassive();
  } catch (const std::exception& E) {
    AddHistoryLine(std::string("!! Error: ") + E.what());
    TargetEngine->SetAsynchronous(true);
    SourceEngine->SetAsynchronous(true);
    LeaveEngines();
    CopyRunning = false;
    throw;
  }
  plat::PostMessage(FHandle, WM_CROSSCOPY, 0, 0);
  DelaySeconds(1);
}

// PASV on the target; its announced address becomes the next PORT argument
// of the source. A reply that does not read as one is not passed on.
void TfrmCrossServersScript::TargetPassive() {
  TargetEngine->SendCommand("PASV");
  CrossPortArgument = PasvPortArgument(TargetEngine->TransactionReply);
  // The reply is shown: a password the server echoes in it stays masked.
  if (CrossPortArgument.empty())
    throw plat::Exception(kTextBadPasvReply + TargetEngine->SecretFreeText(TargetEngine->TransactionReply));
}

void TfrmCrossServersScript::WndProc(plat::TMessage& Message) {
  if (Message.Msg == WM_CROSSCOPY) {
    RunCopy();
    return;
  }
  Message.Result = plat::DefWindowProc(FHandle, Message);
}

void TfrmCrossServersScript::btnOKClick(plat::TObject*) { close(); }

// ----- The copy -----

void TfrmCrossServersScript::RunCopy() {
  if (!CopyRunning || !SourceEngine || !TargetEngine) return;  // a stray message
  try {
    try {
      CopySteps();
    } catch (const std::exception& E) {
      AddHistoryLine(std::string("!! Error: ") + E.what());
      throw;
    }
  } catch (...) {
    EndCopy();
    throw;
  }
  EndCopy();
}

void TfrmCrossServersScript::EndCopy() {
  // An engine still busy would ignore the switch back. The wait serves the
  // loop; what escapes it must not stop the engines being set back.
  try {
    WaitUntilIdle(*TargetEngine);
    WaitUntilIdle(*SourceEngine);
  } catch (...) {
  }
  TargetEngine->SetAsynchronous(true);
  SourceEngine->SetAsynchronous(true);
  LeaveEngines();
  CopyRunning = false;
}

void TfrmCrossServersScript::NoteSideProgress(TOrvex& Engine, SideState& State) {
  if (State.Started && !State.StartShown) {
    State.StartShown = true;
    if (&Engine == SourceEngine)
      FTPComp1DataTransferStart(&Engine);
    else
      FTPComp2DataTransferStart(&Engine);
    FTPCompDataTransferStart(&Engine);
  }
  if (State.Started && State.Finished && !State.EndShown) {
    State.EndShown = true;
    FTPCompDataTransferTerminate(&Engine);
  }
}

std::shared_ptr<TfrmCrossServersScript::SideState> TfrmCrossServersScript::StartTransfer(TOrvex& Engine,
                                                                                        const std::string& Command) {
  auto state = std::make_shared<SideState>();
  // The handler stays installed for the final reply after a preliminary
  // one; the transfer command then stays the engine's running operation.
  std::weak_ptr<char> alive = FAliveToken;
  TOrvexReplyHandler handler = [this, alive, state](TOrvex* E, const std::string& Reply) {
    state->FirstReply = true;
    state->Reply = Reply;
    E->LastLineRecv = Reply;
    E->LastValue = ReplyCodeOf(Reply);
    if (!Reply.empty() && Reply[0] == '1') {
      state->Started = true;
    } else {
      state->Finished = true;
      state->Succeeded = !Reply.empty() && Reply[0] == '2';
      E->FinishOperation();
    }
    // The history hears of it at once, while the window is there.
    if (!alive.expired() && CopyRunning) NoteSideProgress(*E, *state);
  };
  if (!Engine.Quote(Command, handler)) {
    state->FirstReply = state->Finished = true;
    state->Reply = Engine.LastFailureText;
    WaitUntilIdle(Engine);
    return state;
  }
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  // Ends with the reply, or when the engine's inactivity watch or a lost
  // connection has ended the command.
  while (!state->FirstReply && Engine.Busy && Engine.ServerConnected && !loop.Terminated())
    loop.HandleMessageFor(100);
  if (!state->FirstReply) state->Finished = true;
  NoteSideProgress(Engine, *state);
  if (state->Finished) WaitUntilIdle(Engine);
  return state;
}

void TfrmCrossServersScript::WaitForFinalReplies(const std::shared_ptr<SideState>& Source,
                                                 const std::shared_ptr<SideState>& Target) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const std::uint32_t start = plat::GetTickCount();
  auto running = [](TOrvex& Engine, SideState& State) {
    if (State.Finished) return false;
    if (!Engine.Busy || !Engine.ServerConnected) {
      State.Finished = true;  // ended without a final reply
      return false;
    }
    return true;
  };
  for (;;) {
    const bool sourceRuns = running(*SourceEngine, *Source);
    const bool targetRuns = running(*TargetEngine, *Target);
    NoteSideProgress(*SourceEngine, *Source);
    NoteSideProgress(*TargetEngine, *Target);
    if (!sourceRuns && !targetRuns) break;
    if (loop.Terminated()) break;
    // While the data is on its way (each side moving it or done with it
    // well), silence on the control connections is expected, for a while.
    // Once a side has failed, the other one is left to its own watch.
    const std::uint32_t elapsed = plat::GetTickCount() - start;
    auto moving = [](bool Runs, const SideState& State) { return Runs ? State.Started : State.Succeeded; };
    if (moving(sourceRuns, *Source) && moving(targetRuns, *Target) &&
        elapsed / 1000u < static_cast<std::uint32_t>(TransferTimeOut)) {
      if (sourceRuns) SourceEngine->NoteActivity();
      if (targetRuns) TargetEngine->NoteActivity();
    }
    loop.HandleMessageFor(100);
  }
  WaitUntilIdle(*SourceEngine);
  WaitUntilIdle(*TargetEngine);
}

void TfrmCrossServersScript::ReportFailure(TOrvex& Engine, const std::string& Party) {
  const std::string host = !Engine.HostName.empty() ? Engine.HostName : Engine.Server();
  plat::MessageDlg("Failure reported from \"" + host + "\"" + Party, plat::mtError, {plat::mbOK});
}

void TfrmCrossServersScript::CopySteps() {
  SourceEngine->SendCommand("TYPE I");
  if (!CrossPortArgument.empty()) SourceEngine->SendCommand("PORT " + CrossPortArgument);
  FQueueLines.push_back("Queueing " + QueuedFile);
  const int queueIndex = static_cast<int>(FQueueLines.size()) - 1;
  ShowQueue();

  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  std::shared_ptr<SideState> source;
  bool retrTaken = false;
  for (int tries = 0; tries < MaxRetrTries && !loop.Terminated() && SourceEngine->ServerConnected; ++tries) {
    source = StartTransfer(*SourceEngine, "RETR " + QueuedFile);
    if (source->Started || source->Succeeded) {
      retrTaken = true;
      break;
    }
    // No further try when the source is gone, the application is ending,
    // or the RETR is still waiting for its reply.
    if (tries + 1 >= MaxRetrTries || !SourceEngine->ServerConnected || loop.Terminated() || SourceEngine->Busy)
      break;
    // Refused: perhaps the source could not reach the target's address.
    // Try again with a fresh one.
    TargetPassive();
    SourceEngine->SendCommand("PORT " + CrossPortArgument);
    plat::Sleep(10);
    loop.ProcessMessages();
  }

  SourceFailed = TargetFailed = false;
  SourceTransferStarted = TargetTransferStarted = false;
  if (!retrTaken) {
    // Nothing will come from the source: a STOR now would only leave an
    // empty file on the target.
    SourceFailed = true;
  } else {
    // The source's transfer has begun already, before the flags were
    // cleared for this exchange.
    if (source->Started) FTPComp1DataTransferStart(SourceEngine);
    NoteSideProgress(*SourceEngine, *source);
    std::shared_ptr<SideState> target = StartTransfer(*TargetEngine, "STOR " + QueuedFile);
    WaitForFinalReplies(source, target);
    if (!target->Started && !target->Succeeded) {
      // The target refused the file itself: that is the command's failure.
      throw plat::Exception("Command failed: " + (target->Reply.empty() ? std::string("no reply")
                                                                        : TargetEngine->SecretFreeText(target->Reply)));
    }
    SourceFailed = !source->Succeeded;
    TargetFailed = !target->Succeeded;
  }

  if (SourceFailed) {
    ReportFailure(*SourceEngine, " ( Sending party )");
    AppendToQueueLine(queueIndex, " ... Failure!");
  }
  if (TargetFailed) {
    ReportFailure(*TargetEngine, " ( Receiving host )");
    AppendToQueueLine(queueIndex, " ... Failure!");
  }
  AppendToQueueLine(queueIndex, " ... Gone!");
  plat::Sleep(100);

  // Each server's data port back to the local end of its own control
  // connection; a session that is gone, or whose command never ended (the
  // application is closing), is left alone.
  if (TargetEngine->ServerConnected && !TargetEngine->Busy) {
    CrossPortArgument = GetPortArgument(*TargetEngine);
    if (!CrossPortArgument.empty()) TargetEngine->SendCommand("PORT " + CrossPortArgument);
  }
  if (SourceEngine->ServerConnected && !SourceEngine->Busy) {
    CrossPortArgument = GetPortArgument(*SourceEngine);
    if (!CrossPortArgument.empty()) SourceEngine->SendCommand("PORT " + CrossPortArgument);
  }
}
