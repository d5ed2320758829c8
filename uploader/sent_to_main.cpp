#include "uploader/sent_to_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QHelpEvent>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cctype>
#include <charconv>
#include <cmath>

#include "ftpbasics/orvex_paths.h"
#include "platform/number_format.h"
#include "platform/qt/app_window.h"
#include "platform/qt/colours.h"
#include "platform/qt/elided_label.h"
#include "platform/qt/message_box.h"
#include "platform/qt/modal_dialog.h"
#include "platform/qt/wait_panel.h"
#include "components/field_list.h"
#include "components/site_profile.h"
#include "uploader/app_options.h"
#include "uploader/closing_session.h"
#include "uploader/disconnect_message.h"
#include "uploader/exception_log.h"
#include "uploader/global_application.h"
#include "uploader/input_string.h"
#include "uploader/local_file_search.h"
#include "uploader/overwrite_prompt.h"
#include "uploader/send_to_splash.h"

std::vector<std::string> UploadList;
std::uint8_t OverwriteAnswer = owOverwrite;

namespace {

std::string NamePart(const std::string& Path) {
  std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// True when Text holds something besides blanks and control characters.
bool HasContent(const std::string& Text) {
  for (unsigned char c : Text)
    if (c > ' ') return true;
  return false;
}

// A decimal integer, or 0 when the text is not one.
std::int64_t DecimalOrZero(const std::string& Text) {
  std::int64_t value = 0;
  const char* first = Text.data();
  const char* last = first + Text.size();
  if (first != last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return 0;
  return value;
}

// A byte count as the progress label shows it, zero too (the grouping
// leaves zero empty).
std::string ShownCount(std::int64_t Bytes) { return Bytes == 0 ? std::string("0") : plat::FormatGroupedDigits(Bytes); }

// Shows the whole text of a cell that its column cuts short as the cell's
// tool tip; the columns keep their widths.
class WholeTextTips : public QObject {
 public:
  explicit WholeTextTips(QTreeWidget* Tree) : QObject(Tree), tree_(Tree) { Tree->viewport()->installEventFilter(this); }

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::ToolTip || Watched != tree_->viewport()) return false;
    auto* help = static_cast<QHelpEvent*>(Event);
    const QModelIndex index = tree_->indexAt(help->pos());
    const QString text = index.data(Qt::DisplayRole).toString();
    const int room = tree_->visualRect(index).width() - 2 * tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) -
                     (index.data(Qt::DecorationRole).isNull() ? 0 : tree_->iconSize().width() + 4);
    if (!index.isValid() || text.isEmpty() || tree_->fontMetrics().horizontalAdvance(text) <= room) {
      QToolTip::hideText();
      Event->ignore();
      return true;
    }
    QToolTip::showText(help->globalPos(), text, tree_->viewport(), tree_->visualRect(index));
    return true;
  }

 private:
  QTreeWidget* tree_;
};

}  // namespace

