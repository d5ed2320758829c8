#include "components/remote_rows.h"

#include <algorithm>
#include <utility>

#include "components/orvex_list_view.h"
#include "platform/number_format.h"
#include "platform/number_text.h"
#include "platform/qt/shell_file_info.h"

namespace {

constexpr std::uint64_t kLongestText = (std::uint64_t{1} << 24) - 1;

}  // namespace

TRemoteRows::TRemoteRows(int FolderImage, std::string FolderType) {
  FKinds.push_back({FolderImage, std::move(FolderType), false});
}

void TRemoteRows::Reserve(std::size_t Rows) { FRows.reserve(Rows); }

TRemoteRows::TextRef TRemoteRows::Store(std::string_view Text) {
  TextRef ref{};
  ref.offset = FTexts.size();
  const std::size_t length = std::min<std::uint64_t>(Text.size(), kLongestText);
  ref.length = length;
  FTexts.append(Text.data(), length);
  return ref;
}

TRemoteRows::TextRef TRemoteRows::StoreLike(std::string_view Text, TextRef Previous) {
  if (Text.empty()) return TextRef{};
  if (View(Previous) == Text) return Previous;
  return Store(Text);
}

std::uint32_t TRemoteRows::KindOf(int Image, std::string_view TypeName, bool FromName) {
  if (FromName) TypeName = {};
  // Files come in runs of one kind: the last kind is tried first.
  const Kind& last = FKinds[FLastKind];
  if (last.image == Image && last.fromName == FromName && last.typeName == TypeName) return FLastKind;
  std::string key = std::to_string(Image);
  key += FromName ? '*' : '\n';
  key += TypeName;
  auto it = FKindIndex.find(key);
  if (it == FKindIndex.end()) {
    FKinds.push_back({Image, std::string(TypeName), FromName});
    it = FKindIndex.emplace(std::move(key), static_cast<std::uint32_t>(FKinds.size() - 1)).first;
  }
  FLastKind = it->second;
  return FLastKind;
}

void TRemoteRows::AddParent(std::string_view Caption, std::intptr_t Data) {
  Row row{};
  row.name = Store(Caption);
  row.size = kNoSize;
  row.kind = kParentKind;
  row.data = static_cast<std::int32_t>(Data);
  FRows.push_back(row);
}

TRemoteRows::Row TRemoteRows::NamedRow(std::string_view Name, std::string_view Date, std::string_view Attributes,
                                       std::string_view Description) {
  // The texts a row shares with the one before it are kept once.
  const Row* last = Last();
  Row row{};
  row.name = Store(Name);
  row.date = StoreLike(Date, last ? last->date : TextRef{});
  row.attributes = StoreLike(Attributes, last ? last->attributes : TextRef{});
  row.description = StoreLike(Description, last ? last->description : TextRef{});
  return row;
}

void TRemoteRows::AddFolder(std::intptr_t Data, std::string_view Name, std::string_view Date,
                            std::string_view Attributes, std::string_view Description) {
  Row row = NamedRow(Name, Date, Attributes, Description);
  row.size = kNoSize;
  row.kind = 0;
  row.data = static_cast<std::int32_t>(Data);
  FRows.push_back(row);
}

void TRemoteRows::AddFile(std::intptr_t Data, std::string_view Name, std::string_view Size, std::string_view Date,
                          std::string_view Attributes, std::string_view Description, int Image,
                          std::string_view TypeName, bool TypeFromName) {
  Row row = NamedRow(Name, Date, Attributes, Description);
  // As the Size column shows it: "0" for a size of "0" and for one that
  // cannot be read, else the number grouped.
  std::int64_t value = 0;
  row.size = Size != "0" && plat::TryStrToInt64(Size, value) ? value : kZeroSize;
  row.kind = KindOf(Image, TypeName, TypeFromName);
  row.data = static_cast<std::int32_t>(Data);
  FRows.push_back(row);
}

int TRemoteRows::TextCount(int Row) const {
  if (Row < 0 || Row >= Count()) return 0;
  return FRows[static_cast<std::size_t>(Row)].kind == kParentKind ? 1 : 6;
}

std::string_view TRemoteRows::Caption(int Row) const {
  if (Row < 0 || Row >= Count()) return {};
  return View(FRows[static_cast<std::size_t>(Row)].name);
}

std::string TRemoteRows::Text(int Row, int Column) const {
  if (Column >= TextCount(Row)) return {};
  const struct Row& row = FRows[static_cast<std::size_t>(Row)];
  switch (Column) {
    case 0:
      return std::string(View(row.name));
    case 1:
      if (row.size == kNoSize) return {};
      if (row.size == kZeroSize) return "0";
      return plat::FormatGroupedDigits(row.size);
    case 2:
      return std::string(View(row.date));
    case 3:
      return TOrvexListView::PermissionsText(std::string(View(row.attributes)));
    case 4: {
      const Kind& kind = FKinds[row.kind];
      return kind.fromName ? plat::GenericTypeName(View(row.name)) : kind.typeName;
    }
    case 5:
      return std::string(View(row.description));
    default:
      return {};
  }
}

int TRemoteRows::ImageIndex(int Row) const {
  if (Row < 0 || Row >= Count()) return -1;
  const struct Row& row = FRows[static_cast<std::size_t>(Row)];
  return FKinds[row.kind == kParentKind ? 0 : row.kind].image;
}

std::intptr_t TRemoteRows::Data(int Row) const {
  return Row < 0 || Row >= Count() ? 0 : FRows[static_cast<std::size_t>(Row)].data;
}
