// Finding shared libraries by the names the program knows them by, only on
// the configured search path.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dynamic_library.h"

namespace {

struct PathGuard {
  ~PathGuard() { plat::SetLibrarySearchPath(""); }
};

std::string Fake(const char* shape) { return std::string(HARBOR_FAKERAS_DIR) + "/" + shape; }

TEST(DynamicLibrary, NamesMapToSharedObjects) {
  struct {
    const char* name;
    const char* file;
  } cases[] = {{"rasapi32.dll", "librasapi32.so"}, {"RNAPH.DLL", "librnaph.so"}, {"kernel32", "libkernel32.so"},
               {"libfoo.so", "libfoo.so"},         {"", ""},                      {".dll", ""},
               {"../evil.dll", ""},                {"/abs/x.dll", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::SharedObjectFileName(c.name), c.file);
  }
}

TEST(DynamicLibrary, LoadsOnlyFromTheSearchPath) {
  PathGuard guard;
  plat::SetLibrarySearchPath("");
  EXPECT_EQ(plat::LoadLibrary("rasapi32.dll"), nullptr);
  plat::SetLibrarySearchPath(Fake("absent"));
  EXPECT_EQ(plat::LoadLibrary("rasapi32.dll"), nullptr);
  // Relative folders are never searched, even when the object is there
  // (the tests run in the folder that holds "fakeras").
  plat::SetLibrarySearchPath("fakeras/full:tests/fakeras/full:.:");
  EXPECT_EQ(plat::LoadLibrary("rasapi32.dll"), nullptr);

  plat::SetLibrarySearchPath(Fake("absent") + ":" + Fake("full") + "/");
  EXPECT_EQ(plat::LibrarySearchPath(), Fake("absent") + ":" + Fake("full") + "/");
  plat::HMODULE module = plat::LoadLibrary("RasAPI32.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(plat::GetProcAddress(module, "RasDialA"), nullptr);
  EXPECT_EQ(plat::GetProcAddress(module, "NoSuchSymbol"), nullptr);
  EXPECT_EQ(plat::GetProcAddress(module, ""), nullptr);
  EXPECT_EQ(plat::GetProcAddress(nullptr, "RasDialA"), nullptr);
  // The same object twice is the same module.
  plat::HMODULE again = plat::LoadLibrary("rasapi32.dll");
  EXPECT_EQ(again, module);
  EXPECT_TRUE(plat::FreeLibrary(again));
  EXPECT_TRUE(plat::FreeLibrary(module));
  EXPECT_FALSE(plat::FreeLibrary(nullptr));
}

TEST(DynamicLibrary, FirstFolderWithALoadableObjectWins) {
  PathGuard guard;
  // A file of that name that is no shared object does not hide the next.
  std::string folder = ::testing::TempDir() + "harbor_dl_test";
  std::filesystem::create_directories(folder);
  std::string junk = folder + "/librnaph.so";
  std::FILE* f = std::fopen(junk.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a library", f);
  std::fclose(f);
  plat::SetLibrarySearchPath(folder + ":" + Fake("second") + ":" + Fake("partial"));
  plat::HMODULE second = plat::LoadLibrary("rnaph.dll");
  ASSERT_NE(second, nullptr);
  plat::SetLibrarySearchPath(Fake("second"));
  plat::HMODULE direct = plat::LoadLibrary("rnaph.dll");
  EXPECT_EQ(second, direct);
  plat::FreeLibrary(direct);
  plat::FreeLibrary(second);
  std::remove(junk.c_str());
}

}  // namespace