TfrmSentToMain::TfrmSentToMain(std::vector<std::string> Arguments)
    : QWidget(nullptr),
      theFtp(nullptr),
      FTPListView(nullptr),
      lvFiles(nullptr),
      OrvexMessenger1(nullptr),
      FArguments(std::move(Arguments)) {
  setObjectName("frmSentToMain");
  setWindowTitle(plat::ToQt(kMainCaption));

  // The engine as the window keeps it; the site profile overwrites several
  // of these before the connection starts.
  theFtp.SetAsynchronous(true);
  theFtp.SetNoopInterval(120);
  theFtp.KeepOpen = true;
  theFtp.NoopStyle = true;
  theFtp.SetInitialDirOnLogin = false;
  theFtp.AutoRetry = true;
  theFtp.SetRetries(3);
  theFtp.RetryInterval = 15;
  theFtp.Username = "anonymous";
  theFtp.Password = OrvexAnonymousPassword;
  theFtp.ServerType = ftpstAutoDetect;
  theFtp.Cache = false;
  theFtp.CacheExpire = 7;
  theFtp.TransferMode = BinaryTransfer;
  theFtp.ProxyType = proxyNone;
  theFtp.ProxyPort = 21;
  theFtp.Passive = false;
  theFtp.StampUpload = false;
  theFtp.CurrentFileSize = 0;
  theFtp.ReconnectQuestion = [this] {
    // Given up here, the engine stays marked as reconnecting until the next
    // connect step: the window has to know that nothing will follow.
    const TReconnectAnswer answer = AskReconnect();
    FReconnectGivenUp = !answer.Retry || ReconnectCount(answer) <= 0;
    return answer;
  };

  theFtp.OnFtpInfo = [this](plat::TObject* s, FtpInfo i, const std::string& t) { theFtpFtpInfo(s, i, t); };
  theFtp.OnFtpNeedInfo = [this](plat::TObject* s, TOrvexInfoNeeded n, std::string& v) { theFtpFtpNeedInfo(s, n, v); };
  theFtp.OnFtpReady = [this](plat::TObject* s) { theFtpFtpReady(s); };
  theFtp.OnLoggedIn = [this](plat::TObject* s) { theFtpLoggedIn(s); };
  theFtp.OnDirectoryChanged = [this](plat::TObject* s) { theFtpDirectoryChanged(s); };
  theFtp.OnFtpQuit = [this](plat::TObject* s) { theFtpFtpQuit(s); };
  theFtp.OnFtpBusy = [this](plat::TObject* s) { theFtpFtpBusy(s); };
  theFtp.OnAborted = [this](plat::TObject* s) { theFtpAborted(s); };
  // Failures reach the log through the messenger; the window follows them
  // too, to tell a failed login and a file that did not go up.
  theFtp.OnFtpError = [this](plat::TObject* s, FtpError e, const std::string& t) { theFtpFtpError(s, e, t); };
  theFtp.OnFileStored = [this](plat::TObject* s) { theFtpFileStored(s); };

  timQuit.SetEnabled(false);
  timQuit.SetInterval(500);
  timQuit.OnTimer = [this] { RunGuarded([this] { timQuitTimer(); }); };

  BuildWindow();
  FormCreate();
}

TfrmSentToMain::~TfrmSentToMain() {
  timQuit.SetEnabled(false);
  timQuit.OnTimer = nullptr;
  if (FCursorSet) QApplication::restoreOverrideCursor();
  // The events point at this window; the engine outlives nothing of it.
  theFtp.OnFtpInfo = nullptr;
  theFtp.OnFtpNeedInfo = nullptr;
  theFtp.OnFtpReady = nullptr;
  theFtp.OnLoggedIn = nullptr;
  theFtp.OnDirectoryChanged = nullptr;
  theFtp.OnFtpQuit = nullptr;
  theFtp.OnFtpBusy = nullptr;
  theFtp.OnAborted = nullptr;
  theFtp.OnFtpError = nullptr;
  theFtp.OnFileStored = nullptr;
  FTPListView.OnRePopulated = nullptr;
  SetExceptionLogSecrets(nullptr);
  if (plat::ApplicationMainWindow() == this) plat::SetApplicationMainWindow(nullptr);
}

