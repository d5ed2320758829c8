#pragma once
// The date, time and name fields of a DOS-style listing line
// ("09-02-02  03:47PM       <DIR>          aspnet_client"). Servers write
// these in several forms: two- or four-digit years, year first, unpadded
// month and day, 12-hour times with AM/PM or 24-hour times. The helpers here
// bring them to the one fixed form the DOS date converter reads
// (MM-DD-YY or MM-DD-YYYY, and HH:MM in 24 hours).
#include <cstddef>
#include <string>

// "6-5-99" -> "06-05-99", "2002-09-02" -> "09-02-2002", "06/15/1999" ->
// "06-15-1999". A text of no such form comes back unchanged.
std::string NormalDosDate(const std::string& Text);

// "03:47PM" -> "15:47", "12:09AM" -> "00:09", "12:30pm" -> "12:30",
// "9:05" -> "09:05". A text of no such form comes back unchanged.
std::string NormalDosTime(const std::string& Text);

// Where the name of a DOS line begins (0-based), given the position of the
// blank that ends its size word. The classic layout puts the name at
// column 40 after blanks, so a name that itself begins with blanks keeps
// them; a line whose fields are wider or narrower than the classic ones has
// its name right after the blanks that follow the size. Line.size() when
// the line holds no name.
std::size_t DosNameStart(const std::string& Line, std::size_t SizeWordEnd);
