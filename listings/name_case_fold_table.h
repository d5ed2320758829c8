#pragma once
// The data behind name_case_fold.h: code points first to last (every one,
// or every other one from first on when step is 2) fold to themselves plus
// delta. Sorted by first; the runs do not overlap.
#include <cstddef>
#include <cstdint>

struct FoldRun {
  std::uint32_t first, last;
  std::int32_t delta;
  std::uint32_t step;
};

extern const FoldRun kFoldRuns[];
extern const std::size_t kFoldRunCount;
