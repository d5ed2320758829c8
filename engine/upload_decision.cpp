/*
 * Takes the byte count out of a SIZE reply, then picks what the upload does from the owner's
 * answer, the two sizes, the transfer type and whether the site can resume.
 */
#include "engine/upload_decision.h"

#include <limits>

bool ParseSizeReply(const std::string& Reply, std::int64_t& Size) {
  if (Reply.size() <= 4) return false;
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 4; i < Reply.size(); ++i) {
    const char c = Reply[i];
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // Tested before the multiplication because signed overflow is undefined. Size is written only
    // once every character has passed.
    if (value > (kMax - digit) / 10) return false;
    value = value * 10 + digit;
  }
  Size = value;
  return true;
}

TUploadStart DecideUploadStart(const std::string& Answer, bool Binary, std::int64_t RemoteSize,
                               std::int64_t LocalSize) {
  if (Answer == "Resume") {
    if (!Binary) return uploadResumeAsNew;
    // Equal sizes must be caught before the refusal below. Two empty files, 0 and 0, are not
    // complete here and are refused.
    if (RemoteSize > 0 && RemoteSize == LocalSize) return uploadComplete;
    if (RemoteSize <= 0 || RemoteSize > LocalSize) return uploadResumeRefused;
    return uploadResume;
  }
  if (Answer == "Overwrite" || Answer.empty()) return uploadFromStart;
  return uploadSkip;
}

TUploadStart DecideUploadStart(const std::string& Answer, bool SiteCanResume, bool Binary, std::int64_t RemoteSize,
                               std::int64_t LocalSize) {
  if (Answer == "Resume" && !SiteCanResume) return uploadResumeUnsupported;
  return DecideUploadStart(Answer, Binary, RemoteSize, LocalSize);
}
