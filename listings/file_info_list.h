#pragma once
// Remote folder entries as texts. A listing is kept as six parallel text
// columns plus a count; one entry is read out through a plain record.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One directory entry, read out of a TOrvexFileInfoList. The member order is
// part of the interface (callers fill it positionally): keep it.
struct OrvexFileInfo {
  std::string Attributes;
  std::string Date;
  std::string Description;
  std::string Name;
  std::string Size;  // decimal digits only
  std::string Link;
};

// Removes every character that is not one of the digits 0 to 9, keeping the
// order of the digits ("1,234" -> "1234", "12.5K" -> "125", "<DIR>" -> "").
std::string DigitsOnly(const std::string& Text);

// Column numbers, as SetField and ClearColumn take them:
//   0 Attributes, 1 Date, 2 Size, 3 Link, 4 Description, 5 Name.
class TOrvexFileInfoList {
 public:
  static constexpr int ColumnCount = 6;

  TOrvexFileInfoList();
  ~TOrvexFileInfoList();
  TOrvexFileInfoList(const TOrvexFileInfoList&) = delete;
  TOrvexFileInfoList& operator=(const TOrvexFileInfoList&) = delete;

  // Number of entries; entry i is row i of every column.
  std::int32_t Count() const { return FCount; }

  // Appends one entry. The size is stored as its digits only.
  // The texts are taken by value so that a caller done with them can move
  // them in.
  void Add(std::string Name, std::string Attributes, std::string Date, const std::string& Size,
           std::string Link, std::string Description);

  // Reads entry Index; throws std::out_of_range naming the index when it is
  // not a row of the list (Info is then left as it was).
  void Get(std::int32_t Index, OrvexFileInfo& Info) const;
  // One text of entry Index as stored, without a copy (column numbers as
  // below); the reference holds until the list next changes. Throws
  // std::out_of_range as Get does.
  const std::string& Field(std::int32_t Index, int Column) const;

  // Row of the first entry whose name equals Name without regard to letter
  // case (Unicode simple case folding of UTF-8, name_case_fold.h), or -1.
  std::int32_t IndexOf(const std::string& Name) const;

  // Replaces one text as given (no digit reduction, also for the size
  // column). Throws std::out_of_range for a bad row or column; nothing is
  // changed then.
  void SetField(std::int32_t Index, int Column, const std::string& Value);

  // Empties one column in every row; the entries stay.
  void ClearColumn(int Column);

  // Removes every entry.
  void Clear();

  // Replaces the contents by a copy of Source's entries, in order.
  void Assign(const TOrvexFileInfoList& Source);
  // As Assign, moving the entries: Source is left empty (and its memory
  // free). A released list takes nothing.
  void TakeFrom(TOrvexFileInfoList& Source);

  // Releases the columns. The list is then empty; every later Add is
  // ignored so that a use after release cannot write anywhere.
  void FreeColumns();

 private:
  void CheckRow(std::int32_t Index) const;
  static void CheckColumn(int Column);

  std::array<std::vector<std::string>, ColumnCount> FColumns;
  std::int32_t FCount = 0;
  bool FFreed = false;
};
