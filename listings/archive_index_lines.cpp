#include "listings/archive_index_lines.h"

#include <limits>
#include <stdexcept>

TIndexLines::TIndexLines(std::string Text) : FText(std::move(Text)) {
  if (FText.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("Index file too large");
  const std::size_t size = FText.size();
  if (size == 0) return;
  FStarts.push_back(0);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = FText[i];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && i + 1 < size && FText[i + 1] == '\n') ++i;
    if (i + 1 < size) FStarts.push_back(static_cast<std::uint32_t>(i + 1));
  }
}

std::string_view TIndexLines::Line(std::size_t Index) const {
  if (Index >= FStarts.size()) return {};
  const std::size_t begin = FStarts[Index];
  std::size_t end = Index + 1 < FStarts.size() ? FStarts[Index + 1] : FText.size();
  // A line can end in its break only: LF, CR LF or CR.
  if (end > begin && FText[end - 1] == '\n') --end;
  if (end > begin && FText[end - 1] == '\r') --end;
  return std::string_view(FText).substr(begin, end - begin);
}

namespace {

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string_view TrimIndexText(std::string_view Text) {
  std::size_t begin = 0;
  std::size_t end = Text.size();
  while (begin < end && IsTrimmed(Text[begin])) ++begin;
  while (end > begin && IsTrimmed(Text[end - 1])) --end;
  return Text.substr(begin, end - begin);
}

std::string_view IndexColumns(std::string_view Line, std::size_t First, std::size_t Length) {
  if (First < 1 || First > Line.size()) return {};
  return Line.substr(First - 1, Length);
}

std::string IndexDescription(std::string_view Text) {
  std::string description(TrimIndexText(Text.substr(0, MaxIndexDescriptionLength)));
  for (char& c : description)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  return description;
}