void TfrmSentToMain::BuildWindow() {
  resize(451, 447);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Panel2: the pages above the conversation.
  Panel2 = new QWidget(this);
  auto* middle = new QVBoxLayout(Panel2);
  middle->setContentsMargins(10, 10, 10, 10);
  middle->setSpacing(0);
  PageControl1 = new QTabWidget(Panel2);

  tabSendTo = new QWidget;
  auto* sendToLayout = new QVBoxLayout(tabSendTo);
  sendToLayout->setContentsMargins(0, 0, 0, 0);
  sendToLayout->setSpacing(0);
  FTPListView.SetClient(&theFtp);
  FTPListView.SetAccept(false);
  FTPListView.SetWebStyle(false);
  FTPListView.Loaded();
  FTPListView.ReadOnly = true;
  FTPListView.RowSelect = true;
  FTPListView.SetShowSortArrows(true);
  FTPListView.AutoColumnSort = plat::acsSortToggle;
  FTPListView.AutoResort = false;
  FTPListView.OnRePopulated = [this](plat::TObject* s) { FTPListViewRePopulated(s); };
  QWidget* remote = FTPListView.Widget();
  remote->setAutoFillBackground(true);
  sendToLayout->addWidget(remote, 1);
  if (auto* tree = qobject_cast<QTreeWidget*>(remote))
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked,
                     [this] { RunGuarded([this] { FTPListViewDblClick(&FTPListView); }); });
  pnlDirectory = new plat::TElidedLabel(Qt::ElideLeft, tabSendTo);
  pnlDirectory->setFixedHeight(17);
  pnlDirectory->setAutoFillBackground(true);
  {
    // The caption colours of the palette; a dark palette's highlight can
    // be too light for its highlighted text, which then gives way to
    // black or white.
    QPalette p = pnlDirectory->palette();
    const QColor bar = p.color(QPalette::Active, QPalette::Highlight);
    p.setColor(QPalette::Window, bar);
    p.setColor(QPalette::WindowText, plat::ReadableTextOn(bar, p.color(QPalette::Active, QPalette::HighlightedText)));
    pnlDirectory->setPalette(p);
  }
  sendToLayout->addWidget(pnlDirectory);
  PageControl1->addTab(tabSendTo, plat::ToQt("Send to location"));

  TabSheet2 = new QWidget;
  auto* filesLayout = new QVBoxLayout(TabSheet2);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  lvFiles.AddColumn("Filename", 150, plat::taLeftJustify);
  lvFiles.AddColumn("Size", 80, plat::taLeftJustify);
  lvFiles.ReadOnly = true;
  lvFiles.RowSelect = true;
  QWidget* files = lvFiles.Widget();
  files->setAutoFillBackground(true);
  plat::SetBackgroundAndText(*files, kFilesListColor);
  if (auto* tree = qobject_cast<QTreeWidget*>(files)) new WholeTextTips(tree);
  filesLayout->addWidget(files);
  PageControl1->addTab(TabSheet2, plat::ToQt("Files"));
  PageControl1->setCurrentIndex(0);
  middle->addWidget(PageControl1, 1);

  OrvexMessenger1.SetClient(&theFtp);
  OrvexMessenger1.SetStyle(msgClassic);
  OrvexMessenger1.SetReadOnly(true);
  OrvexMessenger1.SetWordWrap(false);
  QWidget* log = OrvexMessenger1.Widget();
  log->setFixedHeight(77);
  plat::SetBackgroundAndText(*log, kLogColor);
  {
    QFont courier("Courier New");
    courier.setPixelSize(11);
    log->setFont(courier);
  }
  middle->addWidget(log);
  outer->addWidget(Panel2, 1);

  // Panel1 along the bottom: the file and progress labels on top, the wait
  // bar below the file label and the buttons at the right. The labels
  // shorten their texts rather than widen the window.
  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(44);
  auto* bottom = new QVBoxLayout(Panel1);
  bottom->setContentsMargins(10, 2, 10, 2);
  bottom->setSpacing(1);
  auto* labels = new QHBoxLayout;
  lblFilename = new plat::TElidedLabel(Qt::ElideMiddle, Panel1);
  // The file label takes what the progress text leaves.
  lblFilename->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  lblProgress = new plat::TElidedLabel(Qt::ElideLeft, Panel1);
  lblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labels->addWidget(lblFilename, 1);
  labels->addWidget(lblProgress);
  bottom->addLayout(labels);
  auto* controls = new QHBoxLayout;
  pnlWait = new plat::TRAWaitPanel(Panel1);
  pnlWait->setFixedSize(162, 14);
  pnlWait->SetActive(false);
  controls->addWidget(pnlWait, 0, Qt::AlignVCenter);
  controls->addStretch(1);
  btnStart = new QPushButton(plat::ToQt("&Start"), Panel1);
  btnStart->setDefault(true);
  btnStart->setAutoDefault(false);
  btnClose = new QPushButton(plat::ToQt("Cancel"), Panel1);
  btnClose->setAutoDefault(false);
  // Enter presses "&Start" wherever the focus is in the window (a widget
  // that would type the key, as an editable text, keeps it); Escape presses
  // "Cancel". A plain window has no default button of its own.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    QObject::connect(enter, &QShortcut::activated, btnStart, [this] { (FRunOver ? btnClose : btnStart)->click(); });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(escape, &QShortcut::activated, btnClose, [this] { btnClose->click(); });
  QObject::connect(btnStart, &QPushButton::clicked, [this] { RunGuarded([this] { btnStartClick(); }); });
  QObject::connect(btnClose, &QPushButton::clicked, [this] { RunGuarded([this] { btnCloseClick(); }); });
  controls->addWidget(btnStart);
  controls->addWidget(btnClose);
  bottom->addLayout(controls);
  outer->addWidget(Panel1);

  SetListColor(kBusyListColor);
  UpdateStartButton();

  // Centred on the screen.
  if (QScreen* screen = QApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

std::string TfrmSentToMain::Caption() const { return plat::FromQt(windowTitle()); }

void TfrmSentToMain::SetListColor(plat::TColor Color) {
  FListColor = Color;
  QWidget* remote = FTPListView.Widget();
  if (!remote) return;
  plat::SetBackgroundAndText(*remote, Color);
}

void TfrmSentToMain::SetHint(const std::string& Text) { FHint = Text; }

bool TfrmSentToMain::CanStart() const {
  return theFtp.LoggedIn && !theFtp.Busy && !FRunning && !FQuitSent && !FClosed;
}

void TfrmSentToMain::UpdateStartButton() {
  if (btnStart) btnStart->setEnabled(CanStart());
}

// ----- Looks -----

void TfrmSentToMain::ShowBusy() {
  if (!FCursorSet) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FCursorSet = true;
  }
  pnlWait->SetActive(true);
  SetListColor(kBusyListColor);
  FBusyLook = true;
}

