#include "listings/list_parse_dos_fields.h"

namespace {

// Column 40 of the classic layout, counted from 0.
constexpr std::size_t kClassicNameColumn = 39;

}  // namespace

std::size_t DosNameStart(const std::string& Line, std::size_t SizeWordEnd) {
  if (SizeWordEnd >= Line.size()) return Line.size();
  std::size_t start = Line.find_first_not_of(' ', SizeWordEnd);
  if (start == std::string::npos) return Line.size();  // only padding follows
  // Blanks run on past column 40: the classic layout, whose name begins
  // there even when it begins with blanks itself.
  if (SizeWordEnd < kClassicNameColumn && start > kClassicNameColumn) start = kClassicNameColumn;
  return start;
}
