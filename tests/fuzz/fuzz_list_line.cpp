// Listing data of every server kind, cut into reads the input picks: every
// entry read has a usable name (not empty, no CR, LF or NUL).
#include <ctime>

#include "engine/data_channel_text.h"
#include "engine/orvex_kinds.h"
#include "fuzz_input.h"
#include "listings/list_parse.h"
#include "platform/locale_formats.h"
#include "platform/wall_clock.h"

namespace {

bool Prepare() {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  plat::SetShortDateFormat("yyyy-mm-dd");
  plat::SetLongTimeFormat("hh:nn:ss");
  plat::LocalDateTime now;
  now.Year = 2026, now.Month = 6, now.Day = 15, now.Hour = 12;
  plat::SetFixedLocalNow(now);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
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