void TfrmSentToMain::ShowIdle() {
  if (FCursorSet) {
    QApplication::restoreOverrideCursor();
    FCursorSet = false;
  }
  pnlWait->SetActive(false);
  SetListColor(plat::WindowColor());
  FBusyLook = false;
}

// ----- Start-up -----

void TfrmSentToMain::FormCreate() {
  if (plat::ApplicationMainWindow() == nullptr) plat::SetApplicationMainWindow(this);
  InstallAppException();
  // The engine's login password is a secret of its own, beside those of the
  // options.
  SetExceptionLogSecrets([this] { return std::vector<std::string>{theFtp.Password}; });
  FTPListView.LoadSystemImages();
}

void TfrmSentToMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FShownOnce || event->spontaneous()) return;
  FShownOnce = true;
  RunGuarded([this] { FormShow(); });
}

void TfrmSentToMain::FormShow() {
  UploadList.clear();
  CollectFiles();
  CreateGlobalApplication();
  OpenOptions("Default");
  OpenProfile();
  raise();
  activateWindow();
}

void TfrmSentToMain::CollectFiles() {
  UploadList.clear();
  FRunFiles.clear();
  for (std::size_t i = 1; i < FArguments.size(); ++i) {
    // Every argument gets its row; one without a match shows its name as
    // not found, and the run reports it when it comes to it.
    plat::TListItem row;
    if (std::optional<std::string> match = FirstMatch(FArguments[i])) {
      UploadList.push_back(*match);
      row.Caption = NamePart(*match);
      row.SubItems.push_back(std::to_string(LocalFileSize(*match)));
      FRunFiles.push_back({row.Caption, *match});
    } else {
      row.Caption = NamePart(FArguments[i]);
      row.SubItems.push_back(kFileNotFound);
      FRunFiles.push_back({row.Caption, std::string()});
    }
    lvFiles.AddItem(std::move(row));
  }
}

