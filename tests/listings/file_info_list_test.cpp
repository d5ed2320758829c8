// Entry list and entry record: the field orders callers rely on, digit
// reduction of sizes, lookup by name, and the list operations.
#include "listings/file_info_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every field gets a text that names it, so a swapped pair shows at once.
void AddNamedEntry(TOrvexFileInfoList& list, const std::string& tag) {
  // The size gets a closing digit because Add keeps digits only: tag "1" gives "19", and tag "old"
  // gives "9" where it would otherwise be empty.
  list.Add("name" + tag, "attr" + tag, "date" + tag, "size" + tag + "9", "link" + tag, "desc" + tag);
}

// Three different orders are in use: the arguments of Add, the column numbers and the fields of
// the record. All are plain strings, so the compiler does not notice a swap; this test and the
// next two each pin down one order.
TEST(FileInfoList, AddTakesNameAttributesDateSizeLinkDescriptionInThisOrder) {
  TOrvexFileInfoList list;
  list.Add("N", "A", "D", "7", "L", "X");
  OrvexFileInfo info;
  list.Get(0, info);
  EXPECT_EQ(info.Name, "N");
  EXPECT_EQ(info.Attributes, "A");
  EXPECT_EQ(info.Date, "D");
  EXPECT_EQ(info.Size, "7");
  EXPECT_EQ(info.Link, "L");
  EXPECT_EQ(info.Description, "X");
}

TEST(FileInfoList, ColumnNumbersAreAttributesDateSizeLinkDescriptionName) {
  struct Case {
    int column;
    // A pointer to member lets the table say which field of the record a column number must reach.
    std::string OrvexFileInfo::*field;
  };
  const Case cases[] = {{0, &OrvexFileInfo::Attributes}, {1, &OrvexFileInfo::Date},
                        {2, &OrvexFileInfo::Size},       {3, &OrvexFileInfo::Link},
                        {4, &OrvexFileInfo::Description}, {5, &OrvexFileInfo::Name}};
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column));
    TOrvexFileInfoList list;
    list.Add("n", "a", "d", "1", "l", "x");
    OrvexFileInfo before;
    list.Get(0, before);
    // "42" differs from all the starting values and consists of digits, so it also comes back
    // unchanged from the size column.
    list.SetField(0, c.column, "42");
    OrvexFileInfo after;
    list.Get(0, after);
    EXPECT_EQ(after.*c.field, "42");
    EXPECT_EQ(list.Field(0, c.column), "42");
    // Exactly one field changed.
    const std::string OrvexFileInfo::*all[] = {&OrvexFileInfo::Attributes, &OrvexFileInfo::Date,
                                               &OrvexFileInfo::Description, &OrvexFileInfo::Name,
                                               &OrvexFileInfo::Size, &OrvexFileInfo::Link};
    int changed = 0;
    // Comparing all six fields catches a write that also hits a neighbouring column.
    for (auto f : all) changed += (before.*f != after.*f) ? 1 : 0;
    EXPECT_EQ(changed, 1);

    // The row itself stays, so the Get after this still finds row 0.
    list.ClearColumn(c.column);
    list.Get(0, after);
    EXPECT_EQ(after.*c.field, "");
  }
}

TEST(FileInfoList, RecordFieldsAreAttributesDateDescriptionNameSizeLink) {
  // Positional initialisation and structured binding both follow the
  // declaration order, which callers rely on.
  OrvexFileInfo info{"a", "d", "x", "n", "5", "l"};
  // The reference binds to info itself instead of a copy, so comparing addresses proves the
  // position of each field whatever its value.
  auto& [attributes, date, description, name, size, link] = info;
  EXPECT_EQ(&attributes, &info.Attributes);
  EXPECT_EQ(&date, &info.Date);
  EXPECT_EQ(&description, &info.Description);
  EXPECT_EQ(&name, &info.Name);
  EXPECT_EQ(&size, &info.Size);
  EXPECT_EQ(&link, &info.Link);
  EXPECT_EQ(info.Attributes, "a");
  EXPECT_EQ(info.Date, "d");
  EXPECT_EQ(info.Description, "x");
  EXPECT_EQ(info.Name, "n");
  EXPECT_EQ(info.Size, "5");
  EXPECT_EQ(info.Link, "l");
}

