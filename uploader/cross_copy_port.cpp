#include "uploader/cross_copy_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

#include "engine/orvex.h"
#include "platform/exception.h"
#include "platform/async_socket.h"

std::string CrossPortArgument;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One number of 0 to 255: one to three digits, blanks around them allowed.
bool ReadByteField(const std::string& Field, int& Value) {
  std::size_t first = 0, last = Field.size();
  while (first < last && IsBlank(Field[first])) ++first;
  while (last > first && IsBlank(Field[last - 1])) --last;
  if (last == first || last - first > 3) return false;
  int v = 0;
  for (std::size_t i = first; i < last; ++i) {
    if (Field[i] < '0' || Field[i] > '9') return false;
    v = v * 10 + (Field[i] - '0');
  }
  if (v > 255) return false;
  Value = v;
  return true;
}

}  // namespace

std::string PasvPortArgument(const std::string& Reply) {
  if (Reply.compare(0, 4, "227 ") != 0 && Reply != "227") return {};
  const std::size_t open = Reply.find('(');
  if (open == std::string::npos) return {};
  const std::size_t close = Reply.find(')', open + 1);
  if (close == std::string::npos) return {};
  const std::string inside = Reply.substr(open + 1, close - open - 1);

  int numbers[6];
  int count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = inside.find(',', start);
    const std::string field = inside.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (count == 6 || !ReadByteField(field, numbers[count])) return {};
    ++count;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (count != 6) return {};
  const int port = numbers[4] * 256 + numbers[5];
  if (port < 1 || port > 65535) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                numbers[5]);
  return text;
}

std::string PortArgumentText(std::uint32_t AddressNetworkOrder, std::uint16_t Port) {
  const auto* b = reinterpret_cast<const unsigned char*>(&AddressNetworkOrder);
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", b[0], b[1], b[2], b[3], Port >> 8, Port & 0xFF);
  return text;
}

void RaiseWinsockError(std::uint16_t Code) {
  // No message texts are kept for these codes: the number is all there is.
  throw plat::Exception("Winsock error no " + std::to_string(Code));
}

std::string GetPortArgument(TOrvex& Engine) {
  sockaddr_in local{};
  if (plat::GetSockName(Engine.SocketHandle, &local) == plat::SOCKET_ERROR)
    RaiseWinsockError(static_cast<std::uint16_t>(plat::WSAGetLastError()));
  return PortArgumentText(local.sin_addr.s_addr, ntohs(local.sin_port));
}
