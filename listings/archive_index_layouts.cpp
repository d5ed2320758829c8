#include "listings/archive_index_layouts.h"

#include <string>

namespace {

constexpr std::string_view kKeeperWarning = "do not edit by hand!";
constexpr std::string_view kKeeperName = "keeper";
constexpr std::string_view kColumnHead = "Some files may have been added or deleted since that date.  See";
constexpr std::string_view kTwoLineHead = "** WinSite (tm):  The Planet's Largest Software Archive for Windows";
constexpr std::string_view kDosTableHead = "File     Ext     Size   Date     Time   Description";
constexpr std::size_t kRuleLength = 78;

constexpr std::size_t kColumnFirstEntry = 9;
constexpr std::size_t kColumnNameLength = 13;
constexpr std::size_t kColumnDescription = 34;
constexpr std::size_t kTwoLineFirstEntry = 22;
constexpr std::size_t kTwoLineNameLength = 13;
constexpr std::size_t kDosTableFirstEntry = 4;
constexpr std::size_t kDosBaseLength = 8;
constexpr std::size_t kDosExtension = 10;
constexpr std::size_t kDosExtensionLength = 3;
constexpr std::size_t kDosDescription = 41;

bool Contains(std::string_view Text, std::string_view Part) { return Text.find(Part) != std::string_view::npos; }

bool ContainsIgnoringCase(std::string_view Text, std::string_view LowerPart) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Contains(lower, LowerPart);
}

bool IsRuleOf(std::string_view Line, char Mark) {
  return Line.size() == kRuleLength && Line.find_first_not_of(Mark) == std::string_view::npos;
}

// The text after position Split of Line, as a description.
std::string DescriptionAfter(std::string_view Line, std::size_t Split) {
  return IndexDescription(Line.substr(Split + 1));
}

}  // namespace

TIndexLayout RecognizeIndexLayout(const TIndexLines& Lines) {
  if (Lines.Count() >= 2 && Contains(Lines.Line(0), kKeeperWarning) && ContainsIgnoringCase(Lines.Line(0), kKeeperName))
    return TIndexLayout::Keeper;
  if (Lines.Count() >= 2 && Lines.Line(1) == kColumnHead) return TIndexLayout::Column;
  if (Lines.Count() >= 2 && Lines.Line(1) == kTwoLineHead) return TIndexLayout::TwoLine;
  if (Lines.Count() >= 3 && Lines.Line(2) == kDosTableHead) return TIndexLayout::DosTable;
  return TIndexLayout::Plain;
}

void ApplyPlainIndex(const TIndexLines& Lines, TIndexDescriptions& Target) {
  for (std::size_t i = 0; i < Lines.Count(); ++i) {
    const std::string_view line = TrimIndexText(Lines.Line(i));
    if (line.empty()) continue;
    std::size_t split;
    std::string_view name;
    if (line.front() == '"') {
      split = line.find('"', 1);
      if (split == std::string_view::npos) continue;
      name = TrimIndexText(line.substr(1, split - 1));
    } else {
      split = line.find(' ');
      if (split == std::string_view::npos) continue;
      name = TrimIndexText(line.substr(0, split));
    }
    Target.Describe(name, DescriptionAfter(line, split));
  }
}

void ApplyKeeperIndex(const TIndexLines& Lines, TIndexDescriptions& Target) {
  std::size_t first = Lines.Count();
  for (std::size_t i = 1; i < Lines.Count(); ++i)
    if (IsRuleOf(Lines.Line(i), '-')) {
      first = i + 1;
      break;
    }
  for (std::size_t i = first; i < Lines.Count(); ++i) {
    const std::string_view line = TrimIndexText(Lines.Line(i));
    const std::size_t split = line.find(' ');
    if (line.empty() || split == std::string_view::npos) continue;
    std::string_view name = TrimIndexText(line.substr(0, split));
    const std::string description = DescriptionAfter(line, split);
    if (!name.empty() && name.back() == '/') {
      name.remove_suffix(1);
      Target.DescribeFolder(name, description);
    } else {
      Target.DescribeFile(name, description);
    }
  }
}

void ApplyColumnIndex(const TIndexLines& Lines, TIndexDescriptions& Target) {
  for (std::size_t i = kColumnFirstEntry; i < Lines.Count(); ++i) {
    const std::string_view line = Lines.Line(i);
    Target.Describe(TrimIndexText(IndexColumns(line, 1, kColumnNameLength)),
                    IndexDescription(IndexColumns(line, kColumnDescription, MaxIndexDescriptionLength)));
  }
}

void ApplyTwoLineIndex(const TIndexLines& Lines, TIndexDescriptions& Target) {
  // The last line is never a name line: a name needs the line after it.
  for (std::size_t i = kTwoLineFirstEntry; i + 1 < Lines.Count(); i += 2) {
    const std::string_view line = Lines.Line(i);
    if (IsRuleOf(line, '*')) break;
    Target.Describe(TrimIndexText(IndexColumns(line, 1, kTwoLineNameLength)), IndexDescription(TrimIndexText(Lines.Line(i + 1))));
  }
}

void ApplyDosTableIndex(const TIndexLines& Lines, TIndexDescriptions& Target) {
  for (std::size_t i = kDosTableFirstEntry; i < Lines.Count(); ++i) {
    const std::string_view line = Lines.Line(i);
    std::string name(TrimIndexText(IndexColumns(line, 1, kDosBaseLength)));
    name += '.';
    name += TrimIndexText(IndexColumns(line, kDosExtension, kDosExtensionLength));
    Target.Describe(name, IndexDescription(IndexColumns(line, kDosDescription, MaxIndexDescriptionLength)));
  }
}

void ApplyIndexLayout(TIndexLayout Layout, const TIndexLines& Lines, TIndexDescriptions& Target) {
  switch (Layout) {
    case TIndexLayout::Keeper:
      ApplyKeeperIndex(Lines, Target);
      break;
    case TIndexLayout::Column:
      ApplyColumnIndex(Lines, Target);
      break;
    case TIndexLayout::TwoLine:
      ApplyTwoLineIndex(Lines, Target);
      break;
    case TIndexLayout::DosTable:
      ApplyDosTableIndex(Lines, Target);
      break;
    case TIndexLayout::Plain:
      ApplyPlainIndex(Lines, Target);
      break;
  }
}
