#include "engine/reply_assembler.h"

#include <algorithm>

void TReplyAssembler::Reset() {
  FText.clear();
  FPos = 0;
  FScan = 0;
  FLineLength = 0;
  FWholeEnd = 0;
  FShownEnd = 0;
  FOverflow = false;
  FInMultiLineReply = false;
  FMultiLineCode.clear();
}

void TReplyAssembler::Restore(std::string_view Partial, bool InMultiLine, std::string_view Code) {
  Reset();
  FInMultiLineReply = InMultiLine;
  FMultiLineCode.assign(Code);
  Append(Partial);
}

bool TReplyAssembler::Append(std::string_view Text) {
  if (FOverflow) return false;
  // Taken lines are dropped before the buffer grows, so it never holds
  // more than one unfinished line and the text of one read.
  if (FPos > 0) {
    FText.erase(0, FPos);
    FScan -= FPos;
    FWholeEnd -= std::min(FWholeEnd, FPos);
    FShownEnd -= std::min(FShownEnd, FPos);
    FPos = 0;
  }
  for (char c : Text) {
    if (c == '\0') continue;
    bool endsLine = c == '\n' && !FText.empty() && FText.back() == '\r' && FLineLength > 0;
    FText.push_back(c);
    if (endsLine) {
      FLineLength = 0;
      FWholeEnd = FText.size();
      continue;
    }
    ++FLineLength;
    // A CR may still become the first half of the line end: it does not
    // count against the limit yet.
    std::size_t counted = c == '\r' ? FLineLength - 1 : FLineLength;
    if (counted > MaxLineLength) {
      FOverflow = true;
      // Keep only the complete lines before the over-long one.
      FText.resize(FText.size() - FLineLength);
      return false;
    }
  }
  return true;
}

std::string TReplyAssembler::TakeWholeLinesText() {
  // Lines taken before they were shown are gone from the buffer's front.
  const std::size_t from = std::max(FShownEnd, FPos);
  if (FWholeEnd <= from) return {};
  FShownEnd = FWholeEnd;
  return FText.substr(from, FWholeEnd - from);
}

std::string TReplyAssembler::TakeUnfinishedText() {
  const std::size_t from = std::max({FShownEnd, FWholeEnd, FPos});
  if (from >= FText.size()) return {};
  FShownEnd = FText.size();
  return FText.substr(from);
}

bool TReplyAssembler::NextLine(std::string& Line) {
  // What an earlier call searched holds no line end, so a long line that
  // comes in many small reads is searched once, not once per read.
  std::size_t end = FText.find("\r\n", std::max(FPos, FScan));
  if (end == std::string::npos) {
    // The last byte may be the CR of a line end still to come.
    FScan = std::max(FPos, FText.empty() ? 0 : FText.size() - 1);
    return false;
  }
  Line.assign(FText, FPos, end - FPos);
  FPos = end + 2;
  FScan = FPos;
  return true;
}

TReplyAssembler::LineKind TReplyAssembler::ClassifyLine(std::string_view Line, bool& InMultiLineReply,
                                                        std::string& MultiLineCode) {
  if (Line.empty()) return LineKind::Ignored;
  if (InMultiLineReply) {
    // Only "ddd " with the code that opened the reply ends it.
    if (Line.size() < 4 || Line.substr(0, 3) != MultiLineCode || Line[3] != ' ') return LineKind::Ignored;
  } else if (Line.size() >= 4 && Line[3] == '-') {
    InMultiLineReply = true;
    MultiLineCode.assign(Line.substr(0, 3));
    return LineKind::FirstOfMultiLine;
  }
  InMultiLineReply = false;
  return LineKind::Final;
}

std::string TReplyAssembler::WithoutNulBytes(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text)
    if (c != '\0') out.push_back(c);
  return out;
}

std::string FolderOf257Line(std::string_view Line) {
  std::size_t open = Line.find('"');
  if (open == std::string_view::npos) return {};
  std::string_view rest = Line.substr(open + 1, 999);
  std::size_t close = rest.find('"');
  if (close == std::string_view::npos) return {};
  std::string folder(rest.substr(0, close));
  for (char& c : folder)
    if (c == '\\') c = '/';
  return folder;
}