void TfrmSentToMain::OpenProfile() {
  pnlDirectory->setText(plat::ToQt(kLoggingIn));
  ShowBusy();
  const std::string profile = FArguments.empty() ? std::string() : FArguments[0];
  // A profile that cannot be used is said at once: nothing would ever
  // connect.
  const std::string problem = SiteProfileProblem(profile);
  if (problem.empty()) FTPListView.SetProfile(profile);
  setWindowTitle(plat::ToQt(std::string(kMainCaption) + " \"" + NameWithoutExt(profile) + "\""));
  if (!problem.empty()) ConnectionEnded(problem);
}

// ----- Engine and list-view events -----

void TfrmSentToMain::theFtpLoggedIn(plat::TObject*) {
  theFtp.AutoRetry = false;
  // Closed while the login ended: no folder to open any more.
  if (FClosed) return;
  FLoggedInOnce = true;
  FConnectionEnded = false;
  FReconnectGivenUp = false;
  FEndReason.clear();
  ShowIdle();
  UpdateStartButton();
  ShowInDirectoryBar(theFtp.CurrentDirectory, true);
  if (HasContent(FTPListView.DefaultDirectory))
    theFtp.ChangeDirectory(FTPListView.DefaultDirectory);
  else
    theFtp.ListDirectory("");
}

void TfrmSentToMain::theFtpDirectoryChanged(plat::TObject*) {
  // Closed while the folder changed: its listing would only hold up the
  // end of the session.
  if (FClosed) return;
  ShowIdle();
  ShowInDirectoryBar(theFtp.CurrentDirectory, true);
  theFtp.ListDirectory("");
}

void TfrmSentToMain::FTPListViewRePopulated(plat::TObject*) {
  CloseSplash();
  FTPListView.Resort();
}

void TfrmSentToMain::FTPListViewDblClick(plat::TObject*) {
  const int index = FTPListView.SelectedIndex();
  if (index < 0) return;
  const plat::TListItem& item = FTPListView.Item(index);
  if (!FTPListView.IsFolderItem(&item)) return;
  // A copy: the change of folder refills the list, and the row with it.
  const std::string folder = item.Caption;
  theFtp.ChangeDir(folder);
}

void TfrmSentToMain::theFtpFtpBusy(plat::TObject*) {
  ShowBusy();
  UpdateStartButton();
}

void TfrmSentToMain::theFtpFtpReady(plat::TObject*) {
  ShowIdle();
  theFtp.SetAsynchronous(false);
  UpdateStartButton();
}

void TfrmSentToMain::theFtpAborted(plat::TObject*) { ShowIdle(); }

void TfrmSentToMain::theFtpFtpQuit(plat::TObject*) {
  FTPListView.ClearItems();
  UpdateStartButton();
  // A session that ends by itself outside a run (the server went away)
  // leaves nothing to upload to.
  CheckConnectionSoon(std::string());
}

void TfrmSentToMain::theFtpFtpError(plat::TObject*, FtpError, const std::string& text) {
  std::string reason = TrimControlAndBlank(text);
  // A failure without a text of its own is told by the server's refusal.
  if (reason.empty() && !FLastReply.empty() && (FLastReply[0] == '4' || FLastReply[0] == '5')) reason = FLastReply;
  // A file of the run: the engine's outcome of the transfer tells.
  if (FRunning) return;
  // Whatever the kind: when a reconnection follows, the check waits for
  // its end.
  CheckConnectionSoon(reason);
}

void TfrmSentToMain::theFtpFileStored(plat::TObject*) {}

// ----- Failures -----

void TfrmSentToMain::CheckConnectionSoon(const std::string& Reason) {
  if (!Reason.empty()) FEndReason = Reason;
  if (FCheckPosted) return;
  FCheckPosted = true;
  // Once the engine's report has run its course: an error comes before
  // the session's end and before any reconnection decision.
  QTimer::singleShot(0, this, [this] {
    FCheckPosted = false;
    CheckConnection();
  });
}

