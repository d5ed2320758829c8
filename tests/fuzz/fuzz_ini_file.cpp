// Site profiles: any text reads, and the values a profile is read for come
// out within the length limit.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_input.h"
#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader takes a file name: the input becomes an anonymous file.
  int fd = ::memfd_create("fuzz.j4m", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  {
    plat::TIniFile ini("/proc/self/fd/" + std::to_string(fd));
    for (const char* section : {"HostInfo", "hostinfo", "", "["}) {
      for (const char* key : {"Host", "Port", "Password", "EIP", "", "="}) {
        FUZZ_CHECK(ini.ReadString(section, key, "").size() <= plat::kMaxProfileValueLength);
        (void)ini.ReadInteger(section, key, 21);
        (void)ini.ReadBool(section, key, false);
        (void)ini.ValueExists(section, key);
      }
      (void)ini.SectionExists(section);
    }
  }
  ::close(fd);
  return 0;
}
