// Listing data of every server kind, cut into reads the input picks: every
// entry read has a usable name (not empty, no CR, LF or NUL).
#include "engine/data_channel_text.h"
#include "ftpbasics/orvex_kinds.h"
#include "fuzz_fixed_dates.h"
#include "fuzz_input.h"
#include "listings/list_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool fixed = fuzzing::FixDates();
  (void)fixed;
  if (size < 2) return 0;
  const int serverType = data[0] % (ftpstAS400 + 2);
  const std::size_t readSize = 1 + data[1] % 128;
  std::string_view text = fuzzing::AsText(data + 2, size - 2);
  ClearPendingVmsLine();
  auto parse = [&](const std::string& line) {
    FUZZ_CHECK(!line.empty());
    std::string name, fileSize, date, link, attributes;
    bool isDir = false;
    if (ParseListLine(serverType, line, name, fileSize, date, link, attributes, isDir)) {
      FUZZ_CHECK(!name.empty());
      FUZZ_CHECK(!HoldsLineBreakOrNul(name));
    }
  };
  std::string pending;
  for (std::size_t pos = 0; pos < text.size(); pos += readSize) SplitListingText(pending, text.substr(pos, readSize), parse);
  FlushListingText(pending, parse);
  FUZZ_CHECK(pending.empty());
  return 0;
}