TEST(FileInfoList, AssignCopiesAndTakeFromMovesEveryFieldOfEveryEntryInOrder) {
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "TakeFrom" : "Assign");
    // The expected entries are built separately because TakeFrom empties its source, which leaves
    // nothing there to compare with.
    TOrvexFileInfoList source, expected;
    for (const char* tag : {"1", "2", "3"}) {
      AddNamedEntry(source, tag);
      AddNamedEntry(expected, tag);
    }
    TOrvexFileInfoList target;
    // This entry must disappear: both operations replace the content, so the count is 3 and not 4.
    AddNamedEntry(target, "old");
    if (move)
      target.TakeFrom(source);
    else
      target.Assign(source);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(source.Count(), move ? 0 : 3);
    for (int i = 0; i < 3; ++i) {
      OrvexFileInfo a, b;
      expected.Get(i, a);
      target.Get(i, b);
      EXPECT_EQ(a.Attributes, b.Attributes);
      EXPECT_EQ(a.Date, b.Date);
      EXPECT_EQ(a.Description, b.Description);
      EXPECT_EQ(a.Name, b.Name);
      EXPECT_EQ(a.Size, b.Size);
      EXPECT_EQ(a.Link, b.Link);
      EXPECT_EQ(b.Name, "name" + std::to_string(i + 1));
      EXPECT_EQ(b.Description, "desc" + std::to_string(i + 1));
    }
    // The emptied list is an ordinary list again.
    AddNamedEntry(source, "4");
    // After the move this is 0 + 1, after the copy 3 + 1.
    EXPECT_EQ(source.Count(), move ? 1 : 4);
  }
}

TEST(FileInfoList, AFreedListTakesNothing) {
  TOrvexFileInfoList source, freed;
  AddNamedEntry(source, "1");
  freed.FreeColumns();
  // The source is emptied even though the freed list keeps nothing, so the entries are gone from
  // both.
  freed.TakeFrom(source);
  EXPECT_EQ(freed.Count(), 0);
  EXPECT_EQ(source.Count(), 0);
}

TEST(FileInfoList, AssignFromEmptyEmptiesAndSelfAssignKeeps) {
  TOrvexFileInfoList empty, list;
  AddNamedEntry(list, "1");
  list.Assign(empty);
  EXPECT_EQ(list.Count(), 0);
  AddNamedEntry(list, "2");
  // An Assign that cleared its target before copying would lose everything here, as source and
  // target are the same list.
  list.Assign(list);
  ASSERT_EQ(list.Count(), 1);
  OrvexFileInfo info;
  list.Get(0, info);
  EXPECT_EQ(info.Name, "name2");
}

TEST(DigitsOnly, KeepsOnlyDigitsInOrder) {
  // The function filters characters and does not read a number: sign and decimal point go, so
  // "12.5K" becomes 125, and leading zeros stay. In the last case the literal is split so that
  // "\0" and "5" are not read as one octal escape, and the length 3 keeps the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"1,024", "1024"}, {"12.5K", "125"}, {"-17", "17"}, {"<DIR>", ""}, {"", ""},
      {"abc", ""},       {"007", "007"},   {"1 2\t3", "123"}, {std::string("4\0" "5", 3), "45"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DigitsOnly(in), out) << in;
}

TEST(DigitsOnly, MegabyteOfNonDigitsIsQuick) {
  // A million blanks before the one digit: removing them singly from the front would move the rest
  // of the text each time.
  std::string text(1 << 20, ' ');
  text += "9";
  EXPECT_EQ(DigitsOnly(text), "9");
}

TEST(FileInfoList, SizeIsReducedOnAddButNotBySetField) {
  const std::pair<std::string, std::string> cases[] = {{"1,024", "1024"}, {"", ""}, {"<DIR>", ""}};
  for (const auto& [in, out] : cases) {
    TOrvexFileInfoList list;
    list.Add("f", "-", "", in, "", "");
    OrvexFileInfo info;
    list.Get(0, info);
    EXPECT_EQ(info.Size, out) << in;
  }
  // SetField stores the text as given; Get still hands out digits only.
  TOrvexFileInfoList list;
  list.Add("f", "-", "", "1", "", "");
  list.SetField(0, 2, "2 kB");
  OrvexFileInfo info;
  list.Get(0, info);
  EXPECT_EQ(info.Size, "2");
}

