// The private per-user directory and the exclusive files made in it.
#include "platform/win32/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dde_support.h"
#include "tests/support/child_process.h"

namespace {

using dde_test::RuntimeDirectory;

// Uses lstat, so a link is seen as itself and not as its target. A path that cannot be examined
// gives 0, which none of the expected modes equals.
mode_t ModeOf(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(PrivateDirectory, IsMadeWithMode0700WhenMissing) {
  RuntimeDirectory runtime;
  const mode_t mask = ::umask(0277);  // a umask that would take the owner's own bits
  // Under this mask a plain mkdir with 0700 would leave 0500, so the mode check below fails unless
  // the mode is put right afterwards. The old mask is restored before the first assertion can
  // leave the test.
  const win32::PrivatePath path = win32::PrivateDirectory();
  ::umask(mask);
  ASSERT_TRUE(path.ok()) << path.error;
  EXPECT_EQ(path.path, runtime.PrivatePath());
  EXPECT_EQ(ModeOf(path.path), 0700u);

  // A second call must accept the directory that is already there and leave its contents alone.
  std::ofstream(path.path + "/kept") << "x";
  EXPECT_TRUE(win32::PrivateDirectory().ok());
  EXPECT_TRUE(std::filesystem::exists(path.path + "/kept"));
}

TEST(PrivateDirectory, FallsBackToTmpdirForAMissingOrRelativeRuntimeFolder) {
  RuntimeDirectory runtime;
  const std::string tmpdir = runtime.path() + "/tmp";
  ASSERT_EQ(::mkdir(tmpdir.c_str(), 0700), 0);
  const char* saved = std::getenv("TMPDIR");
  // The value is copied at once, because the setenv calls below may invalidate the pointer that
  // getenv returned.
  const std::string savedTmpdir = saved ? saved : "";
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
  // The fallback name carries the effective user id: for uid 1000 it is velquin-1000 inside
  // TMPDIR.
  const std::string expected = tmpdir + "/velquin-" + std::to_string(::geteuid());
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  // Only an absolute XDG_RUNTIME_DIR counts. A relative one, an empty one and none at all must
  // lead to the same fallback.
  EXPECT_EQ(win32::PrivateDirectory().path, expected);
  ::setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(win32::PrivateDirectory().path, expected);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(win32::PrivateDirectory().path, expected);
  // A TMPDIR that was not set is removed again rather than left empty, since later tests in this
  // process see the same environment.
  if (saved)
    ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// Each case puts something unsuitable at the very path where the private directory belongs. It has
// to be refused with its fault named, and the functions that build on the directory must refuse as
// well.
TEST(PrivateDirectory, RefusesWhatIsNotPrivate) {
  const struct {
    const char* what;
    const char* fault;  // in the error text
    // Only root may give a directory to another user, so that case is skipped for everyone else.
    bool needsRoot;
    // Sets the case up at `path`. `elsewhere` is a name beside it that does not exist until a case
    // creates it, for links to point to.
    std::function<void(const std::string& path, const std::string& elsewhere)> make;
  } cases[] = {
      {"a symbolic link to a good directory", "is a symbolic link", false,
       [](const std::string& path, const std::string& elsewhere) {
         ::mkdir(elsewhere.c_str(), 0700);
         ::symlink(elsewhere.c_str(), path.c_str());
       }},
      {"a dangling symbolic link", "is a symbolic link", false,
       [](const std::string& path, const std::string& elsewhere) { ::symlink(elsewhere.c_str(), path.c_str()); }},
      {"a file", "is not a directory", false,
       [](const std::string& path, const std::string&) { std::ofstream(path) << "x"; }},
      {"mode 0755", "is open to other users (mode 0755", false,
       [](const std::string& path, const std::string&) {
         ::mkdir(path.c_str(), 0700);
         ::chmod(path.c_str(), 0755);
       }},
      {"mode 0710", "is open to other users (mode 0710", false,
       [](const std::string& path, const std::string&) {
         ::mkdir(path.c_str(), 0700);
         ::chmod(path.c_str(), 0710);
       }},
      {"mode 0701", "is open to other users (mode 0701", false,
       [](const std::string& path, const std::string&) {
         ::mkdir(path.c_str(), 0700);
         ::chmod(path.c_str(), 0701);
       }},
      {"mode 0500", "is not usable by its owner (mode 0500", false,
       [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0500); }},
      {"another user's", "belongs to another user (uid 65534)", true,
       [](const std::string& path, const std::string&) {
         ::mkdir(path.c_str(), 0700);
         // Without the change of owner this would be a perfectly good directory and the case would
         // test nothing, so the run stops here.
         if (::chown(path.c_str(), 65534, 65534) != 0) std::abort();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::fprintf(stderr, "not root: the case \"%s\" is skipped\n", c.what);
      continue;
    }
    // Each case has a runtime folder of its own, so nothing from the case before stands at the
    // path.
    RuntimeDirectory runtime;
    c.make(runtime.PrivatePath(), runtime.path() + "/elsewhere");
    const win32::PrivatePath path = win32::PrivateDirectory();
    EXPECT_FALSE(path.ok());
    EXPECT_TRUE(path.path.empty());
    // The path is part of the text looked for, so the message has to say which directory is at
    // fault as well as why.
    EXPECT_NE(path.error.find(runtime.PrivatePath() + " " + c.fault), std::string::npos) << path.error;
    // Nothing that uses the directory goes on.
    EXPECT_FALSE(win32::PrivateSubdirectory("dde").ok());
    EXPECT_FALSE(win32::CreatePrivateFile("test", ".bmp").ok());
    // In the first case the link leads to a usable directory; a "dde" folder in there would mean
    // that the link had been followed.
    EXPECT_FALSE(std::filesystem::exists(runtime.path() + "/elsewhere/dde"));
  }
}

TEST(PrivateSubdirectory, IsCheckedAsTheDirectoryIs) {
  RuntimeDirectory runtime;
  const win32::PrivatePath dde = win32::PrivateSubdirectory("dde");
  ASSERT_TRUE(dde.ok()) << dde.error;
  EXPECT_EQ(dde.path, runtime.PrivatePath() + "/dde");
  EXPECT_EQ(ModeOf(dde.path), 0700u);
  // Only one plain path component is accepted. The others would name the directory itself, its
  // parent, or something deeper or outside.
  for (const char* bad : {"", ".", "..", "a/b", "../dde"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(win32::PrivateSubdirectory(bad).ok());
  }
  ::rmdir(dde.path.c_str());
  // The good folder is swapped for a link to an existing directory. The check has to run on every
  // call, not just on the one that makes the folder.
  ASSERT_EQ(::symlink(runtime.path().c_str(), dde.path.c_str()), 0);
  EXPECT_NE(win32::PrivateSubdirectory("dde").error.find("is a symbolic link"), std::string::npos);
}

// Two calls with the same stem and extension must give two files, each open for writing through
// the returned descriptor. The caller closes and removes them.
TEST(CreatePrivateFile, MakesDistinctFilesOnlyTheOwnerReads) {
  RuntimeDirectory runtime;
  const win32::PrivateFile first = win32::CreatePrivateFile("test", ".bmp");
  const win32::PrivateFile second = win32::CreatePrivateFile("test", ".bmp");
  ASSERT_TRUE(first.ok()) << first.error;
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_NE(first.path, second.path);
  for (const win32::PrivateFile* file : {&first, &second}) {
    const std::filesystem::path path(file->path);
    EXPECT_EQ(path.parent_path().string(), runtime.PrivatePath());
    const std::string name = path.filename().string();
    // The owner's process id follows the stem.
    const std::string owner = "test-" + std::to_string(::getpid()) + "-";
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(name.rfind(owner, 0), 0u) << name;
    // Six characters stand between the process id and the extension: for process 4242 the name is
    // "test-4242-", those six and ".bmp", 20 characters in all.
    EXPECT_EQ(name.size(), owner.size() + std::string("XXXXXX.bmp").size()) << name;
    EXPECT_EQ(path.extension().string(), ".bmp");
    EXPECT_EQ(ModeOf(file->path), 0600u);
    EXPECT_EQ(::write(file->fd, "BM", 2), 2);
    // Close-on-exec keeps the open file from passing to programs that this process starts.
    EXPECT_NE(::fcntl(file->fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(file->fd);
    ::unlink(file->path.c_str());
  }
  // An empty extension is allowed; one that is not empty has to begin with a dot, as the refusals
  // in the last test show.
  const win32::PrivateFile bare = win32::CreatePrivateFile("didoviri", "");
  ASSERT_TRUE(bare.ok()) << bare.error;
  ::close(bare.fd);
  ::unlink(bare.path.c_str());
}

// Only regular files of processes that no longer run go; those of this
// process and of live ones, links (and what they point to), folders and
// other names stay.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyTheFilesOfEndedProcesses) {
  RuntimeDirectory runtime;
  const win32::PrivatePath folder = win32::PrivateDirectory();
  ASSERT_TRUE(folder.ok()) << folder.error;
  const std::string dead = std::to_string(velquin_test::EndedProcessId());
  // The parent process is still running while the test does, so its id serves as a live one that
  // is not our own.
  const std::string live = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::string outside = runtime.path() + "/outside.bmp";
  std::ofstream(outside) << "not in the private folder";
  const auto make = [&](const std::string& name) { std::ofstream(folder.path + "/" + name) << "BM"; };
  // The first three are to go, one of them with a leading dot and a second suffix. The next two
  // carry the ids of running processes. The last three lack the form: no process id, letters in
  // its place, or nothing in front of it.
  for (const std::string& name :
       {"test-" + dead + "-a1B2c3.bmp", "didoviri-" + dead + "-Zz9yY8.bmp", ".test-" + dead + "-a1B2c3.bmp.Qw3rTy",
        "test-" + live + "-a1B2c3.bmp", "test-" + self + "-a1B2c3.bmp", std::string("notes.txt"),
        std::string("test-abc-a1B2c3.bmp"), "-" + dead + "-x"})
    make(name);
  // The link and the folder carry the ended process's id just as the removed files do, but neither
  // is a regular file, so both must stay.
  ASSERT_EQ(::symlink(outside.c_str(), (folder.path + "/test-" + dead + "-link.bmp").c_str()), 0);
  ASSERT_EQ(::mkdir((folder.path + "/test-" + dead + "-folder").c_str(), 0700), 0);

  // The result is the number of files removed.
  EXPECT_EQ(win32::RemoveStaleTemporaryFiles(), 3);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path))
    left.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so both lists are sorted before they are
  // compared.
  std::sort(left.begin(), left.end());
  std::vector<std::string> kept = {"test-" + live + "-a1B2c3.bmp",
                                   "test-" + self + "-a1B2c3.bmp",
                                   "notes.txt",
                                   "test-abc-a1B2c3.bmp",
                                   "-" + dead + "-x",
                                   "test-" + dead + "-link.bmp",
                                   "test-" + dead + "-folder"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not in the private folder");
  // A second run finds nothing more to remove, so what was kept is kept for good and not just
  // missed once.
  EXPECT_EQ(win32::RemoveStaleTemporaryFiles(), 0);
}

TEST(CreatePrivateFile, RefusesNamesThatLeaveTheDirectory) {
  RuntimeDirectory runtime;
  // A stem must not be empty, be ".." or hold a slash. An extension must begin with a dot, have
  // something after it and hold no slash.
  const struct {
    const char* stem;
    const char* extension;
  } cases[] = {{"", ".bmp"},    {"..", ".bmp"},    {"../test", ".bmp"}, {"a/b", ".bmp"},
               {"test", "bmp"}, {"test", ".b/mp"}, {"test", "./x"},     {"test", "."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stem) + "|" + c.extension);
    const win32::PrivateFile file = win32::CreatePrivateFile(c.stem, c.extension);
    EXPECT_FALSE(file.ok());
    EXPECT_FALSE(file.error.empty());
  }
  // With the process id, the six characters and the extension this name has at least 263 bytes,
  // more than the 255 that Linux file systems commonly allow.
  EXPECT_FALSE(win32::CreatePrivateFile(std::string(250, 's'), ".bmp").ok());
}

}  // namespace
