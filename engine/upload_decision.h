#pragma once
// What an upload does with a remote copy that already exists: the number a
// SIZE reply carries, and the owner's answer weighed against the sizes and
// the transfer type.
#include <cstdint>
#include <string>

// The remote size of a SIZE reply: the text from its fifth character to the
// end must be a whole decimal number that fits 64 bits ("213 1048576"
// gives 1048576). False for anything else (extra words, an empty rest, a
// sign, an overflow).
bool ParseSizeReply(const std::string& Reply, std::int64_t& Size);

enum TUploadStart {
  uploadFromStart,      // STOR from byte 0 (overwrite, or nothing there)
  uploadResume,         // REST RemoteSize, then STOR from that byte
  uploadSkip,           // the owner does not want the file sent
  uploadResumeRefused,  // a resume that cannot be right: nothing is sent
  uploadComplete,       // a resume onto a whole copy: nothing is left to send
  uploadResumeAsNew,    // a resume asked for in ASCII mode: STOR from byte 0
  uploadResumeUnsupported,  // a resume asked for on a site that cannot resume: STOR from byte 0
};

// A remote copy that may be there, of a size the server did not tell.
constexpr std::int64_t kRemoteSizeUnknown = -1;

// The owner's answer to the overwrite question ("Resume", "Overwrite", an
// empty text, anything else; compared exactly). A resume is right only for
// a binary transfer of a local file larger than the remote copy: in ASCII
// mode the byte counts of the two sides differ, so the file goes up whole
// instead; a larger remote copy is no partial copy of this file, and a copy
// of unknown size cannot be resumed. A binary remote copy exactly as large
// is the whole file already: the upload is complete without sending a byte.
TUploadStart DecideUploadStart(const std::string& Answer, bool Binary, std::int64_t RemoteSize,
                               std::int64_t LocalSize);
// The same for a site that may not resume at all (its "REST 0" was
// refused): a "Resume" there sends the whole file, which is what the user
// asked for in the end; the owner is told so.
TUploadStart DecideUploadStart(const std::string& Answer, bool SiteCanResume, bool Binary, std::int64_t RemoteSize,
                               std::int64_t LocalSize);
