#pragma once
// Addresses of a server-to-server copy in the form of the FTP PORT argument:
// six decimal numbers separated by commas, the four bytes of an IPv4
// address and the high and low byte of a port.
//
// The receiving server's passive reply names where the sending server must
// connect, so that address has to be passed on as the server announced it.
// It is never passed on as text, though: the six numbers are read, checked
// and written out again, so nothing else a server puts into its reply can
// reach the other server's command line.
#include <cstdint>
#include <string>

class TOrvex;

// The PORT argument the last passive reply of the copy named (empty: none).
extern std::string CrossPortArgument;

// The argument that a "227" reply announces between its parentheses,
// rebuilt from its numbers. Empty when the reply is no 227 reply, has no
// parentheses, or does not hold exactly six numbers of 0 to 255 (blanks
// around a number are allowed) whose port is 1 to 65535.
std::string PasvPortArgument(const std::string& Reply);

// "%d,%d,%d,%d,%d,%d" of an IPv4 address (network byte order, as a socket
// address holds it) and a port (host byte order).
std::string PortArgumentText(std::uint32_t AddressNetworkOrder, std::uint16_t Port);

// Raises plat::Exception "Winsock error no " + Code.
[[noreturn]] void RaiseWinsockError(std::uint16_t Code);

// The PORT argument of the local end of Engine's control connection;
// raises through RaiseWinsockError when the socket layer cannot tell it.
std::string GetPortArgument(TOrvex& Engine);
