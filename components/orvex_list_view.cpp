#include "components/orvex_list_view.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <memory>

#include "components/field_list.h"
#include "components/remote_rows.h"
#include "ftpbasics/orvex_dates.h"
#include "ftpbasics/orvex_paths.h"
#include "platform/number_format.h"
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
    FInfoSlot = -1;
    FListingDoneSlot = -1;
    FIndexFileSlot = -1;
  };
}

TOrvexListView::~TOrvexListView() {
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
  if (info == infoListingStart) SetItemCount(0);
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

void TOrvexListView::RePopulate(plat::TObject*) {
  BusyCursor cursor;
  bool filled = false;
  BeginUpdate();
  FListItems.clear();
  try {
    if (OwnerDraw || OwnerData) {
      Repaint();
    } else {
      cursor.Show();
      ClearItems();
      FillRows();
      filled = true;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  if (!filled) return;
  if (OnRePopulated) {
    plat::TNotifyEvent handler = OnRePopulated;
    handler(this);
  }
  cursor.Hide();
  Resort();
}

void TOrvexListView::FillRows() {
  TOrvex* engine = FBinding.Engine();
  if (!engine) return;
  // The entries are read in place: only the rows' own compact copy is made.
  enum : int { colAttributes = 0, colDate = 1, colSize = 2, colDescription = 4, colName = 5 };
  auto rows = std::make_shared<TRemoteRows>(FFolderIconIndex, kListFolderType);
  const TOrvexFileInfoList& folders = *engine->Folders;
  const TOrvexFileInfoList& files = *engine->Files;
  rows->Reserve(static_cast<std::size_t>(folders.Count()) + static_cast<std::size_t>(files.Count()) + 1);
  if (engine->CurrentDirectory != "/") rows->AddParent(kListParentRow, ParentRowData);
  if (DisplayDirectories) {
    for (std::int32_t i = 0; i < folders.Count(); ++i) {
      rows->AddFolder(FolderDataBase + i, folders.Field(i, colName), folders.Field(i, colDate),
                      folders.Field(i, colAttributes), folders.Field(i, colDescription));
    }
  }
  TAgeType age = 0;
  OrvexFileInfo entry;
  plat::TShellFileInfo shell;
  std::string digits;
  for (std::int32_t i = 0; i < files.Count(); ++i) {
    if (FileFilter.Enabled) {
      files.Get(i, entry);
      if (!FilePasses(entry, age)) continue;
    }
    const std::string& name = files.Field(i, colName);
    plat::ShellFileInfo(name, true, shell);
    // Sizes are stored as digits, but a size set later may hold others.
    const std::string& size = files.Field(i, colSize);
    const bool onlyDigits = std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!onlyDigits) digits = DigitsOnly(size);
    rows->AddFile(i, name, onlyDigits ? size : digits, files.Field(i, colDate), files.Field(i, colAttributes),
                  files.Field(i, colDescription), shell.IconIndex, shell.TypeName);
  }
  FListItems.Show(rows);
  SetRows(std::move(rows));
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
