#pragma once
// Texts of the data connection and folder replies, read and built without
// any socket: the PASV reply, the PORT argument, the folder that a 257 (or
// 250) reply names, and the splitting of listing data into lines.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Reads the six numbers h1,h2,h3,h4,p1,p2 of a PASV reply. The numbers
// stand between "(" and ")"; a reply without "(" is searched for the first
// run of six comma-separated numbers after its code. Blanks around each
// number are allowed. False (outputs untouched) unless there are exactly
// six fields, each of one to three decimal digits and at most 255, and the
// port p1 * 256 + p2 is not 0. Address gets the dotted text of the four
// address numbers: only for the log, since the data connection always goes
// to the control connection's peer.
bool ReadPasvReply(const std::string& Reply, std::string& Address, std::uint16_t& Port);

// The argument of PORT for a dotted IPv4 address and a port:
// "192.168.1.5", 5001 -> "192,168,1,5,19,137". Empty when Address is no
// dotted IPv4 address.
std::string PortCommandArgument(const std::string& Address, std::uint16_t Port);

// The folder that a reply names between double quotes (RFC 959: a quote
// inside the name is written twice), with "\" turned into "/". Empty when
// the reply holds no double quote, when the closing quote is missing, or
// when the name holds a NUL byte.
std::string FolderFromReply(const std::string& Reply);

// True when Text holds CR, LF or NUL: such a text must never become part of
// a command line.
bool HoldsLineBreakOrNul(std::string_view Text);

// Listing data arrives in reads that split lines anywhere. Each call hands
// every line completed by Received to OnLine, in order, and keeps the start
// of an unfinished line in Pending for the next read. A line ends at LF; a
// CR directly before the LF is removed. No byte is dropped: a NUL byte stays
// part of its line (the line parser refuses such a name). Empty lines are
// not handed on.
void SplitListingText(std::string& Pending, std::string_view Received,
                      const std::function<void(const std::string& Line)>& OnLine);

// A listing line longer than this (without its line end) is no entry of
// any server kind: it is dropped rather than kept whole.
inline constexpr std::size_t kMaxListingLineBytes = 64 * 1024;

// The same, with a bound on the line: a line longer than
// kMaxListingLineBytes is dropped as its bytes come (never held whole),
// OnTooLong is called once for it, and the text goes on after its LF.
// Skipping carries "inside a dropped line" from one read to the next.
void SplitListingText(std::string& Pending, bool& Skipping, std::string_view Received,
                      const std::function<void(const std::string& Line)>& OnLine,
                      const std::function<void()>& OnTooLong);

// The data connection has ended: a last line without a line end still held
// in Pending is handed on (a lone CR at its end removed), and Pending is
// emptied.
void FlushListingText(std::string& Pending, const std::function<void(const std::string& Line)>& OnLine);

// The same for the bounded splitter: a last line longer than
// kMaxListingLineBytes (after its CR is removed) is dropped and OnTooLong
// called, as for every other line.
void FlushListingText(std::string& Pending, const std::function<void(const std::string& Line)>& OnLine,
                      const std::function<void()>& OnTooLong);
