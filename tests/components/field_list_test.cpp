// Texts as lists of separated fields: counting, extracting, finding a value
// (with the empty field every list ends with) and finding the line of a
// string list that holds a value.
#include "components/field_list.h"

#include <gtest/gtest.h>

#include "support/linear_time.h"

namespace {

TEST(FieldList, FieldCountIsSeparatorsPlusOne) {
  struct Case {
    const char* text;
    char separator;
    int expected;
  } cases[] = {
      {"a;;b", ';', 3}, {"", ';', 1},  {"a;b;", ';', 3}, {";", ';', 2},
      {"abc", ';', 1},  {"a|b", ';', 1}, {"a|b|c", '|', 3},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldCount(c.text, c.separator), c.expected) << c.text;
}

TEST(FieldList, ExtractFieldTrimsAndRefusesNumbersOutside) {
  struct Case {
    const char* text;
    int n;
    const char* expected;
  } cases[] = {
      {"a; b ;c", 1, "a"}, {"a; b ;c", 2, "b"},  {"a; b ;c", 3, "c"}, {"a; b ;c", 0, ""},
      {"a; b ;c", -1, ""}, {"a; b ;c", 4, ""},   {"a;;b", 2, ""},     {"a;;b", 3, "b"},
      {"", 1, ""},         {"x;", 2, ""},        {"\t x \r\n;y", 1, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractField(c.text, c.n, ';'), c.expected) << c.text << " #" << c.n;
}

TEST(FieldList, FieldInListIgnoresCaseTrimsFieldsButNotTheValue) {
  struct Case {
    const char* list;
    const char* value;
    bool expected;
  } cases[] = {
      {".txt;.HTM", ".htm", true},   // case ignored
      {".txt;.HTM", ".htm ", false},  // the value is not trimmed
      {".txt;.HTM", "", true},        // the empty field after the last one
      {"", "", true},
      {"", "x", false},
      {" .txt ; .htm ", ".TXT", true},  // fields are trimmed
      {".txt;.htm", ".zip", false},
      {".txt;.htm", "txt", false},
      {"ä;b", "Ä", true},               // letters beyond ASCII change case too
  };
  for (const auto& c : cases) EXPECT_EQ(FieldInList(c.list, c.value, ';'), c.expected) << c.list << " / " << c.value;
}

TEST(FieldList, IndexOfFieldListFindsTheFirstLine) {
  const std::vector<std::string> lines = {".c|.h", ".txt|.htm"};
  struct Case {
    std::vector<std::string> lines;
    const char* value;
    int expected;
  } cases[] = {
      {lines, ".TXT", 1},
      {lines, ".h", 0},
      {lines, ".zip", -1},
      {lines, "", 0},
      {{}, "", -1},
      {{}, ".txt", -1},
      {{".a", ".txt", ".txt"}, ".txt", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(IndexOfFieldList(c.lines, c.value, '|'), c.expected) << c.value;
}

// A list of many fields (from a hand-edited option) is scanned once, not
// once per field.
TEST(FieldList, FieldInListIsLinearInTheList) {
  struct Case {
    std::string list;
    const char* value;
    bool expected;
  } cases[] = {
      {std::string(200000, ';'), ".txt", false},
      {std::string(200000, ';') + " .TXT ", ".txt", true},
      {[] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += ".x" + std::to_string(i) + ";";
         return s;
       }(),
       ".X99999", true},
  };
  for (const auto& c : cases) {
    testsupport::CpuStopwatch stopwatch;
    EXPECT_EQ(FieldInList(c.list, c.value, ';'), c.expected) << c.value;
    EXPECT_LT(stopwatch.Elapsed(), testsupport::kLinearWorkLimit) << c.value;
  }
}

}  // namespace
