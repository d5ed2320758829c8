// Control-connection text, cut into reads of sizes the input picks: the
// lines and their kinds must not depend on where the reads were cut.
#include "engine/reply_assembler.h"
#include "fuzz_input.h"

namespace {

// What one run over the text gave; kinds[i] belongs to lines[i].
struct Outcome {
  std::vector<std::string> lines;
  std::vector<int> kinds;
  bool overflowed = false;
};

// Feeds the text in pieces of readSize, which must be at least 1 or the loop would not advance. A
// last line that NextLine does not hand out is not part of the outcome.
Outcome Assemble(std::string_view text, std::size_t readSize) {
  TReplyAssembler assembler;
  Outcome out;
  std::size_t pos = 0;
  while (pos < text.size() && !out.overflowed) {
    std::string_view read = text.substr(pos, readSize);
    pos += read.size();
    out.overflowed = !assembler.Append(read);
    std::string line;
    // Emptied after every read, even a refused one, before the loop ends on the overflow.
    while (assembler.NextLine(line)) {
      FUZZ_CHECK(line.find('\0') == std::string::npos);
      FUZZ_CHECK(line.size() <= TReplyAssembler::MaxLineLength);
      out.kinds.push_back(static_cast<int>(assembler.Classify(line)));
      out.lines.push_back(line);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t readSize = 1 + data[0] % 64;
  std::string_view text = fuzzing::AsText(data + 1, size - 1);
  // One more than the length makes this a single read, and keeps the size above 0 for empty text.
  Outcome whole = Assemble(text, text.size() + 1);
  Outcome cut = Assemble(text, readSize);
  FUZZ_CHECK(whole.overflowed == cut.overflowed);
  // After an overflow only the flag is compared, since the runs may have handed out different
  // numbers of lines by then.
  if (!whole.overflowed) {
    FUZZ_CHECK(whole.lines == cut.lines);
    FUZZ_CHECK(whole.kinds == cut.kinds);
  }
  std::string line = std::string(text);
  (void)FolderOf257Line(line);
  return 0;
}
