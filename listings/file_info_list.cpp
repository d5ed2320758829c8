#include "listings/file_info_list.h"

#include <stdexcept>
#include <utility>

#include "listings/name_case_fold.h"

namespace {

enum : int { colAttributes = 0, colDate = 1, colSize = 2, colLink = 3, colDescription = 4, colName = 5 };

}  // namespace

std::string DigitsOnly(const std::string& Text) {
  std::string digits;
  digits.reserve(Text.size());
  for (char c : Text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  return digits;
}

TOrvexFileInfoList::TOrvexFileInfoList() = default;

TOrvexFileInfoList::~TOrvexFileInfoList() { FreeColumns(); }

void TOrvexFileInfoList::FreeColumns() {
  for (auto& column : FColumns) std::vector<std::string>().swap(column);
  FCount = 0;
  FFreed = true;
}

void TOrvexFileInfoList::CheckRow(std::int32_t Index) const {
  if (Index < 0 || Index >= FCount)
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

void TOrvexFileInfoList::CheckColumn(int Column) {
  if (Column < 0 || Column >= ColumnCount)
    throw std::out_of_range("Column index out of bounds (" + std::to_string(Column) + ")");
}

void TOrvexFileInfoList::Add(std::string Name, std::string Attributes, std::string Date,
                             const std::string& Size, std::string Link, std::string Description) {
  if (FFreed) return;
  FColumns[colAttributes].push_back(std::move(Attributes));
  FColumns[colDate].push_back(std::move(Date));
  FColumns[colSize].push_back(DigitsOnly(Size));
  FColumns[colLink].push_back(std::move(Link));
  FColumns[colDescription].push_back(std::move(Description));
  FColumns[colName].push_back(std::move(Name));
  ++FCount;
}

void TOrvexFileInfoList::Get(std::int32_t Index, OrvexFileInfo& Info) const {
  CheckRow(Index);
  const auto row = static_cast<std::size_t>(Index);
  Info.Attributes = FColumns[colAttributes][row];
  Info.Date = FColumns[colDate][row];
  Info.Size = DigitsOnly(FColumns[colSize][row]);
  Info.Link = FColumns[colLink][row];
  Info.Description = FColumns[colDescription][row];
  Info.Name = FColumns[colName][row];
}

const std::string& TOrvexFileInfoList::Field(std::int32_t Index, int Column) const {
  CheckColumn(Column);
  CheckRow(Index);
  return FColumns[static_cast<std::size_t>(Column)][static_cast<std::size_t>(Index)];
}

std::int32_t TOrvexFileInfoList::IndexOf(const std::string& Name) const {
  const std::string wanted = FoldNameCase(Name);
  std::string folded;
  const auto& names = FColumns[colName];
  for (std::size_t i = 0; i < names.size(); ++i) {
    FoldNameCase(names[i], folded);
    if (folded == wanted) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void TOrvexFileInfoList::SetField(std::int32_t Index, int Column, const std::string& Value) {
  CheckColumn(Column);
  CheckRow(Index);
  FColumns[static_cast<std::size_t>(Column)][static_cast<std::size_t>(Index)] = Value;
}

void TOrvexFileInfoList::ClearColumn(int Column) {
  CheckColumn(Column);
  for (auto& text : FColumns[static_cast<std::size_t>(Column)]) text.clear();
}

void TOrvexFileInfoList::Clear() {
  for (auto& column : FColumns) column.clear();
  FCount = 0;
}

void TOrvexFileInfoList::TakeFrom(TOrvexFileInfoList& Source) {
  if (&Source == this) return;
  Clear();
  if (!FFreed) {
    FColumns.swap(Source.FColumns);
    FCount = Source.FCount;
  }
  for (auto& column : Source.FColumns) std::vector<std::string>().swap(column);
  Source.FCount = 0;
}

void TOrvexFileInfoList::Assign(const TOrvexFileInfoList& Source) {
  if (&Source == this) return;
  Clear();
  OrvexFileInfo info;
  for (std::int32_t i = 0; i < Source.Count(); ++i) {
    Source.Get(i, info);
    Add(info.Name, info.Attributes, info.Date, info.Size, info.Link, info.Description);
  }
}
