#include "components/orvex_list_view.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "components/field_list.h"
#include "components/remote_rows.h"
#include "ftpbasics/orvex_dates.h"
#include "ftpbasics/orvex_paths.h"
#include "platform/number_format.h"
#include "platform/message_loop.h"
#include "platform/number_text.h"
#include "platform/qt/shell_file_info.h"
#include "platform/text_case.h"

namespace {

// Longest dropped name kept: the shell's buffer of 255 with its zero.
constexpr std::size_t kDroppedNameLimit = 254;

// The extension of Name with its dot ("" for none): from the last dot after
// the last path separator.
std::string ExtensionOf(const std::string& Name) {
  std::size_t dot = Name.find_last_of("./\\");
  if (dot == std::string::npos || Name[dot] != '.') return {};
  return Name.substr(dot);
}

// The busy cursor while the rows are rebuilt; back to normal however the
// rebuild ends.
class BusyCursor {
 public:
  void Show() {
    if (shown_ || !QGuiApplication::instance()) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    shown_ = true;
  }
  void Hide() {
    if (!shown_) return;
    QGuiApplication::restoreOverrideCursor();
    shown_ = false;
  }
  ~BusyCursor() { Hide(); }

 private:
  bool shown_ = false;
};

}  // namespace

TOrvexListView::TOrvexListView(plat::TComponent* Owner) : plat::TExtListView(Owner) {
  DisplayDirectories = true;
  plat::TShellFileInfo info;
  plat::ShellFileInfo(WindowsDir(), false, info);
  FFolderIconIndex = info.IconIndex;
  Ascending = true;
  FBinding.OnEngineGone = [this] {
    // The rows under way are read from the engine's lists.
    AbandonFill();
    FInfoSlot = -1;
    FListingDoneSlot = -1;
    FIndexFileSlot = -1;
  };
}

TOrvexListView::~TOrvexListView() {
  AbandonFill();
  if (FFillWindow) plat::DeallocateHWnd(FFillWindow);
  FBinding.OnEngineGone = nullptr;
  FBinding.Withdraw();
}

void TOrvexListView::Loaded() {
  ClearColumns();
  AddColumn("Name", 128, plat::taLeftJustify);
  AddColumn("Size", 84, plat::taRightJustify);
  AddColumn("Modified", 108, plat::taLeftJustify);
  AddColumn("Attributes", 80, plat::taLeftJustify);
  AddColumn("Type", 108, plat::taLeftJustify);
  AddColumn("Description", 128, plat::taLeftJustify);
  FitColumnsToTheirTexts();
  SetAccept(FAccept);
  SetWebStyle(FWebStyle);
  SetAutoArrange(true);
}

void TOrvexListView::FitColumnsToTheirTexts() {
  // What the columns must show whole in the view's real font: a date with
  // its time in the system's format, sizes up to a terabyte, every
  // attributes text, and each type name of the listing.
  std::vector<std::string> dates;
  for (int hour : {8, 20})
    dates.push_back(plat::DateTimeToStr(plat::EncodeDate(2000, 12, 28) + plat::EncodeTime(hour, 58, 58, 0)));
  SetColumnFit(1, {plat::FormatGroupedDigits(kWidestShownSize)}, false);
  SetColumnFit(2, dates, false);
  SetColumnFit(3, {PermissionsText("drwxrwxrwx"), PermissionsText("-rwsrwsrwt"), PermissionsText("lrwxrwxrwx")},
               false);
  SetColumnFit(4, {kListFolderType}, true);
}

void TOrvexListView::LoadSystemImages() { SetShowSystemImages(true); }

void TOrvexListView::SetClient(TOrvex* Value) {
  if (Value == FBinding.Engine()) return;
  AbandonFill();
  FBinding.Follow(Value);
  FInfoSlot = -1;
  FListingDoneSlot = -1;
  FIndexFileSlot = -1;
  if (!Value) {
    ClearItems();
    return;
  }
  FInfoSlot = FBinding.AddInfoListener(
      [this](plat::TObject* Sender, FtpInfo Info, const std::string& Text) { ClientInfo(Sender, Info, Text); });
  FListingDoneSlot = FBinding.AddNotifyListener(ngListingDone, [this](plat::TObject* Sender) { RePopulate(Sender); });
  FIndexFileSlot = FBinding.AddNotifyListener(ngIndexFileReceived,
                                              [this](plat::TObject* Sender) { ClientIndexFileReceived(Sender); });
  if (Value->Folders->Count() + Value->Files->Count() > 0) RePopulate(this);
}

void TOrvexListView::SetAccept(bool Value) {
  FAccept = Value;
  SetAcceptFiles(Value);
}

void TOrvexListView::SetWebStyle(bool Value) {
  FWebStyle = Value;
  SetHandPointHotTrack(Value);
}

void TOrvexListView::ClientInfo(plat::TObject*, FtpInfo info, const std::string&) {
  if (info != infoListingStart) return;
  // The lists a refill under way reads are about to be replaced; the
  // listing's end starts a new one.
  AbandonFill();
  SetItemCount(0);
}

