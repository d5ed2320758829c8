#pragma once
// Descriptions found in an index file, matched to the entries of the two
// lists by name and held back until the whole file has been read, so that
// a file that cannot be read leaves the lists as they were.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listings/file_info_list.h"

// The names of one list, for finding the first entry of a name without
// regard to letter case, as TOrvexFileInfoList::IndexOf finds it, in
// logarithmic time: an index file of many lines against a large folder
// must not cost lines times entries.
class TIndexNames {
 public:
  explicit TIndexNames(const TOrvexFileInfoList& List);
  // Row of the first entry of that name, or -1.
  std::int32_t Find(std::string_view Name) const;

 private:
  std::vector<std::pair<std::string, std::int32_t>> FSorted;  // folded name, row
};

class TIndexDescriptions {
 public:
  TIndexDescriptions(TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files);

  // The entry of that name in Folders, and then independently the one in
  // Files, gets the description. A name that matches nothing is ignored.
  void Describe(std::string_view Name, const std::string& Description);
  void DescribeFolder(std::string_view Name, const std::string& Description);
  void DescribeFile(std::string_view Name, const std::string& Description);

  // Every description of both lists becomes the one found for its entry,
  // or the empty text. Only the description column changes.
  void Commit();

 private:
  struct Side {
    TOrvexFileInfoList& List;
    TIndexNames Names;
    std::vector<std::string> Descriptions;
  };
  static void Set(Side& Target, std::string_view Name, const std::string& Description);
  static void Commit(Side& Target);
  Side FFolders;
  Side FFiles;
};
