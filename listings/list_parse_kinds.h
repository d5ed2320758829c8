#pragma once
// Layouts of the server kinds whose listings are neither Unix nor DOS
// lines, and the small column and date helpers they share. Only the
// parser's own files include this. Each layout starts from the caller's
// values in Entry and overwrites only what its lines provide.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse_layouts.h"

namespace listparse {

// What each layout sets ("keep": the caller's value stays):
//
//   layout                  Name Size Date Link      Attributes IsDir
//   Chameleon, DOS-style    set  set  set  keep      set        set
//   Chameleon, other lines  set  set  set  set empty set        set
//   VMS                     set  set  set  set       keep       set
//   MVS                     set  set  set  set       set        set
//   VM, VM/VPS              set  set  set  set       keep       set
//   OS/2, HP3000            set  set  set  set       set        set
//   AS/400                  set  set  keep set       set        set
bool ParseChameleonLine(const std::string& Line, ListEntry& Entry);
bool ParseVmsLine(const std::string& Line, ListEntry& Entry);
bool ParseMvsLine(const std::string& Line, ListEntry& Entry);
bool ParseVmLine(const std::string& Line, ListEntry& Entry);
bool ParseVmVpsLine(const std::string& Line, ListEntry& Entry);
bool ParseOs2Line(const std::string& Line, ListEntry& Entry);
bool ParseHp3000Line(const std::string& Line, ListEntry& Entry);
bool ParseAs400Line(const std::string& Line, ListEntry& Entry);

// The character at column Col (counted from 1), or NUL beyond the line's
// end, so that a short line never reads out of range.
inline char ColumnAt(const std::string& Line, std::size_t Col) {
  return Col >= 1 && Col <= Line.size() ? Line[Col - 1] : '\0';
}

// Up to Count characters from column Col on; empty beyond the end.
inline std::string Columns(const std::string& Line, std::size_t Col, std::size_t Count = std::string::npos) {
  if (Col < 1 || Col > Line.size()) return {};
  return Line.substr(Col - 1, Count);
}

inline bool Contains(const std::string& Text, std::string_view Part) {
  return Text.find(Part) != std::string::npos;
}

inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// ASCII letters in capitals; other bytes unchanged.
std::string UpperListText(const std::string& Text);

// Position of the blank that ends word N of Text (words counted as
// ListWord counts them), or npos when no blank follows it.
std::size_t ListWordEnd(const std::string& Text, int N);

// The date Year-Month-Day at 00:00 with the year through the window; false
// when that is no date of the calendar.
bool TryWindowedDate(std::int64_t Year, std::int64_t Month, std::int64_t Day, TDateTime& Value);

// The date (date-time) text of Value; the fallback date's text instead of
// an exception when the value cannot be shown.
std::string DateTextOrFallback(TDateTime Value);
std::string DateTimeTextOrFallback(TDateTime Value);

// Today's date text: the layouts whose lines carry no date show that.
std::string TodayDateText();

}  // namespace listparse
