#include "uploader/run_summary.h"

#include <algorithm>

bool RunFailed(const std::vector<TFileResult>& Results) {
  return std::any_of(Results.begin(), Results.end(),
                     [](const TFileResult& r) { return r.Outcome == TFileOutcome::failed; });
}

std::string RunSummaryText(const std::vector<TFileResult>& Results) {
  std::string names;
  std::size_t missing = 0;
  for (const TFileResult& r : Results) {
    if (r.Outcome == TFileOutcome::uploaded) continue;
    ++missing;
    if (!names.empty()) names += ", ";
    names += r.Name;
    const std::string why = r.Outcome == TFileOutcome::cancelled ? std::string("cancelled") : r.Reason;
    if (!why.empty()) names += " (" + why + ")";
  }
  if (missing == 0) return std::string();
  return std::to_string(missing) + " of " + std::to_string(Results.size()) +
         (Results.size() == 1 ? " file " : " files ") + (missing == 1 ? "was" : "were") + " not uploaded: " + names;
}