void TfrmSentToMain::CheckConnection() {
  if (FClosed || FRunning || FQuitSent || FConnectionEnded) return;
  // Still under way: logged in, logging in, or reconnecting.
  if (theFtp.LoggedIn || theFtp.ServerConnected || (theFtp.Reconnecting && !FReconnectGivenUp) || theFtp.Restoring)
    return;
  const std::string reason = FEndReason.empty() ? std::string("the connection was lost") : FEndReason;
  const std::string server = theFtp.Server();
  if (FLoggedInOnce)
    ConnectionEnded("Connection to \"" + server + "\" lost: " + reason);
  else
    ConnectionEnded("Login to \"" + server + "\" failed: " + reason);
}

void TfrmSentToMain::ConnectionEnded(const std::string& Reason) {
  FConnectionEnded = true;
  CloseSplash();
  ShowIdle();
  ShowInDirectoryBar(Reason, false);
  OrvexMessenger1.AddMessage(Reason, mkError);
  UpdateStartButton();
}

void TfrmSentToMain::theFtpFtpInfo(plat::TObject* Sender, FtpInfo info, const std::string& addinfo) {
  auto* engine = dynamic_cast<TQKNMFTP*>(Sender);
  if (info == infoReceived) {
    // The last whole line: a failure that brings no text of its own is
    // told by the server's reply.
    std::string text = addinfo;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t lineStart = text.find_last_of("\r\n");
    text = TrimControlAndBlank(lineStart == std::string::npos ? text : text.substr(lineStart + 1));
    if (!text.empty()) FLastReply = text;
  } else if (info == infoTransferStart) {
    ShowBusy();
    SetHint("Transfering " + NamePart(theFtp.TheFile()) + "...");
    lblFilename->setText(plat::ToQt(FHint));
    FTransferSize = DecimalOrZero(addinfo);
    if (FTransferSize < 0) FTransferSize = 0;
    if (engine) engine->CurrentFileSize = FTransferSize;
    lblFilename->repaint();
  } else if (info == infoProgress) {
    if (!engine) return;
    // 64-bit: files beyond 4 GiB count on instead of wrapping round.
    const std::int64_t done = engine->RestartOffset() + engine->BytesTransferred;
    const std::int64_t size = engine->CurrentFileSize > 0 ? engine->CurrentFileSize : FTransferSize;
    const bool listing = theFtp.Operation == opList || theFtp.Operation == opKeepAliveList;
    lblProgress->setText(plat::ToQt(listing ? ListedText(done) : ProgressText(done, size)));
    QThread::yieldCurrentThread();
  }
}

std::string TfrmSentToMain::ProgressText(std::int64_t Done, std::int64_t Size) {
  std::string text = ShownCount(Done);
  if (Size <= 0) return text;
  const auto percent = static_cast<std::int64_t>(std::floor(100.0L * static_cast<long double>(Done) /
                                                            static_cast<long double>(Size)));
  return text + " of " + plat::FormatGroupedDigits(Size) + " (" + std::to_string(percent) + "%)";
}

std::string TfrmSentToMain::ListedText(std::int64_t Bytes) {
  return ShownCount(Bytes) + (Bytes == 1 ? " byte listed" : " bytes listed");
}

void TfrmSentToMain::theFtpFtpNeedInfo(plat::TObject*, TOrvexInfoNeeded need, std::string& Value) {
  if (need == needOverwrite) {
    if (OverwriteAnswer == owCancel || OverwriteAnswer == owOverwrite || OverwriteAnswer == owResume) {
      showNormal();
      raise();
      activateWindow();
      OverwriteAnswer = AskOverwrite(theFtp.CurrentFile);
      showMinimized();
    }
    switch (OverwriteAnswer) {
      case owCancel:
      case owCancelAll:
        Value = "Cancel";
        break;
      case owResume:
      case owResumeAll:
        Value = "Resume";
        break;
      default:
        Value = "Overwrite";
        break;
    }
    return;
  }
  if (need != needPassword && need != needUsername) return;
  Value.clear();
  auto prompt = std::make_unique<TfrmInputString>();
  prompt->SetCaption("Login to \"" + theFtp.HostName + "\"...");
  prompt->SetQuestion(need == needPassword ? kPasswordQuestion : kUsernameQuestion);
  prompt->SetPasswordChar(need == needPassword ? '*' : '\0');
  prompt->SetAnswer(Value);
  if (prompt->ShowModal() == plat::mrOk) {
    std::string answer = prompt->Answer();
    if (HasContent(answer)) Value = answer;
  }
}

