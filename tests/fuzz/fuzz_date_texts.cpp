// Date texts of listings, the directory cache and the locale formats: the
// input picks a reader and gives it its texts (separated by a NUL byte).
// The listing converters never raise; the others raise only their
// conversion error; a date-time text written reads back.
#include "ftpbasics/orvex_dates.h"
#include "fuzz_fixed_dates.h"
#include "fuzz_input.h"
#include "platform/convert_error.h"
#include "platform/date_format_pattern.h"
#include "platform/date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool fixed = fuzzing::FixDates();
  (void)fixed;
  if (size < 1) return 0;
  const std::vector<std::string> texts = fuzzing::SplitAt(fuzzing::AsText(data + 1, size - 1), '\0');
  const std::string& first = texts[0];
  const std::string second = texts.size() > 1 ? texts[1] : std::string();
  switch (data[0] % 6) {
    case 0:
      (void)UnixTimeToDateStr(first);
      break;
    case 1:
      (void)UnixListDateToStr(first);
      break;
    case 2:
      (void)DosListDateToStr(first, second);
      break;
    case 3:
      try {
        TDateTime value = StrToDateTimeY2K(first);
        std::string written = DateTimeToStrY2K(value);
        FUZZ_CHECK(DateTimeToStrY2K(StrToDateTimeY2K(written)) == written);
      } catch (const plat::EConvertError&) {
      }
      break;
    case 4: {
      plat::TDateTime value = 0;
      (void)plat::TryStrToDateTime(first, value);
      (void)plat::TryStrToDate(first, value);
      (void)plat::TryStrToTime(first, value);
      break;
    }
    case 5: {
      // A pattern of the locale settings and a text read by it.
      std::vector<plat::DateFormatToken> tokens;
      (void)plat::TokenizeDateFormat(second, tokens);
      plat::ReadFields fields;
      (void)plat::ReadDateByPattern(first, second, fields);
      (void)plat::ReadTimeByPattern(first, second, fields);
      break;
    }
  }
  return 0;
}
