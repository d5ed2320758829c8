// The reply's own deadline: a reply that has begun must be complete within
// TimeOut seconds of its first byte, however steadily its bytes keep coming.
// (The inactivity watch cannot tell: every byte counts as activity there.)
#include "engine/orvex.h"
#include "platform/clock.h"

void TOrvex::WatchReplyDeadline() {
  const bool underWay = FReplyReader.HasPartialLine() || InMultiLineReply;
  if (!underWay || TimeOut <= 0 || !Connected) {
    if (FReplyDeadline) FReplyDeadline->SetEnabled(false);
    FReplyDeadlineRunning = false;
    return;
  }
  if (FReplyDeadlineRunning) return;  // the same reply goes on
  StartReplyDeadline();
}

void TOrvex::StartReplyDeadline() {
  if (!FReplyDeadline) {
    FReplyDeadline = std::make_unique<plat::TTimer>();
    FReplyDeadline->SetEnabled(false);
    FReplyDeadline->OnTimer = [this] { ReplyDeadlinePassed(); };
  }
  FReplyDeadlineRunning = true;
  FReplyDeadline->SetEnabled(false);
  FReplyDeadline->SetInterval(static_cast<plat::UINT>(TimeOut) * 1000u);
  FReplyDeadline->SetEnabled(true);
}

void TOrvex::ReplyDeadlinePassed() {
  FReplyDeadline->SetEnabled(false);
  if (!FReplyDeadlineRunning) return;
  // While a handler runs (a question to the owner, say) the rest of the
  // reply waits in the socket unread: its time starts again afterwards.
  if (HandlingReply || FSendingLine) {
    StartReplyDeadline();
    return;
  }
  FReplyDeadlineRunning = false;
  if (!Connected || !(FReplyReader.HasPartialLine() || InMultiLineReply)) return;
  TimeOutOperation();
}