std::string TOrvexListView::SizeText(const std::string& Size) {
  if (Size == "0") return "0";
  // Files of 2 GiB and more are common: the size is read as 64-bit, so a
  // 3 GB file shows its size rather than a plain "0".
  std::int64_t value = 0;
  if (!plat::TryStrToInt64(Size, value)) return "0";
  return plat::FormatGroupedDigits(value);
}

std::string TOrvexListView::PermissionsText(const std::string& Attributes) {
  const std::string rights = Attributes.empty() ? std::string() : Attributes.substr(1);
  return ZeroPad(PermissionsToNumber(PermissionBits(rights)), 3) + " " + Attributes;
}

bool TOrvexListView::FilePasses(const OrvexFileInfo& Entry, TAgeType& Age) {
  const TFileFilter& f = FileFilter;
  if (!f.Enabled) return true;
  const std::string lowerName = plat::AnsiLowerCase(Entry.Name);
  if (f.ByExtension && !FieldInList(f.Extensions, ExtensionOf(lowerName), ';')) return false;
  if (f.ByName && !f.NamePart.empty() && lowerName.find(f.NamePart) == std::string::npos) return false;
  if (f.ByDate) {
    // A date that cannot be read lies in no range.
    try {
      double day = std::trunc(StrToDateTimeY2K(Entry.Date));
      if (day < f.DateFrom || day > f.DateTo) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  if (f.BySize) {
    std::int64_t size = 0;
    if (!plat::TryStrToInt64(Entry.Size, size)) return false;  // nor does a size that cannot be read
    const double bytes = static_cast<double>(size);
    if (bytes < f.SizeFrom || bytes > f.SizeTo) return false;
  }
  if (f.ByAge && OnAgeTypeNeeded) {
    TOrvexGetAgeTypeEvent handler = OnAgeTypeNeeded;
    handler(this, Entry, Age);
    switch (f.AgeClass) {
      case 1:
        return Age == 2;
      case 2:
        return Age == 3;
      case 3:
        return Age == 0;
      case 4:
        return Age == 1;
      default:
        return true;
    }
  }
  return true;
}

// A refill under way: the rows made so far, and where the next slice goes
// on in the engine's lists.
struct TOrvexListView::TFill {
  std::shared_ptr<TRemoteRows> rows;
  std::int32_t nextFolder = 0;
  std::int32_t nextFile = 0;
  TAgeType age = 0;
  BusyCursor cursor;
};

void TOrvexListView::RePopulate(plat::TObject*) {
  AbandonFill();
  BeginUpdate();
  FListItems.clear();
  bool complete = false;
  try {
    if (OwnerDraw || OwnerData) {
      Repaint();
    } else {
      FFill = std::make_unique<TFill>();
      FFill->cursor.Show();
      FFill->rows = std::make_shared<TRemoteRows>(FFolderIconIndex, kListFolderType);
      if (TOrvex* engine = FBinding.Engine()) {
        FFill->rows->Reserve(static_cast<std::size_t>(engine->Folders->Count()) +
                             static_cast<std::size_t>(engine->Files->Count()) + 1);
        if (engine->CurrentDirectory != "/") FFill->rows->AddParent(kListParentRow, ParentRowData);
      }
      complete = FillRows(std::chrono::steady_clock::now() + FillSlice);
      // A refill that goes on shows no rows meanwhile: the rows of the
      // folder before are no rows of this one.
      plat::TExtListView::ClearItems();
      if (complete) ShowFilledRows();
    }
  } catch (...) {
    AbandonFill();
    EndUpdate();
    throw;
  }
  EndUpdate();
  if (!FFill) return;
  if (complete) {
    EndFill();
    return;
  }
  // The rest in slices, each once the loop has handled what came in
  // meanwhile (a Cancel, a close, the engine's news): a timer of no delay,
  // as timers come after input and queued messages.
  if (!FFillWindow) {
    FFillWindow = plat::AllocateHWnd([this](plat::HWND Wnd, plat::TMessage& Message) {
      if (Message.Msg != plat::WM_TIMER)
        plat::DefWindowProc(Wnd, Message);
      else if (FFill)
        FillSomeRows();
      else
        plat::KillTimer(Wnd, 1);
    });
  }
  plat::SetTimer(FFillWindow, 1, 0);
}

void TOrvexListView::FillSomeRows() {
  bool complete = false;
  try {
    complete = FillRows(std::chrono::steady_clock::now() + FillSlice);
  } catch (...) {
    AbandonFill();
    throw;
  }
  if (!complete) return;
  plat::KillTimer(FFillWindow, 1);
  BeginUpdate();
  try {
    ShowFilledRows();
  } catch (...) {
    AbandonFill();
    EndUpdate();
    throw;
  }
  EndUpdate();
  EndFill();
}

void TOrvexListView::ShowFilledRows() {
  FListItems.Show(FFill->rows);
  SetRows(FFill->rows);
}

void TOrvexListView::EndFill() {
  std::unique_ptr<TFill> fill = std::move(FFill);
  if (OnRePopulated) {
    plat::TNotifyEvent handler = OnRePopulated;
    handler(this);
  }
  fill->cursor.Hide();
  Resort();
}

void TOrvexListView::ClearItems() {
  AbandonFill();
  plat::TExtListView::ClearItems();
}

void TOrvexListView::AbandonFill() {
  if (FFillWindow) plat::KillTimer(FFillWindow, 1);
  FFill.reset();
}

bool TOrvexListView::FillRows(std::chrono::steady_clock::time_point Deadline) {
  TOrvex* engine = FBinding.Engine();
  if (!engine) return true;
  TFill& fill = *FFill;
  TRemoteRows& rows = *fill.rows;
  // The entries are read in place: only the rows' own compact copy is made.
  // Each slice reads the lists afresh and within their counts: they are the
  // engine's, and only a new listing (which drops this refill) changes them.
  enum : int { colAttributes = 0, colDate = 1, colSize = 2, colDescription = 4, colName = 5 };
  const TOrvexFileInfoList& folders = *engine->Folders;
  const TOrvexFileInfoList& files = *engine->Files;
  // The clock is read every so many rows, not for each.
  constexpr int kRowsBetweenClockReadings = 256;
  int untilClock = kRowsBetweenClockReadings;
  auto timeIsUp = [&] {
    if (--untilClock > 0) return false;
    untilClock = kRowsBetweenClockReadings;
    return std::chrono::steady_clock::now() >= Deadline;
  };
  if (DisplayDirectories) {
    for (; fill.nextFolder < folders.Count(); ++fill.nextFolder) {
      if (timeIsUp()) return false;
      const std::int32_t i = fill.nextFolder;
      rows.AddFolder(FolderDataBase + i, folders.Field(i, colName), folders.Field(i, colDate),
                     folders.Field(i, colAttributes), folders.Field(i, colDescription));
    }
  }
  OrvexFileInfo entry;
  plat::TShellFileInfo shell;
  std::string digits;
  for (; fill.nextFile < files.Count(); ++fill.nextFile) {
    if (timeIsUp()) return false;
    const std::int32_t i = fill.nextFile;
    if (FileFilter.Enabled) {
      files.Get(i, entry);
      if (!FilePasses(entry, fill.age)) continue;
    }
    const std::string& name = files.Field(i, colName);
    plat::ShellFileInfo(name, true, shell);
    // Sizes are stored as digits, but a size set later may hold others.
    const std::string& size = files.Field(i, colSize);
    const bool onlyDigits = std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!onlyDigits) digits = DigitsOnly(size);
    rows.AddFile(i, name, onlyDigits ? size : digits, files.Field(i, colDate), files.Field(i, colAttributes),
                 files.Field(i, colDescription), shell.IconIndex, shell.TypeName, shell.GenericType);
  }
  return true;
}

std::size_t TListItemsLines::size() const { return FRows ? static_cast<std::size_t>(FRows->Count()) : 0; }

TListItemsLine TListItemsLines::operator[](std::size_t Index) const {
  if (Index >= size()) return {};
  const int row = static_cast<int>(Index);
  return {std::string(FRows->Caption(row)), FRows->Data(row)};
}

void TOrvexListView::ClientIndexFileReceived(plat::TObject*) {
  TOrvex* engine = FBinding.Engine();
  if (OwnerData || OwnerDraw || !engine) {
    Repaint();
    return;
  }
  // The rows under way take the descriptions from the lists themselves:
  // those made so far are made again.
  if (FFill) {
    RePopulate(this);
    return;
  }
  // Rows are matched by position, in the order the refill made them.
  int row = engine->CurrentDirectory != "/" ? 1 : 0;
  OrvexFileInfo entry;
  BeginUpdate();
  for (std::int32_t i = 0; i < engine->Folders->Count() && row < ItemCount(); ++i, ++row) {
    engine->Folders->Get(i, entry);
    SetSubItem(row, 4, entry.Description);
  }
  for (std::int32_t i = 0; i < engine->Files->Count() && row < ItemCount(); ++i, ++row) {
    engine->Files->Get(i, entry);
    SetSubItem(row, 4, entry.Description);
  }
  EndUpdate();
}

bool TOrvexListView::IsFolderItem(const plat::TListItem* Item) const {
  return Item && Item->ImageIndex == FFolderIconIndex;
}

void TOrvexListView::DropFiles(const std::vector<std::string>& Names) {
  FDroppedFiles.clear();
  for (const std::string& name : Names)
    FDroppedFiles.push_back(name.size() > kDroppedNameLimit ? name.substr(0, kDroppedNameLimit) : name);
  if (OnFileDropped) {
    plat::TNotifyEvent handler = OnFileDropped;
    handler(this);
  }
}
