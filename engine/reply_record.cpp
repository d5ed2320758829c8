// The record of commands awaiting replies on the control connection.
#include "engine/reply_record.h"

namespace {

// What a server answers to ABOR when it answers it at all (RFC 959: 225 or
// 226). Nothing else the engine sends is answered with either without a
// preliminary reply first.
bool CanAnswerAbort(const std::string& Line) { return Line.compare(0, 3, "225") == 0 || Line.compare(0, 3, "226") == 0; }

}  // namespace

void TReplyRecord::Await(const std::string& Command, TOrvexReplyHandler Handler, bool PreliminaryMeant,
                         bool IsAbort, bool KeepAlive) {
  TEntry entry;
  entry.Command = Command;
  entry.Handler = std::move(Handler);
  entry.PreliminaryMeant = PreliminaryMeant;
  entry.IsAbort = IsAbort;
  entry.KeepAlive = KeepAlive;
  entry.Serial = FNextSerial++;
  FEntries.push_back(std::move(entry));
}

void TReplyRecord::Abandon() {
  for (TEntry& e : FEntries) {
    e.Abandoned = true;
    e.Handler = nullptr;
  }
}

void TReplyRecord::HandOver(const TOrvexReplyHandler& Handler) {
  for (TEntry& e : FEntries)
    if (!e.Abandoned) e.Handler = Handler;
}

void TReplyRecord::ReplaceOldestHandler(TOrvexReplyHandler Handler) {
  for (TEntry& e : FEntries) {
    if (e.Abandoned) continue;
    e.Handler = std::move(Handler);
    return;
  }
}

void TReplyRecord::Reset() { FEntries.clear(); }

bool TReplyRecord::Awaiting() const {
  for (const TEntry& e : FEntries)
    if (!e.Abandoned) return true;
  return false;
}

bool TReplyRecord::AwaitsAbort() const {
  for (const TEntry& e : FEntries)
    if (!e.Abandoned && e.IsAbort) return true;
  return false;
}

bool TReplyRecord::OnlyKeepAliveAwaits() const {
  for (const TEntry& e : FEntries)
    if (!e.Abandoned && !e.KeepAlive) return false;
  return true;
}

bool TReplyRecord::LiveEntryFrom(std::size_t Index, std::size_t Eligible) const {
  for (std::size_t i = Index; i < Eligible; ++i)
    if (!FEntries[i].Abandoned) return true;
  return false;
}

TReplyRecord::TTake TReplyRecord::Take(const std::string& Line, std::uint64_t ReadMark) {
  TTake take;
  // Entries are kept in the order of sending: those sent before the text
  // was read form the front.
  std::size_t eligible = 0;
  while (eligible < FEntries.size() && FEntries[eligible].Serial < ReadMark) ++eligible;
  if (eligible == 0) return take;  // replyUnsolicited

  if (!Line.empty() && Line[0] == '1') {
    // A preliminary reply for a later command tells that the replies owed
    // to abandoned commands before it that can have none never came.
    std::size_t i = 0;
    while (i < eligible && FEntries[i].Abandoned && !FEntries[i].PreliminaryMeant && LiveEntryFrom(i + 1, eligible))
      ++i;
    if (!FEntries[i].PreliminaryMeant) {
      take.Outcome = replyPreliminaryDropped;
      return take;
    }
    FEntries.erase(FEntries.begin(), FEntries.begin() + static_cast<std::ptrdiff_t>(i));
    TEntry& e = FEntries.front();
    if (e.Abandoned) {
      take.Outcome = replyOwedDropped;
      return take;
    }
    take.Outcome = replyPreliminary;
    take.Handler = e.Handler;
    return take;
  }

  // An abandoned ABOR whose reply never came (the server answered the abort
  // with the aborted command's reply alone): a reply that cannot be an
  // ABOR's goes on to the command waiting behind it.
  std::size_t i = 0;
  while (i < eligible && FEntries[i].Abandoned && FEntries[i].IsAbort && !CanAnswerAbort(Line) &&
         LiveEntryFrom(i + 1, eligible))
    ++i;
  FEntries.erase(FEntries.begin(), FEntries.begin() + static_cast<std::ptrdiff_t>(i));
  TEntry e = std::move(FEntries.front());
  FEntries.pop_front();
  if (e.Abandoned) {
    take.Outcome = replyOwedDropped;
    return take;
  }
  take.Outcome = replyFinal;
  take.Handler = std::move(e.Handler);
  return take;
}
