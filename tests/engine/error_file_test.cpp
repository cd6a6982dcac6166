// The error file beside the output: its name and how it is written.
#include "plugin/engine/error_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/file_size_limit.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// The error file's name: the output path with its last component cut at
// that component's first ".", then ".err"; points in folder names are kept.
TEST(ErrorFileName, IsThePathBeforeTheFirstDotOfItsNameThenErr) {
  const struct {
    const char* output;
    const char* errorFile;
  } cases[] = {
      {"/scans/page-1.bmp", "/scans/page-1.err"},
      {"/scans.old/page-1.bmp", "/scans.old/page-1.err"},
      {"/scans/report.2024.tif", "/scans/report.err"},
      {"/out/v1.2/report", "/out/v1.2/report.err"},
      {"/out/v1.2/report.tif", "/out/v1.2/report.err"},
      {"/scans/no-extension", "/scans/no-extension.err"},
      {"page.bmp", "page.err"},
      {"", ".err"},
      {nullptr, ".err"},
      {"./page.jpg", "./page.err"},
      {"/scans/.hidden", "/scans/.err"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorFileName(c.output), c.errorFile) << (c.output ? c.output : "(null)");
}

// Replace ("w"): an earlier error file is replaced, not added to; Append
// ("a") adds to it and makes it when missing. No file is made (and nothing
// fails) where it cannot be.
TEST(ErrorFile, ReplacesOrAppendsAndAMissingFolderWritesNothing) {
  velquin_test::ScratchDir dir;
  const std::string path = dir.File("page.err");
  velquin_test::WriteFile(path, "an earlier run's line\n");
  WriteErrorFile(path.c_str(), ErrorFileMode::Replace, "new\n");
  EXPECT_EQ(velquin_test::ReadFile(path), "new\n");
  WriteErrorFile(path.c_str(), ErrorFileMode::Append, "next\n");
  EXPECT_EQ(velquin_test::ReadFile(path), "new\nnext\n");
  const std::string made = dir.File("made.err");
  WriteErrorFile(made.c_str(), ErrorFileMode::Append, "first\n");
  EXPECT_EQ(velquin_test::ReadFile(made), "first\n");
  for (ErrorFileMode mode : {ErrorFileMode::Replace, ErrorFileMode::Append}) {
    const std::string missing = dir.File("no-such-folder/page.err");
    WriteErrorFile(missing.c_str(), mode, "new\n");
    EXPECT_NE(::access(missing.c_str(), F_OK), 0);
  }
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"made.err", "page.err"}));
}

// A symbolic link planted at the name (in a shared folder, by someone
// else) is replaced by the error file; the file it points to is untouched.
// A pipe at the name is never written, waited on or replaced.
TEST(ErrorFile, ReplacesALinkAtItsNameAndNeverWritesThroughIt) {
  for (ErrorFileMode mode : {ErrorFileMode::Replace, ErrorFileMode::Append}) {
    velquin_test::ScratchDir dir;
    const std::string precious = dir.File("precious");
    velquin_test::WriteFile(precious, "keep me\n");
    const std::string path = dir.File("page.err");
    ASSERT_EQ(::symlink(precious.c_str(), path.c_str()), 0);
    WriteErrorFile(path.c_str(), mode, "the line\n");
    EXPECT_EQ(velquin_test::ReadFile(precious), "keep me\n");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(velquin_test::ReadFile(path), "the line\n");
    // Nor through a hard link to another's file.
    const std::string hard = dir.File("hard.err");
    ASSERT_EQ(::link(precious.c_str(), hard.c_str()), 0);
    WriteErrorFile(hard.c_str(), mode, "the line\n");
    EXPECT_EQ(velquin_test::ReadFile(precious), "keep me\n");
    EXPECT_EQ(velquin_test::ReadFile(hard), "the line\n");
    ::unlink(hard.c_str());

    const std::string pipe = dir.File("pipe.err");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    WriteErrorFile(pipe.c_str(), mode, "the line\n");
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    // A pipe is no file to take the place of: left as it is.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"page.err", "pipe.err", "precious"}));
  }
}

// On a full disk an error file is written whole or not at all: the file
// that was there stays as it was, a file made for the line goes again, and
// no staging file is left.
TEST(ErrorFile, OnAFullDiskIsWholeOrAbsent) {
  velquin_test::ScratchDir dir;
  const std::string kept = dir.File("kept.err");
  const std::string earlier = "an earlier run's line\n";
  velquin_test::WriteFile(kept, earlier);
  const std::string line(200, 'x');
  {
    velquin_test::FileSizeLimit full(64);
    WriteErrorFile(kept.c_str(), ErrorFileMode::Replace, line.c_str());
    WriteErrorFile(kept.c_str(), ErrorFileMode::Append, line.c_str());
    WriteErrorFile(dir.File("new.err").c_str(), ErrorFileMode::Append, line.c_str());
    WriteErrorFile(dir.File("other.err").c_str(), ErrorFileMode::Replace, line.c_str());
  }
  EXPECT_EQ(velquin_test::ReadFile(kept), earlier);
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), std::vector<std::string>{"kept.err"});
}

}  // namespace
