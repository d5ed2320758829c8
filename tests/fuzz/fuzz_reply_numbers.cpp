// The small readers of reply and listing texts: the SYST reply's system
// name, the SIZE reply's number, decimal numbers and Unix permission texts.
#include "ftpbasics/orvex_kinds.h"
#include "ftpbasics/orvex_paths.h"
#include "engine/syst_reply.h"
#include "engine/upload_decision.h"
#include "fuzz_input.h"
#include "platform/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzzing::AsText(data, size));
  const TOrvexServerType kind = ServerTypeFromSystReply(text);
  FUZZ_CHECK(kind >= ftpstDefault && kind <= ftpstAS400);
  std::int64_t remoteSize = -1;
  if (ParseSizeReply(text, remoteSize)) FUZZ_CHECK(remoteSize >= 0);
  std::int64_t wide = 0;
  if (plat::TryStrToInt64(text, wide)) FUZZ_CHECK(std::to_string(wide).size() <= text.size());
  std::int32_t narrow = 0;
  (void)plat::TryStrToInt(text, narrow);
  FUZZ_CHECK(PermissionBits(text) < (1u << 12));
  return 0;
}
