#include "components/field_list.h"

#include <algorithm>
#include <string_view>

#include "platform/text_case.h"

namespace {

bool IsBlankOrControl(char Ch) { return static_cast<unsigned char>(Ch) <= 32; }

}  // namespace

std::string TrimControlAndBlank(const std::string& Text) {
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && IsBlankOrControl(Text[first])) ++first;
  while (last > first && IsBlankOrControl(Text[last - 1])) --last;
  return Text.substr(first, last - first);
}

int FieldCount(const std::string& Text, char Separator) {
  return static_cast<int>(std::count(Text.begin(), Text.end(), Separator)) + 1;
}

std::string ExtractField(const std::string& Text, int N, char Separator) {
  if (N < 1) return {};
  // With one more separator every field, the last one too, ends at one.
  const std::string work = Text + Separator;
  int separators = 0;
  std::size_t fieldStart = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i] != Separator) continue;
    if (++separators == N) return TrimControlAndBlank(work.substr(fieldStart, i - fieldStart));
    fieldStart = i + 1;
  }
  return {};
}

bool FieldInList(const std::string& List, const std::string& Value, char Separator) {
  // The empty field that every list is taken to end with matches an empty
  // Value (fields are trimmed, Value is not).
  const std::string wanted = plat::AnsiUpperCase(Value);
  if (wanted.empty()) return true;
  // One pass over the list: each field is trimmed and compared once.
  std::size_t start = 0;
  while (start <= List.size()) {
    std::size_t end = List.find(Separator, start);
    if (end == std::string::npos) end = List.size();
    std::size_t first = start;
    std::size_t last = end;
    while (first < last && IsBlankOrControl(List[first])) ++first;
    while (last > first && IsBlankOrControl(List[last - 1])) --last;
    if (last > first && plat::AnsiUpperCase(std::string_view(List).substr(first, last - first)) == wanted) return true;
    start = end + 1;
  }
  return false;
}

int IndexOfFieldList(const std::vector<std::string>& Lines, const std::string& Value, char Separator) {
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (FieldInList(Lines[i], Value, Separator)) return static_cast<int>(i);
  }
  return -1;
}