void TfrmSentToMain::FTPListViewEndFileTransfer(const std::string& LocalPath) {
  ShowIdle();
  SetHint(NamePart(LocalPath) + " transferred.");
  lblFilename->setText(plat::ToQt(FHint));
  lblFilename->repaint();
}

// ----- The run and the closing -----

void TfrmSentToMain::btnStartClick() {
  // A second press while the run waits in its nested loop would start a
  // second run inside the first; it is ignored.
  if (FRunning || FClosed || FStarting) return;
  // A keep-alive NOOP may be on its way: it marks the engine busy without
  // telling anyone, so the button is on. The run waits for its reply
  // rather than having the first file refused as "Already busy".
  if (theFtp.LoggedIn && theFtp.Busy && theFtp.Operation == opNoop) {
    FStarting = true;
    theFtp.WaitWhileBusy();
    FStarting = false;
    if (FRunning || FClosed) return;
  }
  if (!CanStart()) {
    // Nothing could be sent: the run is not started, and the user is told.
    std::string why = "Nothing can be sent: ";
    if (FQuitSent)
      why += "the run is over.";
    else if (theFtp.LoggedIn)
      why += "the server is still busy; try again in a moment.";
    else
      why += "not logged in." + (FConnectionEnded ? std::string() : std::string(" The login is still under way."));
    ShowInDirectoryBar(why, false);
    OrvexMessenger1.AddMessage(why, mkError);
    return;
  }
  FRunning = true;
  UpdateStartButton();
  showMinimized();
  ShowBusy();
  // The run works on its own copy: closing the window empties the lists
  // while an upload may still be on the stack.
  const std::vector<TRunFile> files = FRunFiles;
  std::vector<TFileResult> results;
  try {
    for (const TRunFile& f : files) {
      if (FClosed) break;
      results.push_back(UploadOne(f.Name, f.Path));
    }
  } catch (...) {
    ShowIdle();
    FRunning = false;
    UpdateStartButton();
    throw;
  }
  ShowIdle();
  FRunning = false;
  FQuitSent = true;
  theFtp.SetAsynchronous(true);
  theFtp.Quit();
  // Closed meanwhile (the abort question answered Yes): nothing to show.
  if (FClosed) return;
  // Back in view for the end of the run.
  showNormal();
  UpdateStartButton();
  FRunSummary = RunSummaryText(results);
  const bool failed = RunFailed(results);
  if (FRunSummary.empty()) {
    ShowBusy();
    timQuit.SetEnabled(true);
    return;
  }
  // Something did not go up - failed, or cancelled by the user's own
  // answer (no error, but the file is not on the server): the window
  // stays, in view, and says what.
  OrvexMessenger1.AddMessage(FRunSummary, failed ? mkError : mkStatus);
  ShowInDirectoryBar(FRunSummary, false);
  ShowRunOver();
  // The labels of the last transfer would otherwise still read as running.
  lblFilename->setText(QString());
  lblProgress->setText(QString());
  if (theFtp.Busy) ShowBusy();  // until the QUIT is answered
  raise();
  activateWindow();
}

