#pragma once
// Whole numbers as the user reads them: digits grouped by the thousands
// separator. One separator for the whole process; until a caller sets one
// it follows the user's regional settings (LC_NUMERIC), or "," when those
// name none.
#include <cstdint>
#include <string>

namespace plat {

std::string ThousandSeparator();
void SetThousandSeparator(const std::string& Separator);
// Back to the user's regional settings.
void UseRegionalThousandSeparator();

// Value with its digits grouped in threes ("1,234,567"). Zero gives an
// empty text, as a pattern of optional digits only ("#,##") prints it.
std::string FormatGroupedDigits(std::int64_t Value);

}  // namespace plat
