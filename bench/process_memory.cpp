/*
 * Takes the peak from getrusage and the current figure from Linux's /proc.
 */
#include "bench/process_memory.h"

#include <sys/resource.h>

#include <cstdio>

namespace bench {

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long ResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kb = 0;
  // Without a matching line kb stays 0, the same as an unopened file.
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

}  // namespace bench
