// The record of commands awaiting replies, on its own: which entry each
// reply line goes to, for sequences of commands and replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reply_record.h"
#include "engine/reply_assembler.h"

namespace {

// A step of a sequence: a command goes out ("> STOR a"), the running step
// gives up ("abandon"), the abort takes over ("handover"), or a reply line
// arrives ("< 150 go").
struct Sequence {
  const char* name;
  std::vector<std::string> steps;
  // What each arriving reply did: "<command>:<line>" for a handler call,
  // "dropped:<line>" for an owed reply dropped, "1xx-dropped:<line>",
  // "unsolicited:<line>".
  std::vector<std::string> seen;
  std::size_t left;  // entries still awaited at the end
};

std::vector<std::string> RunSequence(const Sequence& c, TReplyRecord& record) {
  std::vector<std::string> seen;
  auto handlerFor = [&seen](const std::string& command) {
    return [&seen, command](TOrvex*, const std::string& line) { seen.push_back(command + ":" + line); };
  };
  for (const std::string& step : c.steps) {
    if (step.rfind("> ", 0) == 0) {
      const std::string line = step.substr(2);
      const std::string verb = line.substr(0, line.find(' '));
      const bool transfer = verb == "STOR" || verb == "RETR" || verb == "LIST";
      record.Await(verb, handlerFor(verb), transfer, verb == "ABOR");
    } else if (step == "abandon") {
      record.Abandon();
    } else if (step == "handover") {
      record.HandOver(handlerFor("abort"));
    } else if (step.rfind("< ", 0) == 0) {
      const std::string line = step.substr(2);
      TReplyRecord::TTake take = record.Take(line);
      switch (take.Outcome) {
        case TReplyRecord::replyFinal:
        case TReplyRecord::replyPreliminary:
          if (take.Handler) take.Handler(nullptr, line);
          break;
        case TReplyRecord::replyOwedDropped:
          seen.push_back("dropped:" + line);
          break;
        case TReplyRecord::replyPreliminaryDropped:
          seen.push_back("1xx-dropped:" + line);
          break;
        case TReplyRecord::replyUnsolicited:
          seen.push_back("unsolicited:" + line);
          break;
      }
    }
  }
  return seen;
}

TEST(ReplyRecord, SequencesOfCommandsAndReplies) {
  const Sequence cases[] = {
      {"a preliminary reply then the final one", {"> STOR a", "< 150 go", "< 226 done"},
       {"STOR:150 go", "STOR:226 done"}, 0},
      {"a refusal ends the command at once", {"> STOR a", "< 550 a: Permission denied", "> NOOP", "< 200 ok"},
       {"STOR:550 a: Permission denied", "NOOP:200 ok"}, 0},
      {"a preliminary reply to a command that has none", {"> NOOP", "< 150 odd", "< 200 ok"},
       {"1xx-dropped:150 odd", "NOOP:200 ok"}, 0},
      {"a reply no command asked for", {"< 226 unasked", "> NOOP", "< 200 ok", "< 200 again"},
       {"unsolicited:226 unasked", "NOOP:200 ok", "unsolicited:200 again"}, 0},
      {"replies in the order of the commands", {"> TYPE I", "> SIZE a", "< 200 type", "< 213 5"},
       {"TYPE:200 type", "SIZE:213 5"}, 0},
      {"the reply owed to a step that has gone", {"> TYPE I", "abandon", "> SIZE a", "< 200 type", "< 213 5"},
       {"dropped:200 type", "SIZE:213 5"}, 0},
      {"an abort answered with two replies",
       {"> STOR a", "< 150 go", "handover", "> ABOR", "< 426 aborted", "< 226 ABOR ok", "> NOOP", "< 200 ok"},
       {"STOR:150 go", "abort:426 aborted", "ABOR:226 ABOR ok", "NOOP:200 ok"}, 0},
      {"an abort answered with one reply, nothing after",
       {"> STOR a", "< 150 go", "handover", "> ABOR", "< 426 aborted", "abandon", "> SIZE b", "< 550 b: none",
        "> NOOP", "< 200 ok"},
       {"STOR:150 go", "abort:426 aborted", "SIZE:550 b: none", "NOOP:200 ok"}, 0},
      {"an abort whose second reply comes late, after the next command",
       {"> STOR a", "< 150 go", "handover", "> ABOR", "< 426 aborted", "abandon", "> SIZE b",
        "< 226 ABOR command successful", "< 550 b: none", "> NOOP", "< 200 ok"},
       {"STOR:150 go", "abort:426 aborted", "dropped:226 ABOR command successful", "SIZE:550 b: none", "NOOP:200 ok"},
       0},
      {"an abort whose second reply comes late, nothing sent since",
       {"> STOR a", "handover", "> ABOR", "< 426 aborted", "abandon", "< 225 ABOR ok", "> NOOP", "< 200 ok"},
       {"abort:426 aborted", "dropped:225 ABOR ok", "NOOP:200 ok"}, 0},
      {"an abort left without a reply, then a transfer",
       {"> STOR a", "handover", "> ABOR", "< 426 aborted", "abandon", "> STOR b", "< 150 go", "< 226 done"},
       {"abort:426 aborted", "STOR:150 go", "STOR:226 done"}, 0},
      {"the abort's reply still owed when the session ends", {"> STOR a", "handover", "> ABOR", "abandon"}, {}, 2},
  };
  for (const Sequence& c : cases) {
    SCOPED_TRACE(c.name);
    TReplyRecord record;
    EXPECT_EQ(RunSequence(c, record), c.seen);
    EXPECT_EQ(record.Size(), c.left);
    record.Reset();
    EXPECT_TRUE(record.Empty());
  }
}

TEST(ReplyRecord, TextReadBeforeACommandWentOutIsNotItsReply) {
  TReplyRecord record;
  record.Await("NOOP", [](TOrvex*, const std::string&) {}, false);
  const std::uint64_t mark = record.Mark();  // the text was read here
  std::vector<std::string> seen;
  EXPECT_EQ(record.Take("200 ok", mark).Outcome, TReplyRecord::replyFinal);
  record.Await("PWD", [&](TOrvex*, const std::string& l) { seen.push_back(l); }, false);
  // A second line of that same text cannot answer the PWD sent after it.
  EXPECT_EQ(record.Take("200 extra", mark).Outcome, TReplyRecord::replyUnsolicited);
  TReplyRecord::TTake take = record.Take("257 \"/\"", record.Mark());
  ASSERT_EQ(take.Outcome, TReplyRecord::replyFinal);
  take.Handler(nullptr, "257 \"/\"");
  EXPECT_EQ(seen, (std::vector<std::string>{"257 \"/\""}));
}

// The reader and the record together: a multi-line reply split over reads
// reaches the awaiting command once, as its last line.
TEST(ReplyRecord, MultiLineReplySplitOverReads) {
  const std::vector<std::vector<std::string>> splits = {
      {"211-Features:\r\n MDTM\r\n SIZE\r\n211 End\r\n"},
      {"21", "1-Features:\r", "\n MDTM\r\n SI", "ZE\r\n211", " End\r", "\n"},
      {"211-Features:\r\n", "211-not the end\r\n 211 nor this\r\n", "211 End\r\n200 next\r\n"},
  };
  for (const auto& reads : splits) {
    SCOPED_TRACE(reads.size());
    TReplyRecord record;
    std::vector<std::string> seen;
    record.Await("FEAT", [&](TOrvex*, const std::string& l) { seen.push_back("FEAT:" + l); }, false);
    TReplyAssembler reader;
    bool multi = false;
    std::string code;
    for (const std::string& text : reads) {
      ASSERT_TRUE(reader.Append(text));
      std::string line;
      while (reader.NextLine(line)) {
        if (TReplyAssembler::ClassifyLine(line, multi, code) != TReplyAssembler::LineKind::Final) continue;
        TReplyRecord::TTake take = record.Take(line);
        if (take.Outcome == TReplyRecord::replyFinal && take.Handler)
          take.Handler(nullptr, line);
        else
          seen.push_back("other:" + line);
      }
    }
    const bool extra = reads.size() == 3;
    const std::vector<std::string> expected =
        extra ? std::vector<std::string>{"FEAT:211 End", "other:200 next"} : std::vector<std::string>{"FEAT:211 End"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(record.Empty());
  }
}

// A keep-alive NOOP awaits no step: only entries of steps count as a step
// waiting, and an abandoned step's owed reply does not either.
TEST(ReplyRecord, OnlyKeepAliveAwaitsTellsAStepWaiting) {
  TReplyRecord record;
  EXPECT_TRUE(record.OnlyKeepAliveAwaits());
  record.Await("NOOP", nullptr, false, false, true);
  EXPECT_TRUE(record.OnlyKeepAliveAwaits());
  EXPECT_TRUE(record.Awaiting());
  record.Await("PASV", nullptr, false);
  EXPECT_FALSE(record.OnlyKeepAliveAwaits());
  record.Abandon();  // the step has gone: both replies are only owed now
  EXPECT_TRUE(record.OnlyKeepAliveAwaits());
  EXPECT_FALSE(record.Awaiting());
  // The NOOP's reply goes to the NOOP, the next to the command after it.
  std::vector<std::string> seen;
  record.Reset();
  record.Await("NOOP", [&](TOrvex*, const std::string& l) { seen.push_back("NOOP:" + l); }, false, false, true);
  record.Await("SIZE", [&](TOrvex*, const std::string& l) { seen.push_back("SIZE:" + l); }, false);
  for (const char* line : {"200 NOOP ok", "213 5"}) {
    TReplyRecord::TTake take = record.Take(line);
    ASSERT_EQ(take.Outcome, TReplyRecord::replyFinal);
    take.Handler(nullptr, line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"NOOP:200 NOOP ok", "SIZE:213 5"}));
}

}  // namespace
