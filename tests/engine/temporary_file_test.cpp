// The engine's temporary bitmap files in the user's private directory.
#include "plugin/engine/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

// The private directory moved into a scratch folder for the test.
class TemporaryFiles : public testing::Test {
 protected:
  std::string Private() const { return dir_.File("velquin-" + std::to_string(::getuid())); }

  velquin_test::ScratchDir dir_;
  velquin_test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.Path().string()};
};

TEST_F(TemporaryFiles, AreNewPrivateFilesWithTheirStem) {
  TemporaryFile a, b;
  ASSERT_TRUE(CreateTemporaryFile("didoviri", a));
  ASSERT_TRUE(CreateTemporaryFile("didoviri", b));
  EXPECT_NE(std::string(a.path), std::string(b.path));
  // The owner's process id in the name tells a later viewer whose it is.
  EXPECT_TRUE(std::regex_match(
      std::string(a.path), std::regex(Private() + "/didoviri-" + std::to_string(::getpid()) + "-[A-Za-z0-9]{6}\\.bmp")))
      << a.path;
  struct stat st {};
  ASSERT_EQ(::stat(a.path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  const std::string removed = a.path;
  RemoveTemporaryFile(a);
  EXPECT_FALSE(a.Held());
  EXPECT_NE(::access(removed.c_str(), F_OK), 0);
  RemoveTemporaryFile(a);  // nothing held: nothing done
  RemoveTemporaryFile(b);
}

// The file is written through the descriptor that made it, and removing it
// closes that descriptor too: a page leaves no descriptor open behind it.
TEST_F(TemporaryFiles, HoldTheirOwnDescriptorUntilRemoved) {
  TemporaryFile file;
  ASSERT_TRUE(CreateTemporaryFile("test", file));
  ASSERT_GE(file.fd, 0);
  struct stat named {
  }, held{};
  ASSERT_EQ(::stat(file.path, &named), 0);
  ASSERT_EQ(::fstat(file.fd, &held), 0);
  EXPECT_EQ(named.st_ino, held.st_ino);
  EXPECT_EQ(named.st_dev, held.st_dev);
  ASSERT_EQ(::write(file.fd, "BM", 2), 2);
  ASSERT_EQ(::stat(file.path, &named), 0);
  EXPECT_EQ(named.st_size, 2);
  const int fd = file.fd;
  RemoveTemporaryFile(file);
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is left open";
}

TEST_F(TemporaryFiles, AreRefusedInALinkedPrivateDirectory) {
  const std::string elsewhere = dir_.File("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), Private().c_str()), 0);
  TemporaryFile file;
  EXPECT_FALSE(CreateTemporaryFile("test", file));
  EXPECT_FALSE(file.Held());
}

}  // namespace
