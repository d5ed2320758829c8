#pragma once
// TOrvexListView: a report-style list of one FTP engine's current remote
// folder: a ".." row unless the folder is the root, a row per folder and a
// row per file, each with its icon, size, date, permissions, type and
// description. It follows its engine (Client) through the engine's listener
// tables and fills itself anew whenever the engine finishes a listing. A
// refill copies the entries once, compactly (TRemoteRows), and hands them
// to the list control whole, so a folder at the listing cap costs the view
// less than the engine's own entry lists. A refill that takes longer than a
// moment goes on in slices from the message loop, so that a folder of a
// million entries leaves the window answering. It also takes files dropped
// from the desktop and tells its owner.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/client_binding.h"
#include "components/site_profile.h"
#include "engine/orvex.h"
#include "listings/file_info_list.h"
#include "platform/date_time.h"
#include "platform/qt/list_view.h"
#include "platform/win_types.h"

// The age class of a file that an OnAgeTypeNeeded handler reports (0 to 3).
using TAgeType = std::uint8_t;
using TOrvexGetAgeTypeEvent =
    std::function<void(plat::TObject* Sender, const OrvexFileInfo& FileFound, TAgeType& AgeType)>;

// Which file entries a refill shows. All switches start off; with Enabled
// off every entry passes.
struct TFileFilter {
  bool Enabled = false;
  bool ByExtension = false;
  std::string Extensions;  // with their dots, separated by ";"
  bool ByName = false;
  std::string NamePart;  // found in the lower-cased name
  bool ByDate = false;
  plat::TDateTime DateFrom = 0;  // whole days
  plat::TDateTime DateTo = 0;
  bool BySize = false;
  double SizeFrom = 0;
  double SizeTo = 0;
  bool ByAge = false;
  std::uint8_t AgeClass = 0;  // 1 to 4
};

// One line per row of the last refill: the caption and the row's data value.
struct TListItemsLine {
  std::string Text;
  std::intptr_t Object = 0;
};

class TRemoteRows;

// The lines of the last refill, read from the refill's rows themselves.
class TListItemsLines {
 public:
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Line Index; an empty line outside the lines.
  TListItemsLine operator[](std::size_t Index) const;
  void clear() { FRows.reset(); }
  void Show(std::shared_ptr<const TRemoteRows> Rows) { FRows = std::move(Rows); }

 private:
  std::shared_ptr<const TRemoteRows> FRows;
};

class TOrvexListView : public plat::TExtListView {
 public:
  // Data value of the ".." row and the first folder row.
  static constexpr std::intptr_t ParentRowData = -1;
  static constexpr std::intptr_t FolderDataBase = 100000;

  explicit TOrvexListView(plat::TComponent* Owner = nullptr);
  // Withdraws the listeners from the engine when it still exists.
  ~TOrvexListView() override;

  // Makes the six columns and applies Accept and WebStyle; the owner calls
  // it once its window is built.
  void Loaded();
  // Shows the icons of the system image list.
  void LoadSystemImages();

  // The engine shown; empty also once that engine has been destroyed.
  TOrvex* Client() const { return FBinding.Engine(); }
  void SetClient(TOrvex* Value);

  bool Accept() const { return FAccept; }
  void SetAccept(bool Value);
  bool WebStyle() const { return FWebStyle; }
  void SetWebStyle(bool Value);
  bool Ascending = true;  // never read by the view
  bool DisplayDirectories = true;
  std::string DefaultDirectory;  // the profile's default remote folder

  const TListItemsLines& ListItems() const { return FListItems; }
  TFileFilter FileFilter;
  // Names of the last drop, in the desktop's order.
  const std::vector<std::string>& DroppedFiles() const { return FDroppedFiles; }

  plat::TNotifyEvent OnRePopulated;
  TOrvexGetAgeTypeEvent OnAgeTypeNeeded;
  plat::TNotifyEvent OnFileDropped;

  // The listeners.
  void ClientInfo(plat::TObject* Sender, FtpInfo info, const std::string& addinfo);
  // Makes the rows anew from the engine's lists. A refill that takes
  // longer than FillSlice empties the list and goes on in slices of that
  // length from the message loop; its rows are shown, OnRePopulated fires
  // and the rows are re-sorted once it is complete. A new listing, a new
  // refill, another engine or none, and the engine's end each drop a
  // refill still being made.
  void RePopulate(plat::TObject* Sender);
  void ClientIndexFileReceived(plat::TObject* Sender);
  // True while a refill is still being made.
  bool Filling() const { return FFill != nullptr; }
  // Removes the rows, and a refill under way with them (the owner clears
  // the list when the connection has ended).
  void ClearItems();
  // How long one slice of a refill runs before the loop has its turn.
  std::chrono::milliseconds FillSlice{50};

  // True for a row whose icon is the folder icon (the ".." row too).
  bool IsFolderItem(const plat::TListItem* Item) const;
  int FolderIconIndex() const { return FFolderIconIndex; }

  void DropFiles(const std::vector<std::string>& Names) override;

  int InfoSlot() const { return FInfoSlot; }
  int ListingDoneSlot() const { return FListingDoneSlot; }
  int IndexFileSlot() const { return FIndexFileSlot; }

  // The texts of a row's columns.
  static std::string SizeText(const std::string& Size);
  static std::string PermissionsText(const std::string& Attributes);
  // Whether the filter lets a file entry pass; Age is the age value handed
  // from call to call within one refill.
  bool FilePasses(const OrvexFileInfo& Entry, TAgeType& Age);

 private:
  // The largest size the Size column is made wide enough for: a terabyte.
  static constexpr std::int64_t kWidestShownSize = 1099511627776;
  void FitColumnsToTheirTexts();
  struct TFill;
  // Makes rows of the refill under way until it is complete (true) or
  // Deadline has passed.
  bool FillRows(std::chrono::steady_clock::time_point Deadline);
  // One slice of the refill under way from the message loop; the last one
  // shows the rows.
  void FillSomeRows();
  // Hands the complete rows to the list (inside an update).
  void ShowFilledRows();
  // What follows a complete refill: OnRePopulated and the re-sort.
  void EndFill();
  void AbandonFill();
  std::unique_ptr<TFill> FFill;
  plat::HWND FFillWindow = 0;  // its timer runs the slices
  bool FAccept = false;
  bool FWebStyle = false;
  int FFolderIconIndex = 0;
  int FInfoSlot = -1;
  int FListingDoneSlot = -1;
  int FIndexFileSlot = -1;
  TListItemsLines FListItems;
  std::vector<std::string> FDroppedFiles;
  TClientBinding FBinding;

  // ===== Site profile and upload queue (components/orvex_list_view_profile.cpp) =====
 public:
  // The site profile file; the writer reads it into Client and connects
  // (see TSiteProfileQueue::SetProfile), setting DefaultDirectory and the
  // view's window text first.
  const std::string& Profile() const { return FSiteProfile.Profile(); }
  void SetProfile(const std::string& Value);
  void ChooseTransferMode(const std::string& LocalFile);
  // Uploads each file in turn into Client's current folder, then repaints.
  void UploadFiles(const std::vector<std::string>& List);
  const std::string& WindowText() const { return FWindowText; }

 private:
  TSiteProfileQueue FSiteProfile;
  std::string FWindowText;
};

// Texts of the view.
inline constexpr const char* kListParentRow = "..";
inline constexpr const char* kListFolderType = "File Folder";
