#pragma once
// TReplyRecord: the commands on the control connection that still await
// their replies, oldest first. The server answers commands in the order they
// were sent, so each final reply belongs to the oldest entry; a preliminary
// reply (1xx) leaves it in place and is taken only by a command that can
// have one (a transfer). A reply that no entry awaits belongs to no one and
// is dropped.
//
// An entry whose step has gone (the operation ended before the reply came)
// stays in its place without a handler: its reply is still owed and is
// dropped when it comes, so it can never be taken for a later command's.
// Such entries go only when their reply comes, when the connection ends,
// or - for an ABOR, which some servers answer together with the aborted
// command in one reply - when a reply that cannot be an ABOR's comes while
// a later command waits.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class TOrvex;

// The handler of an awaited reply: the engine and the final reply line. A
// member function `void Step(const std::string& Reply)` of TOrvex converts
// to it (`SendLine("NOOP", &TOrvex::NoopReply)`); call it as
// `handler(this, line)`.
using TOrvexReplyHandler = std::function<void(TOrvex* Engine, const std::string& Reply)>;

class TReplyRecord {
 public:
  struct TEntry {
    std::string Command;            // the command's verb, to tell entries apart when debugging
    TOrvexReplyHandler Handler;     // may be empty: the reply is awaited and dropped
    bool PreliminaryMeant = false;  // a 1xx reply may come before the final one
    bool IsAbort = false;           // an ABOR
    bool Abandoned = false;         // its step has gone; the reply is still owed
    bool KeepAlive = false;         // a NOOP that only keeps the connection open
    std::uint64_t Serial = 0;       // order of sending
  };

  enum TOutcome {
    replyFinal,               // a final reply for Handler (the entry is gone)
    replyPreliminary,         // a 1xx for Handler (the entry stays)
    replyOwedDropped,         // the reply owed to a step that has gone
    replyPreliminaryDropped,  // a 1xx where none can come
    replyUnsolicited,         // no command awaits a reply
  };
  struct TTake {
    TOutcome Outcome = replyUnsolicited;
    TOrvexReplyHandler Handler;  // set for replyFinal and replyPreliminary (may still be empty)
  };

  // Mark value meaning: every entry may take the reply.
  static constexpr std::uint64_t kAnyEntry = UINT64_MAX;

  // A command went out: its reply is awaited after those of the earlier
  // entries. KeepAlive: a NOOP that only keeps the connection open, whose
  // reply no step waits for.
  void Await(const std::string& Command, TOrvexReplyHandler Handler, bool PreliminaryMeant, bool IsAbort = false,
             bool KeepAlive = false);
  // The running step no longer waits: every entry keeps its place, loses its
  // handler, and its reply is dropped when it comes.
  void Abandon();
  // Every entry that is not abandoned gets Handler (an abort takes the
  // replies of the commands it stops).
  void HandOver(const TOrvexReplyHandler& Handler);
  // The oldest waiting entry (the one a reply being handled came to, when it
  // was a 1xx) gets Handler for its final reply.
  void ReplaceOldestHandler(TOrvexReplyHandler Handler);
  // The connection ended (or a new one came up): nothing is owed.
  void Reset();

  // Where Line (a final or a preliminary reply line) goes. ReadMark: the
  // value of Mark() when the text was read; an entry sent after that cannot
  // be answered by it.
  TTake Take(const std::string& Line, std::uint64_t ReadMark = kAnyEntry);

  bool Awaiting() const;       // an entry that is not abandoned waits
  bool AwaitsAbort() const;    // an ABOR that is not abandoned waits
  // No step waits: every entry that is not abandoned is a keep-alive NOOP
  // (true also when nothing waits at all).
  bool OnlyKeepAliveAwaits() const;
  bool Empty() const { return FEntries.empty(); }
  std::size_t Size() const { return FEntries.size(); }
  std::uint64_t Mark() const { return FNextSerial; }

 private:
  bool LiveEntryFrom(std::size_t Index, std::size_t Eligible) const;
  std::deque<TEntry> FEntries;
  std::uint64_t FNextSerial = 0;
};
