#pragma once
// What became of each file of an upload run, and the line that tells the
// user which files did not go up and why.
#include <string>
#include <vector>

enum class TFileOutcome {
  uploaded,   // the server holds the whole file
  cancelled,  // the user's own answer to the overwrite question
  failed,     // refused, failed, aborted, not found, or the session was lost
};

struct TFileResult {
  std::string Name;    // the file name as the Files page shows it
  TFileOutcome Outcome = TFileOutcome::uploaded;
  std::string Reason;  // for a failed file: what went wrong, in plain words
};

// True when some file failed (cancelled files are no failure).
bool RunFailed(const std::vector<TFileResult>& Results);

// Empty when every file went up; otherwise for instance
// "2 of 3 files were not uploaded: a.txt (553 Could not create file.),
// b.txt (cancelled)".
std::string RunSummaryText(const std::vector<TFileResult>& Results);
