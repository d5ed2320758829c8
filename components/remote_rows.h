#pragma once
// The rows of one refill of the remote list, kept compactly: every text of
// the refill's entries lies once in one block of characters, a run of rows
// with the same date, attributes or description shares one copy, sizes are
// numbers, and the icon and type name are one record per kind of file (a
// type without a name of its own is named from the row's own extension, so
// a million different unknown extensions are still one kind). The
// columns' texts are made from these when a row is shown, sorted or read,
// so a folder of a million entries costs the view a small part of what the
// engine's own entry list does.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/qt/list_view.h"

class TRemoteRows : public plat::TListRows {
 public:
  // FolderImage: the icon of the ".." row and of folder rows; FolderType:
  // the Type column's text for a folder.
  TRemoteRows(int FolderImage, std::string FolderType);

  // The ".." row: its caption alone.
  void AddParent(std::string_view Caption, std::intptr_t Data);
  // A folder row: no size, the folder icon and type.
  void AddFolder(std::intptr_t Data, std::string_view Name, std::string_view Date, std::string_view Attributes,
                 std::string_view Description);
  // A file row; Size is the entry's size text (digits), shown as the Size
  // column shows it. With TypeFromName the Type column shows the generic
  // type name of Name (plat::GenericTypeName), and TypeName is not kept.
  void AddFile(std::intptr_t Data, std::string_view Name, std::string_view Size, std::string_view Date,
               std::string_view Attributes, std::string_view Description, int Image, std::string_view TypeName,
               bool TypeFromName = false);
  // Room for Rows rows, when the count is known beforehand.
  void Reserve(std::size_t Rows);

  int Count() const override { return static_cast<int>(FRows.size()); }
  int TextCount(int Row) const override;
  std::string Text(int Row, int Column) const override;
  int ImageIndex(int Row) const override;
  std::intptr_t Data(int Row) const override;
  // The caption alone, without a copy.
  std::string_view Caption(int Row) const;

 private:
  // Where a text lies in FTexts: 40 bits of offset, 24 of length (texts of
  // a listing line are far shorter than 16 MiB; a longer one is cut).
  struct TextRef {
    std::uint64_t offset : 40;
    std::uint64_t length : 24;
  };
  struct Kind {
    int image;
    std::string typeName;
    bool fromName;  // typeName unused: made from the row's name
  };
  struct Row {
    TextRef name;
    TextRef date;
    TextRef attributes;
    TextRef description;
    std::int64_t size;   // kNoSize, kZeroSize or the size in bytes
    std::uint32_t kind;  // index in FKinds; kParentKind for the ".." row
    std::int32_t data;   // narrowed; see Data
  };
  static constexpr std::int64_t kNoSize = -2;    // a folder: nothing shown
  static constexpr std::int64_t kZeroSize = -1;  // shown as "0"
  static constexpr std::uint32_t kParentKind = 0xFFFFFFFF;

  TextRef Store(std::string_view Text);
  // Store, sharing the copy the previous row made of an equal text.
  TextRef StoreLike(std::string_view Text, TextRef Previous);
  // A row with its name, date, attributes and description stored.
  Row NamedRow(std::string_view Name, std::string_view Date, std::string_view Attributes,
               std::string_view Description);
  std::string_view View(TextRef Ref) const { return std::string_view(FTexts).substr(Ref.offset, Ref.length); }
  std::uint32_t KindOf(int Image, std::string_view TypeName, bool FromName);
  const Row* Last() const { return FRows.empty() ? nullptr : &FRows.back(); }

  std::string FTexts;
  std::vector<Row> FRows;
  std::vector<Kind> FKinds;  // kind 0: folders
  std::unordered_map<std::string, std::uint32_t> FKindIndex;
  std::uint32_t FLastKind = 0;
};
