#pragma once
// The text of an archive index file as numbered lines (line 0 first) and the
// column and trimming helpers its layouts are read with. Columns count from
// 1; reading past the end of a line gives the empty text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIndexLines {
 public:
  // Splits Text at CR LF, CR or LF. A break at the very end adds no empty
  // line, so "a\n" is one line and "" none. Any other byte, NUL included,
  // is an ordinary character of its line. Texts of 4 GiB or more throw
  // std::length_error (the file reader never hands over such a text).
  explicit TIndexLines(std::string Text);

  std::size_t Count() const { return FStarts.size(); }
  // Line Index without its break; the empty text for an Index past the end.
  std::string_view Line(std::size_t Index) const;

 private:
  std::string FText;
  // Where each line begins: four bytes a line, so that a file of nothing
  // but line breaks costs no more than four times its size.
  std::vector<std::uint32_t> FStarts;
};

// The most characters a description takes from its line.
inline constexpr std::size_t MaxIndexDescriptionLength = 999;

// Text without the characters of code 32 or lower at either end.
std::string_view TrimIndexText(std::string_view Text);

// Characters First to First + Length - 1 of Line (First counts from 1); as
// many as the line holds.
std::string_view IndexColumns(std::string_view Line, std::size_t First, std::size_t Length);

// The description taken from Text: at most MaxIndexDescriptionLength
// characters, trimmed, and every control character left inside (a tab, a
// NUL byte) turned into a blank, so that no description can carry a line
// break or a zero into the lists, the cache files or the list view.
std::string IndexDescription(std::string_view Text);