TFileResult TfrmSentToMain::UploadOne(const std::string& Name, const std::string& Path) {
  TFileResult result{Name, TFileOutcome::failed, std::string()};
  if (Path.empty()) {
    result.Reason = kFileNotFound;
    OrvexMessenger1.AddMessage(Name + ": " + kFileNotFound + ", not uploaded", mkError);
    return result;
  }
  theFtp.TransferOutcome = TOrvex::TTransferOutcome();
  theFtp.LastFailureText.clear();
  FTPListView.UploadFiles({Path});
  // The engine's one outcome of the transfer, as it stands.
  const TOrvex::TTransferOutcome& outcome = theFtp.TransferOutcome;
  const std::string text = TrimControlAndBlank(outcome.Text);
  switch (outcome.Result) {
    case TOrvex::transferDone:
      result.Outcome = TFileOutcome::uploaded;
      break;
    case TOrvex::transferCancelled:
      result.Outcome = TFileOutcome::cancelled;
      break;
    case TOrvex::transferAborted:
      result.Reason = "aborted";
      break;
    case TOrvex::transferRefused:
    case TOrvex::transferFailed:
      result.Reason = text.empty() ? std::string(FtpErrorName(outcome.Error)) : text;
      break;
    case TOrvex::transferNone:
    case TOrvex::transferRunning:
      // Refused before anything went out ("Not connected to server"), or
      // the window closed while it ran.
      result.Reason = theFtp.LastFailureText.empty() ? std::string("not sent") : theFtp.LastFailureText;
      break;
  }
  return result;
}

void TfrmSentToMain::ShowRunOver() {
  FRunOver = true;
  btnClose->setText(plat::ToQt("Close"));
  btnStart->setDefault(false);
  btnClose->setDefault(true);
}

void TfrmSentToMain::ShowInDirectoryBar(const std::string& Text, bool IsFolder) {
  pnlDirectory->SetElideMode(IsFolder ? Qt::ElideLeft : Qt::ElideRight);
  pnlDirectory->setText(plat::ToQt(" " + Text));
  pnlDirectory->setToolTip(IsFolder ? QString() : plat::ToQt(Text));
}

void TfrmSentToMain::timQuitTimer() {
  timQuit.SetEnabled(false);
  if (!FClosed) close();
}

void TfrmSentToMain::btnCloseClick() {
  if (!FClosed) close();
}

void TfrmSentToMain::FormCloseQuery(bool& CanClose) {
  CanClose = true;
  if (!theFtp.Busy) return;
  // The question waits in a modal loop in which timQuit can tick again;
  // one question at a time.
  if (FAskingClose) {
    CanClose = false;
    return;
  }
  FAskingClose = true;
  int answer = plat::mrNo;
  try {
    answer = plat::MessageDlg(kAbortQuestion, plat::mtWarning, {plat::mbYes, plat::mbNo});
  } catch (...) {
    FAskingClose = false;
    throw;
  }
  FAskingClose = false;
  if (answer != plat::mrYes) {
    CanClose = false;
    return;
  }
  if (theFtp.ServerConnected && theFtp.Busy) theFtp.Abort();
  // The closing that follows sends the QUIT, once the aborted operation
  // has ended, and ends the session within its bounds.
  FEndSessionOnClose = true;
  ShowBusy();
}

void TfrmSentToMain::closeEvent(QCloseEvent* event) {
  if (FClosed) {
    event->accept();
    return;
  }
  bool canClose = true;
  RunGuarded([&] {
    try {
      FormCloseQuery(canClose);
    } catch (...) {
      canClose = false;
      throw;
    }
  });
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  RunGuarded([this] { FormClose(); });
}

void TfrmSentToMain::FormClose() {
  FClosed = true;
  timQuit.SetEnabled(false);
  // A run still on the stack (closed with "Yes" to the abort question) must
  // not go on with the next file: the list view lets go of the engine, and
  // the upload queue takes no engine for the files that are left.
  FTPListView.SetClient(nullptr);
  UploadList.clear();
  if (FEndSessionOnClose) {
    // The window goes at once (a splash still up goes with it, as it would
    // with the program); the server gets a few seconds at most to end the
    // aborted operation and the session, then the connection is closed
    // whatever it does, and the program can end.
    hide();
    CloseSplash();
    EndSessionForClosing(theFtp, ClosingBoundsFor(theFtp));
  }
  try {
    CloseOptions();
  } catch (...) {
    FreeGlobalApplication();
    if (OnClosed) OnClosed();
    throw;
  }
  FreeGlobalApplication();
  if (OnClosed) OnClosed();
}
