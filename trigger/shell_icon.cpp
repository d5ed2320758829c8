#include "trigger/shell_icon.h"

TIconHandle ExtractIcon(std::string_view File, std::int32_t Index) {
  return TIconHandle{std::string(File), Index};
}
