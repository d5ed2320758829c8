#pragma once
// What a benchmark reads of its own memory use, in KiB.

namespace bench {

// The most resident memory the process has had (ru_maxrss).
long PeakKb();

// The resident memory now (VmRSS); 0 when it cannot be read.
long ResidentKb();

}  // namespace bench
