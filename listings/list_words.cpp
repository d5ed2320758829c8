#include "listings/list_words.h"

#include <vector>

namespace {

constexpr char kBlank = ' ';

// First position at or after From that holds a blank, or npos.
std::size_t NextBlank(const std::string& Text, std::size_t From) { return Text.find(kBlank, From); }

// First position at or after From that is not a blank (Text.size() at the end).
std::size_t SkipBlanks(const std::string& Text, std::size_t From) {
  while (From < Text.size() && Text[From] == kBlank) ++From;
  return From;
}

}  // namespace

std::string ListWord(const std::string& Text, int N) {
  // Runs of blanks count as one blank: skipping a word means skipping up to
  // the next blank and the whole run after it.
  std::size_t pos = 0;
  for (int i = 0; i < N; ++i) {
    const std::size_t blank = NextBlank(Text, pos);
    if (blank == std::string::npos) return {};
    pos = SkipBlanks(Text, blank);
  }
  const std::size_t end = NextBlank(Text, pos);
  if (end == std::string::npos) return {};
  return Text.substr(pos, end - pos);
}

std::string ListNameRest(const std::string& Text, int N) {
  // The link part goes first; the blank before "->" stays and is trimmed
  // away below.
  std::string_view rest(Text);
  const std::size_t arrow = rest.find("->");
  if (arrow != std::string_view::npos) rest = rest.substr(0, arrow);

  std::size_t pos = 0;
  for (int i = 0; i < N; ++i) {
    const std::size_t blank = rest.find(kBlank, pos);
    if (blank == std::string_view::npos) return {};
    pos = blank;
    while (pos < rest.size() && rest[pos] == kBlank) ++pos;
  }
  // What remains begins with word N; the name is what follows its blank.
  const std::size_t blank = rest.find(kBlank, pos);
  if (blank != std::string_view::npos) pos = blank;
  return TrimListText(std::string(rest.substr(pos)));
}

std::string ListLinkPart(const std::string& Text) {
  const std::size_t arrow = Text.find("->");
  if (arrow == std::string::npos) return {};
  return Text.substr(arrow);
}

bool IsFolderLink(const std::string& LinkText) {
  for (std::string_view pattern : FileLinkPatterns)
    if (LinkText.find(pattern) != std::string::npos) return false;
  return true;
}

std::string TrimListText(const std::string& Text) {
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= 32) --last;
  return Text.substr(first, last - first);
}

std::string LowerListText(const std::string& Text) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

namespace {

// Position of the first occurrence of Word in Text, or npos. Knuth-Morris-
// Pratt, so that a long word made of a repeated letter cannot make the
// search quadratic on a hostile line.
std::size_t FindFirst(const std::string& Text, const std::string& Word) {
  const std::size_t m = Word.size();
  if (m == 0) return 0;
  if (m > Text.size()) return std::string::npos;
  std::vector<std::size_t> border(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && Word[i] != Word[k]) k = border[k - 1];
    if (Word[i] == Word[k]) ++k;
    border[i] = k;
  }
  for (std::size_t i = 0, k = 0; i < Text.size(); ++i) {
    while (k > 0 && Text[i] != Word[k]) k = border[k - 1];
    if (Text[i] == Word[k]) ++k;
    if (k == m) return i + 1 - m;
  }
  return std::string::npos;
}

}  // namespace

std::string TextAfterWord(const std::string& Text, const std::string& Word) {
  if (Word.empty()) return TrimListText(Text);
  const std::size_t at = FindFirst(Text, Word);
  if (at == std::string::npos) return TrimListText(Text);
  const std::size_t cut = at + Word.size() + 1;
  return cut >= Text.size() ? std::string() : TrimListText(Text.substr(cut));
}
