#include "engine/data_channel_text.h"

#include <arpa/inet.h>

#include <array>

#include "ftpbasics/orvex_paths.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Exactly six fields of one to three digits, each at most 255.
bool ReadSixNumbers(std::string_view text, std::array<int, 6>& numbers) {
  std::size_t field = 0;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view part = TrimBlanks(text.substr(0, comma));
    if (field >= numbers.size() || part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    numbers[field++] = value;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return field == numbers.size();
}

bool FindSixNumbers(const std::string& Reply, std::array<int, 6>& numbers) {
  const std::size_t open = Reply.find('(');
  if (open != std::string::npos) {
    const std::size_t close = Reply.find(')', open + 1);
    if (close == std::string::npos) return false;
    return ReadSixNumbers(std::string_view(Reply).substr(open + 1, close - open - 1), numbers);
  }
  // No parentheses: the first run of digits, commas and blanks after the
  // reply code that reads as six numbers.
  std::size_t i = Reply.size() > 3 ? 3 : Reply.size();
  while (i < Reply.size()) {
    if (!IsDigit(Reply[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < Reply.size() && (IsDigit(Reply[end]) || Reply[end] == ',' || Reply[end] == ' ')) ++end;
    std::string_view run = TrimBlanks(std::string_view(Reply).substr(i, end - i));
    while (!run.empty() && run.back() == ',') run.remove_suffix(1);  // "...,4,1." ends a sentence
    if (ReadSixNumbers(run, numbers)) return true;
    i = end;
  }
  return false;
}

}  // namespace

bool ReadPasvReply(const std::string& Reply, std::string& Address, std::uint16_t& Port) {
  std::array<int, 6> n{};
  if (!FindSixNumbers(Reply, n)) return false;
  const int port = n[4] * 256 + n[5];
  if (port == 0) return false;
  Address = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
            std::to_string(n[3]);
  Port = static_cast<std::uint16_t>(port);
  return true;
}

std::string PortCommandArgument(const std::string& Address, std::uint16_t Port) {
  in_addr a{};
  if (Address.find('\0') != std::string::npos || inet_pton(AF_INET, Address.c_str(), &a) != 1) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(&a.s_addr);
  return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," +
         std::to_string(b[3]) + "," + std::to_string(Port / 256) + "," + std::to_string(Port % 256);
}

std::string FolderFromReply(const std::string& Reply) {
  const std::size_t open = Reply.find('"');
  if (open == std::string::npos) return {};
  std::string folder;
  for (std::size_t i = open + 1; i < Reply.size(); ++i) {
    if (Reply[i] != '"') {
      if (Reply[i] == '\0') return {};
      folder += Reply[i];
      continue;
    }
    if (i + 1 < Reply.size() && Reply[i + 1] == '"') {  // a doubled quote is one quote of the name
      folder += '"';
      ++i;
      continue;
    }
    return BackslashToSlash(folder);
  }
  return {};  // no closing quote: the name cannot be told from the comment
}

bool HoldsLineBreakOrNul(std::string_view Text) {
  return Text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void SplitListingText(std::string& Pending, std::string_view Received,
                      const std::function<void(const std::string& Line)>& OnLine) {
  while (!Received.empty()) {
    const std::size_t lf = Received.find('\n');
    if (lf == std::string_view::npos) {
      Pending.append(Received);
      return;
    }
    Pending.append(Received.substr(0, lf));
    Received.remove_prefix(lf + 1);
    if (!Pending.empty() && Pending.back() == '\r') Pending.pop_back();
    std::string line;
    line.swap(Pending);
    if (!line.empty()) OnLine(line);
  }
}

void SplitListingText(std::string& Pending, bool& Skipping, std::string_view Received,
                      const std::function<void(const std::string& Line)>& OnLine,
                      const std::function<void()>& OnTooLong) {
  // One byte more than the limit: the CR before the LF is no part of it.
  constexpr std::size_t kMaxWithCr = kMaxListingLineBytes + 1;
  while (!Received.empty()) {
    const std::size_t lf = Received.find('\n');
    const std::size_t piece = lf == std::string_view::npos ? Received.size() : lf;
    if (Skipping) {
      if (lf == std::string_view::npos) return;
      Skipping = false;
      Received.remove_prefix(lf + 1);
      continue;
    }
    // Without its LF yet, the line may still end in a CR that does not
    // count; with it, the CR before the LF is known.
    std::size_t length = Pending.size() + piece;
    if (lf != std::string_view::npos) {
      const char last = lf > 0 ? Received[lf - 1] : (Pending.empty() ? '\0' : Pending.back());
      if (last == '\r') --length;
    }
    if (length > (lf == std::string_view::npos ? kMaxWithCr : kMaxListingLineBytes)) {
      Pending.clear();
      OnTooLong();
      if (lf == std::string_view::npos) {
        Skipping = true;
        return;
      }
      Received.remove_prefix(lf + 1);
      continue;
    }
    if (lf == std::string_view::npos) {
      Pending.append(Received);
      return;
    }
    SplitListingText(Pending, Received.substr(0, lf + 1), OnLine);
    Received.remove_prefix(lf + 1);
  }
}

void FlushListingText(std::string& Pending, const std::function<void(const std::string& Line)>& OnLine) {
  std::string line;
  line.swap(Pending);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) OnLine(line);
}

void FlushListingText(std::string& Pending, const std::function<void(const std::string& Line)>& OnLine,
                      const std::function<void()>& OnTooLong) {
  FlushListingText(Pending, [&](const std::string& Line) {
    if (Line.size() > kMaxListingLineBytes)
      OnTooLong();
    else
      OnLine(Line);
  });
}
