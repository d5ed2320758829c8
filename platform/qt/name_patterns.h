#pragma once
// The type database's file-name patterns ("*.txt", "makefile", "README*",
// "*~", "*.so.[0-9]*"), gathered once, as a quick test of whether a name
// could match any of them. Most names a server lists either end in a known
// extension or match no pattern at all; a name that matches none has the
// generic type, and finding that out here costs a few hash probes instead
// of a search of the whole database.
//
// The test errs only one way: it may say a name could match when the
// database then finds nothing (letter case is ignored for every pattern,
// also for the few the database compares exactly), never the other way.
#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class QMimeDatabase;

namespace plat {

class TNamePatterns {
 public:
  // The patterns of every type Db knows.
  explicit TNamePatterns(const QMimeDatabase& Db);
  // From a list of patterns (for tests).
  explicit TNamePatterns(const std::vector<std::string>& Patterns);

  // False only when no pattern can match Name (UTF-8, no folder part).
  bool MayMatch(std::string_view Name) const;

 private:
  void Add(const std::string& Pattern);
  // Hash and equality that also take a string_view, so that a probe needs
  // no copy of the text probed.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view Text) const { return std::hash<std::string_view>()(Text); }
  };
  using TextSet = std::unordered_set<std::string, Hash, std::equal_to<>>;
  TextSet FLiterals;  // whole names: "makefile"
  std::size_t FLongestLiteral = 0;
  std::bitset<256> FLiteralStarts;  // their first bytes
  // The texts of the patterns "*" and a plain text (".txt", "~"), by their
  // last byte: a name is compared only with those that end as it does.
  std::array<std::vector<std::string>, 256> FSuffixes;
  std::vector<std::string> FPrefixes;  // a plain text and "*": "readme"
  std::bitset<256> FPrefixStarts;      // their first bytes
  // Any other pattern, matched whole, with its longest plain text: a name
  // without that text is not matched at all.
  struct Other {
    std::string pattern;
    std::string needed;
  };
  std::vector<Other> FOthers;
  // Whether a pattern of FOthers holds '?' or a negated set, which match one
  // character where the byte-wise match sees one byte.
  bool FOthersCountCharacters = false;
  // A pattern this test can't read safely ("*" alone, a backslash): every
  // name may match.
  bool FMatchesAll = false;
};

}  // namespace plat
