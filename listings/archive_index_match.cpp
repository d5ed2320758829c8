#include "listings/archive_index_match.h"

#include <algorithm>

#include "listings/name_case_fold.h"

namespace {

constexpr int kDescriptionColumn = 4;

}  // namespace

TIndexNames::TIndexNames(const TOrvexFileInfoList& List) {
  FSorted.reserve(static_cast<std::size_t>(std::max<std::int32_t>(List.Count(), 0)));
  OrvexFileInfo info;
  for (std::int32_t row = 0; row < List.Count(); ++row) {
    List.Get(row, info);
    FSorted.emplace_back(FoldNameCase(info.Name), row);
  }
  // Equal names stay in row order, so the first of them is the first entry.
  std::sort(FSorted.begin(), FSorted.end());
}

std::int32_t TIndexNames::Find(std::string_view Name) const {
  const std::string folded = FoldNameCase(Name);
  const auto at = std::lower_bound(FSorted.begin(), FSorted.end(), folded,
                                   [](const auto& entry, const std::string& key) { return entry.first < key; });
  if (at == FSorted.end() || at->first != folded) return -1;
  return at->second;
}

TIndexDescriptions::TIndexDescriptions(TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files)
    : FFolders{Folders, TIndexNames(Folders), std::vector<std::string>(static_cast<std::size_t>(Folders.Count()))},
      FFiles{Files, TIndexNames(Files), std::vector<std::string>(static_cast<std::size_t>(Files.Count()))} {}

void TIndexDescriptions::Set(Side& Target, std::string_view Name, const std::string& Description) {
  const std::int32_t row = Target.Names.Find(Name);
  if (row >= 0) Target.Descriptions[static_cast<std::size_t>(row)] = Description;
}

void TIndexDescriptions::Describe(std::string_view Name, const std::string& Description) {
  Set(FFolders, Name, Description);
  Set(FFiles, Name, Description);
}

void TIndexDescriptions::DescribeFolder(std::string_view Name, const std::string& Description) {
  Set(FFolders, Name, Description);
}

void TIndexDescriptions::DescribeFile(std::string_view Name, const std::string& Description) {
  Set(FFiles, Name, Description);
}

void TIndexDescriptions::Commit(Side& Target) {
  Target.List.ClearColumn(kDescriptionColumn);
  const std::size_t rows =
      std::min(Target.Descriptions.size(), static_cast<std::size_t>(std::max<std::int32_t>(Target.List.Count(), 0)));
  for (std::size_t row = 0; row < rows; ++row)
    if (!Target.Descriptions[row].empty())
      Target.List.SetField(static_cast<std::int32_t>(row), kDescriptionColumn, Target.Descriptions[row]);
}

void TIndexDescriptions::Commit() {
  Commit(FFolders);
  Commit(FFiles);
}
