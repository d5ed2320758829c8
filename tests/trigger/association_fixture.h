#pragma once
// A classes hive of the test's own (HARBOR_HKCR_DIR points at a fresh
// folder), and helpers that register a file type in it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry.h"

class AssociationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "harbor-trigger-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ::setenv("HARBOR_HKCR_DIR", (dir_ / "classes").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HARBOR_HKCR_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void SetDefault(const std::string& key, const std::string& value, bool expandable = false) {
    plat::TRegistry reg;
    reg.SetRootKey(plat::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(key, true)) << key;
    if (expandable) {
      reg.WriteExpandString("", value);
    } else {
      reg.WriteString("", value);
    }
  }
  static void SetDefaultNumber(const std::string& key, int value) {
    plat::TRegistry reg;
    reg.SetRootKey(plat::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(key, true)) << key;
    reg.WriteInteger("", value);
  }
  static bool KeyExists(const std::string& key) {
    plat::TRegistry reg;
    reg.SetRootKey(plat::HKEY_CLASSES_ROOT);
    return reg.KeyExists(key);
  }

  // Registers ".j4m" as "Harborline.Profile"; a missing icon or command
  // leaves its key out.
  static void RegisterProfileType(const std::optional<std::string>& icon, const std::optional<std::string>& command) {
    SetDefault("\\.j4m", "Harborline.Profile");
    SetDefault("\\Harborline.Profile", "Harborline site profile");
    if (icon) SetDefault("\\Harborline.Profile\\DefaultIcon", *icon);
    if (command) SetDefault("\\Harborline.Profile\\Shell\\Open\\Command", *command);
  }

  // Leaves the hive readable but not writable, even for root: its lock file
  // can't be opened when it is a folder.
  void MakeHiveReadOnly() {
    const std::filesystem::path lock = dir_ / "classes" / "HKEY_CLASSES_ROOT.hive.lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock);
  }

  std::filesystem::path dir_;
};
