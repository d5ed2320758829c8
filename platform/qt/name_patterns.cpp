#include "platform/qt/name_patterns.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <algorithm>

namespace plat {
namespace {

bool IsAscii(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lower case already: ASCII without a capital letter.
bool IsFolded(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
  });
}

// Lower case as the type database folds it before it compares a name with
// a pattern: by Qt's rules, so that a letter outside ASCII folds as it
// folds there.
std::string Folded(std::string_view Text) {
  if (IsAscii(Text)) {
    std::string out(Text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  const QByteArray bytes =
      QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toLower().toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Compared from the end, where suffixes that share the last byte differ
// soonest.
bool EndsWith(std::string_view Text, std::string_view Suffix) {
  if (Suffix.size() > Text.size()) return false;
  const char* t = Text.data() + Text.size();
  const char* s = Suffix.data() + Suffix.size();
  while (s != Suffix.data())
    if (*--s != *--t) return false;
  return true;
}

bool HasWildcard(std::string_view Text) { return Text.find_first_of("*?[") != std::string_view::npos; }

// Where the set that opens at Pattern[Open] ('[') closes, or npos when it
// does not: a ']' right after the opening (or after its '!' or '^') is one
// of the set's characters.
std::size_t SetEnd(std::string_view Pattern, std::size_t Open) {
  std::size_t i = Open + 1;
  if (i < Pattern.size() && (Pattern[i] == '!' || Pattern[i] == '^')) ++i;
  if (i < Pattern.size() && Pattern[i] == ']') ++i;
  return Pattern.find(']', i);
}

// Whether C is in the set Pattern[Open..Close].
bool InSet(std::string_view Pattern, std::size_t Open, std::size_t Close, char C) {
  std::size_t i = Open + 1;
  bool negated = false;
  if (Pattern[i] == '!' || Pattern[i] == '^') {
    negated = true;
    ++i;
  }
  bool found = false;
  const auto c = static_cast<unsigned char>(C);
  while (i < Close) {
    const auto from = static_cast<unsigned char>(Pattern[i]);
    if (i + 2 < Close && Pattern[i + 1] == '-') {
      const auto to = static_cast<unsigned char>(Pattern[i + 2]);
      if (c >= from && c <= to) found = true;
      i += 3;
    } else {
      if (c == from) found = true;
      ++i;
    }
  }
  return found != negated;
}

// A whole-name match of Pattern ('*', '?' and sets) against Name, byte by
// byte: for a pattern of ASCII without '?' or negated sets that is the
// match character by character, as neither can match part of a character.
bool GlobMatches(std::string_view Pattern, std::string_view Name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < Name.size()) {
    if (p < Pattern.size() && Pattern[p] == '*') {
      starP = p++;
      starN = n;
      continue;
    }
    if (p < Pattern.size()) {
      bool step = false;
      std::size_t next = p + 1;
      if (Pattern[p] == '?') {
        step = true;
      } else if (Pattern[p] == '[') {
        const std::size_t close = SetEnd(Pattern, p);
        if (close == std::string_view::npos) {
          step = Name[n] == '[';  // an unclosed '[' is itself
        } else {
          step = InSet(Pattern, p, close, Name[n]);
          next = close + 1;
        }
      } else {
        step = Pattern[p] == Name[n];
      }
      if (step) {
        p = next;
        ++n;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP + 1;
    n = ++starN;
  }
  while (p < Pattern.size() && Pattern[p] == '*') ++p;
  return p == Pattern.size();
}

// The longest run of Pattern outside its wildcards and sets: a text every
// name it matches holds.
std::string NeededText(std::string_view Pattern) {
  std::string_view longest;
  std::size_t i = 0;
  while (i < Pattern.size()) {
    if (Pattern[i] == '*' || Pattern[i] == '?') {
      ++i;
      continue;
    }
    if (Pattern[i] == '[') {
      const std::size_t close = SetEnd(Pattern, i);
      if (close == std::string_view::npos) return {};  // read otherwise: nothing is sure
      i = close + 1;
      continue;
    }
    const std::size_t end = std::min(Pattern.find_first_of("*?[", i), Pattern.size());
    if (end - i > longest.size()) longest = Pattern.substr(i, end - i);
    i = end;
  }
  return std::string(longest);
}

}  // namespace

TNamePatterns::TNamePatterns(const QMimeDatabase& Db) {
  for (const QMimeType& type : Db.allMimeTypes()) {
    for (const QString& pattern : type.globPatterns()) {
      const QByteArray bytes = pattern.toLower().toUtf8();
      Add(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
  }
}

TNamePatterns::TNamePatterns(const std::vector<std::string>& Patterns) {
  for (const std::string& pattern : Patterns) Add(Folded(pattern));
}

void TNamePatterns::Add(const std::string& Pattern) {
  if (Pattern.empty()) return;  // matches nothing
  const std::string_view rest = std::string_view(Pattern).substr(1);
  if (!HasWildcard(Pattern)) {
    FLiterals.insert(Pattern);
    FLongestLiteral = std::max(FLongestLiteral, Pattern.size());
    FLiteralStarts.set(static_cast<unsigned char>(Pattern[0]));
  } else if (Pattern[0] == '*' && !HasWildcard(rest)) {
    if (rest.empty())
      FMatchesAll = true;
    else
      FSuffixes[static_cast<unsigned char>(rest.back())].emplace_back(rest);
  } else if (Pattern.back() == '*' && !HasWildcard(std::string_view(Pattern).substr(0, Pattern.size() - 1))) {
    FPrefixes.push_back(Pattern.substr(0, Pattern.size() - 1));
    FPrefixStarts.set(static_cast<unsigned char>(Pattern[0]));
  } else {
    FOthers.push_back({Pattern, NeededText(Pattern)});
    // A backslash may escape what follows where the database reads the
    // pattern; '?' and a negated set match a whole character, which this
    // byte-wise match can't tell from a byte of one outside ASCII.
    if (Pattern.find('\\') != std::string::npos) FMatchesAll = true;
    if (!IsAscii(Pattern) || Pattern.find('?') != std::string::npos || Pattern.find("[!") != std::string::npos ||
        Pattern.find("[^") != std::string::npos)
      FOthersCountCharacters = true;
  }
}

bool TNamePatterns::MayMatch(std::string_view Name) const {
  if (FMatchesAll) return true;
  if (Name.empty()) return false;
  // Most names are lower case already and need no copy.
  std::string folded;
  std::string_view name = Name;
  if (!IsFolded(Name)) {
    folded = Folded(Name);
    name = folded;
  }
  if (name.size() <= FLongestLiteral && FLiteralStarts[static_cast<unsigned char>(name[0])] &&
      FLiterals.find(name) != FLiterals.end())
    return true;
  for (const std::string& suffix : FSuffixes[static_cast<unsigned char>(name.back())])
    if (EndsWith(name, suffix)) return true;
  if (FPrefixStarts[static_cast<unsigned char>(name[0])]) {
    for (const std::string& prefix : FPrefixes)
      if (name.starts_with(prefix)) return true;
  }
  if (FOthers.empty()) return false;
  if (FOthersCountCharacters && !IsAscii(name)) return true;
  return std::any_of(FOthers.begin(), FOthers.end(), [&](const Other& other) {
    return name.find(other.needed) != std::string_view::npos && GlobMatches(other.pattern, name);
  });
}

}  // namespace plat
