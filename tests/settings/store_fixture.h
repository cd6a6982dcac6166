// A private settings store for each test: XDG_CONFIG_HOME points at a new
// temporary folder, and the test program's application object is named
// "Velquin" with the plug-in's registry key, so the store file is
// <folder>/Okrid-Velquin2/Velquin.reg. The user's own configuration is
// never touched.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/framework/application.h"
#include "tests/support/scoped_env.h"

namespace settings_test {

class StoreApp : public CWinApp {
 public:
  StoreApp() : CWinApp("Velquin") { SetRegistryKey("Okrid-Velquin2"); }
};

using velquin_test::ScopedEnv;

inline std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velquin-settings-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs work in a forked copy of this process and gives its exit code: 0
// when work answered true, 1 when false, -1 when the child did not exit.
inline int RunInChild(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The section header of the test application's "Option" section.
constexpr char kOptionHeader[] = "[HKEY_CURRENT_USER\\Software\\Okrid-Velquin2\\Velquin\\Option]";

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : folder_(MakeTempFolder()), configHome_("XDG_CONFIG_HOME", folder_.c_str()) {}
  ~StoreTest() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path StorePath() const { return folder_ / "Okrid-Velquin2" / "Velquin.reg"; }
  std::string StoreText() const { return ReadFile(StorePath()); }
  void SetStoreText(const std::string& text) const { WriteFile(StorePath(), text); }
  // A store of the "Option" section with the given value lines.
  void SetOptionLines(const std::string& lines) const {
    SetStoreText(std::string("Windows Registry Editor Version 5.00\n\n") + kOptionHeader + "\n" + lines);
  }

  std::filesystem::path folder_;
  ScopedEnv configHome_;
  StoreApp app_;
};

}  // namespace settings_test
