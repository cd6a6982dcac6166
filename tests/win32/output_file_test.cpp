// Output files seen whole or not at all, never written through a link.
#include "platform/win32/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

using velquin_test::ScratchDir;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool Stage(win32::StagedFile& file, const std::string& target, const std::string& text) {
  return file.Create(target.c_str()) && win32::WriteAll(file.Descriptor(), text.data(), text.size());
}

// Until it is committed the file is not at its name; committed it replaces
// a file or a link at it, a link without touching its target.
TEST(StagedFile, AppearsWholeAtItsNameAndReplacesALink) {
  ScratchDir dir;
  const std::string precious = dir.File("precious");
  PutText(precious, "keep me");
  const std::string linked = dir.File("linked.bmp");
  ASSERT_EQ(::symlink(precious.c_str(), linked.c_str()), 0);
  const std::string piped = dir.File("piped.bmp");
  ASSERT_EQ(::mkfifo(piped.c_str(), 0600), 0);
  const std::string plain = dir.File("plain.bmp");
  PutText(plain, "an earlier file");
  for (const std::string& target : {linked, plain, dir.File("new.bmp")}) {
    SCOPED_TRACE(target);
    win32::StagedFile file;
    ASSERT_TRUE(Stage(file, target, "the whole picture"));
    EXPECT_NE(Text(target), "the whole picture");
    ASSERT_TRUE(file.Commit());
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(Text(target), "the whole picture");
  }
  EXPECT_EQ(Text(precious), "keep me");
  // A pipe or a device is no file to take the place of: refused before
  // anything is written, and left as it is.
  for (const std::string& target : {piped, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    win32::StagedFile file;
    EXPECT_FALSE(file.Create(target.c_str()));
    EXPECT_EQ(errno, ENXIO);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()),
            (std::vector<std::string>{"linked.bmp", "new.bmp", "piped.bmp", "plain.bmp", "precious"}));
}

// Discarded, or never committed, the file leaves the name as it was and
// nothing beside it; a folder at the name, or a missing folder, is refused
// before anything is written.
TEST(StagedFile, ADiscardedFileLeavesTheNameAsItWas) {
  ScratchDir dir;
  const std::string plain = dir.File("plain.bmp");
  PutText(plain, "an earlier file");
  {
    win32::StagedFile file;
    ASSERT_TRUE(Stage(file, plain, "half a pict"));
    file.Discard();
    EXPECT_FALSE(file.Commit());
  }
  {
    win32::StagedFile file;
    ASSERT_TRUE(Stage(file, plain, "half a pict"));
  }
  EXPECT_EQ(Text(plain), "an earlier file");
  const std::string folder = dir.File("folder.bmp");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  win32::StagedFile file;
  EXPECT_FALSE(file.Create(folder.c_str()));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(file.Create(dir.File("missing/a.bmp").c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"folder.bmp", "plain.bmp"}));
}

// Whether the folder's file system has files without a name.
bool HasUnnamedFiles(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A process killed while it writes leaves no file at the name, and, where
// the file system has unnamed files, nothing at all.
TEST(StagedFile, AKilledWriterLeavesNothing) {
  ScratchDir dir;
  const std::string target = dir.File("page.bmp");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    win32::StagedFile file;
    if (!Stage(file, target, std::string(100000, 'x'))) ::_exit(1);
    ::raise(SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(std::filesystem::exists(target));
  if (HasUnnamedFiles(dir.Path().string()))
    EXPECT_EQ(velquin_test::NamesIn(dir.Path()), std::vector<std::string>{});
  else
    for (const std::string& name : velquin_test::NamesIn(dir.Path()))
      EXPECT_EQ(name.rfind(".page.bmp.", 0), 0u) << name;
}

// A file that grows in place: a link at its name is replaced by a new
// file; a folder or a pipe is refused at once, never waited on.
TEST(OpenRegularNoFollow, ReplacesALinkAndRefusesWhatIsNoRegularFile) {
  ScratchDir dir;
  const std::string precious = dir.File("precious");
  PutText(precious, "keep me");
  const std::string linked = dir.File("a.err");
  ASSERT_EQ(::symlink(precious.c_str(), linked.c_str()), 0);
  const int fd = win32::OpenRegularNoFollow(linked.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(win32::WriteAll(fd, "line\n", 5));
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
  EXPECT_EQ(Text(precious), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(linked));
  EXPECT_EQ(Text(linked), "line\n");

  const std::string pipe = dir.File("pipe.err");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (int flags : {O_WRONLY | O_APPEND, O_RDWR | O_CREAT | O_TRUNC}) {
    EXPECT_EQ(win32::OpenRegularNoFollow(pipe.c_str(), flags, 0666), -1);
    EXPECT_EQ(errno, ENXIO);
  }
  EXPECT_EQ(win32::OpenRegularNoFollow(dir.Path().c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace

namespace {

// Published, the file is at its name while still open; a publication that
// fails (a folder at the name by now) loses the file and leaves the name.
TEST(StagedFile, PublishedIsAtItsNameWhileOpen) {
  ScratchDir dir;
  const std::string target = dir.File("page.tif");
  win32::StagedFile file;
  ASSERT_TRUE(Stage(file, target, "the page"));
  ASSERT_TRUE(file.Publish());
  EXPECT_EQ(Text(target), "the page");
  EXPECT_TRUE(file.Publish()) << "once is enough";
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(Text(target), "the page");

  const std::string taken = dir.File("taken.tif");
  win32::StagedFile lost;
  ASSERT_TRUE(Stage(lost, taken, "the page"));
  ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
  EXPECT_FALSE(lost.Publish());
  EXPECT_GE(lost.Descriptor(), 0) << "kept open until discarded";
  EXPECT_FALSE(lost.Commit());
  EXPECT_TRUE(std::filesystem::is_directory(taken));
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"page.tif", "taken.tif"}));
}

}  // namespace
