#pragma once
// Where the name of a DOS-style listing line begins
// ("09-02-02  03:47PM       <DIR>          aspnet_client").
#include <cstddef>
#include <string>

// The name's first position (0-based), given the position of the blank that
// ends the line's size word. The classic layout puts the name at column 40
// after blanks, so a name that itself begins with blanks keeps them; a line
// whose date or time is wider or narrower than the classic ones (four-digit
// years, 24-hour times) has its name right after the blanks that follow the
// size. Line.size() when only blanks follow the size.
std::size_t DosNameStart(const std::string& Line, std::size_t SizeWordEnd);
