#pragma once
// The question the engine asks when a lost connection has used up its
// reconnection attempts: retry (and how many times) or give up. The engine
// knows nothing of windows; the uploader answers with its dialog, tests
// with a plain function.
#include <functional>
#include <string>

struct TReconnectAnswer {
  bool Retry = false;          // false: Cancel, or the window was closed
  std::string RetryCountText;  // the text of the retry-count field
};

using TReconnectQuestion = std::function<TReconnectAnswer()>;

// What the dialog shows, and the range of its retry count.
inline constexpr const char* kReconnectCaption = "Disconnected...";
inline constexpr const char* kReconnectMessage =
    "The FTP Connection broke. This can be due to bad connections, server problems or other unknown "
    "network statuses.\n\nTo continue, please select from the below actions.";
inline constexpr const char* kReconnectCountLabel = "Maximum retry count:";
inline constexpr const char* kReconnectCountDefault = "5";
inline constexpr int kReconnectCountMin = 1;
inline constexpr int kReconnectCountMax = 100;

// The number of attempts an answer asks for: the count field read as a
// decimal number, 5 when it is none.
int ReconnectCount(const TReconnectAnswer& Answer);
