// Test program entry: Qt widgets run on the offscreen platform, so every
// room's tests can make real dialogs without a display. Each test program
// runs in a runtime folder and a settings folder of its own, so no test
// reads the user's settings, meets the user's viewer or another test
// program's service, or leaves anything in the user's folders; a test that
// needs other folders sets them itself.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

class PrivateUserFolders {
 public:
  PrivateUserFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velquin-test-home-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    std::error_code ec;
    std::filesystem::create_directory(root_ / "runtime", ec);
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all, ec);
    std::filesystem::create_directory(root_ / "config", ec);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~PrivateUserFolders() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
};

// A death test's child is this program run again, which dies by design:
// it keeps the folders of the run that started it.
bool IsDeathTestChild(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::optional<PrivateUserFolders> folders;
  if (!IsDeathTestChild(argc, argv)) folders.emplace();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