TEST(FileInfoList, IndexOfIgnoresCaseAndFindsTheFirst) {
  TOrvexFileInfoList list;
  EXPECT_EQ(list.IndexOf("x"), -1);
  list.Add("readme.txt", "-", "", "", "", "");
  list.Add("Data", "d", "", "", "", "");
  list.Add("data", "d", "", "", "", "");
  EXPECT_EQ(list.IndexOf("README.TXT"), 0);
  EXPECT_EQ(list.IndexOf("DATA"), 1);
  // Row 2 is spelled exactly like this, yet row 1 is returned: the first match that ignores case
  // wins over an exact one.
  EXPECT_EQ(list.IndexOf("data"), 1);
  // Whole names are compared, so the beginning of a name finds nothing.
  EXPECT_EQ(list.IndexOf("dat"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
}

TEST(FileInfoList, IndexOfFoldsTheCaseOfUtf8Names) {
  TOrvexFileInfoList list;
  // The rows used below follow this order: 0 Ärger.txt, 1 ΣΟΦΊΑ, 2 Файл, 3 straße, 4 and 5 the
  // letter a with and without a leading blank, 6 İstanbul, 7 café with a stray byte 0xFF. The
  // literal of row 3 is split because e is a hex digit and would otherwise become part of the
  // escape before it.
  for (const char* name : {"\xc3\x84rger.txt", "\xce\xa3\xce\x9f\xce\xa6\xce\x8a\xce\x91", "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb",
                           "stra\xc3\x9f" "e", " a", "a", "\xc4\xb0stanbul", "caf\xc3\xa9\xff"})
    list.Add(name, "-", "", "", "", "");
  // Case is folded letter by letter, so Ä (C3 84) meets ä (C3 A4). The last entry is the first
  // byte of a two-byte letter standing alone, which must match nothing.
  const std::pair<std::string, int> cases[] = {
      {"\xc3\xa4rger.txt", 0},                          // ärger.txt finds Ärger.txt
      {"\xc3\x84RGER.TXT", 0},
      {"\xcf\x83\xce\xbf\xcf\x86\xce\xaf\xce\xb1", 1},  // σοφία finds ΣΟΦΊΑ
      {"\xcf\x82\xce\xbf\xcf\x86\xce\xaf\xce\xb1", 1},  // final sigma too
      {"\xd1\x84\xd0\x90\xd0\x99\xd0\x9b", 2},          // фАЙЛ finds Файл
      {"STRA\xc3\x9f" "E", 3},
      {"strasse", -1},  // one letter never becomes two
      {" A", 4},
      {"A", 5},
      {"istanbul", -1},  // İ has no simple folding
      {"\xc4\xb0STANBUL", 6},
      {"CAF\xc3\x89\xff", 7},  // a byte that is no UTF-8 must be equal
      {"CAF\xc3\x89\xfe", -1},
      {"\xc3", -1},
  };
  for (const auto& [name, row] : cases) EXPECT_EQ(list.IndexOf(name), row) << name;
}

TEST(FileInfoList, BadRowsAndColumnsThrowAndChangeNothing) {
  TOrvexFileInfoList list;
  list.Add("n", "a", "d", "1", "l", "x");
  OrvexFileInfo info{"keep", "keep", "keep", "keep", "keep", "keep"};
  // With one entry in the list, row 1 is the first one past the end.
  for (int row : {-1, 1, 1000}) {
    EXPECT_THROW(list.Get(row, info), std::out_of_range);
    EXPECT_THROW(list.SetField(row, 0, "v"), std::out_of_range);
    EXPECT_THROW(list.Field(row, 0), std::out_of_range);
  }
  // EXPECT_THROW cannot look at the message, hence the try block. FAIL is reached if Get returns
  // normally; the message has to contain the bad row number.
  try {
    list.Get(7, info);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find('7'), std::string::npos);
  }
  // Get must check the row before it writes into the caller's record.
  EXPECT_EQ(info.Name, "keep");
  // Columns run from 0 to 5, so these are the nearest bad numbers on either side.
  for (int column : {-1, 6}) {
    EXPECT_THROW(list.SetField(0, column, "v"), std::out_of_range);
    EXPECT_THROW(list.ClearColumn(column), std::out_of_range);
    EXPECT_THROW(list.Field(0, column), std::out_of_range);
  }
  list.Get(0, info);
  EXPECT_EQ(info.Name, "n");
  EXPECT_EQ(info.Attributes, "a");
  EXPECT_EQ(list.Count(), 1);
}

TEST(FileInfoList, ClearColumnKeepsCountAndOtherColumns) {
  TOrvexFileInfoList list;
  AddNamedEntry(list, "1");
  AddNamedEntry(list, "2");
  // Column 4 is the description. It is emptied in both rows, and no row is removed or moved.
  list.ClearColumn(4);
  ASSERT_EQ(list.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    OrvexFileInfo info;
    list.Get(i, info);
    EXPECT_EQ(info.Description, "");
    EXPECT_EQ(info.Name, "name" + std::to_string(i + 1));
    EXPECT_EQ(info.Link, "link" + std::to_string(i + 1));
  }
}

TEST(FileInfoList, ClearThenAddStartsAtRowZero) {
  TOrvexFileInfoList list;
  AddNamedEntry(list, "1");
  AddNamedEntry(list, "2");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // The lookup must forget the old names together with the rows.
  EXPECT_EQ(list.IndexOf("name1"), -1);
  AddNamedEntry(list, "3");
  ASSERT_EQ(list.Count(), 1);
  OrvexFileInfo info;
  list.Get(0, info);
  EXPECT_EQ(info.Name, "name3");
}

TEST(FileInfoList, FreedListStaysEmpty) {
  TOrvexFileInfoList list;
  AddNamedEntry(list, "1");
  // Unlike Clear, this leaves a list that takes no more entries: the Add below is ignored without
  // an exception, and reading row 0 throws as in an empty list.
  list.FreeColumns();
  EXPECT_EQ(list.Count(), 0);
  AddNamedEntry(list, "2");
  EXPECT_EQ(list.Count(), 0);
  OrvexFileInfo info;
  EXPECT_THROW(list.Get(0, info), std::out_of_range);
}

}  // namespace
