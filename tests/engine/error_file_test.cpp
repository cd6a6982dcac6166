// The error file beside the output: its name and how it is written.
#include "plugin/engine/error_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// The error file's name: the output path before its first ".", then ".err".
TEST(ErrorFileName, IsThePathBeforeItsFirstDotThenErr) {
  const struct {
    const char* output;
    const char* errorFile;
  } cases[] = {
      {"/scans/page-1.bmp", "/scans/page-1.err"},
      {"/scans.old/page-1.bmp", "/scans.err"},
      {"/scans/report.2024.tif", "/scans/report.err"},
      {"/scans/no-extension", ".err"},
      {"", ".err"},
      {nullptr, ".err"},
      {"./page.jpg", ".err"},
      {"/scans/.hidden", "/scans/.err"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorFileName(c.output), c.errorFile) << (c.output ? c.output : "(null)");
}

// "w": an earlier error file is replaced, not added to; no file is made
// (and nothing fails) where it cannot be.
TEST(ErrorFileName, WritingReplacesAndAMissingFolderWritesNothing) {
  velquin_test::ScratchDir dir;
  const std::string path = dir.File("page.err");
  velquin_test::WriteFile(path, "an earlier run's line\n");
  WriteErrorFile(path.c_str(), "new\n");
  EXPECT_EQ(velquin_test::ReadFile(path), "new\n");
  const std::string missing = dir.File("no-such-folder/page.err");
  WriteErrorFile(missing.c_str(), "new\n");
  EXPECT_NE(::access(missing.c_str(), F_OK), 0);
}

}  // namespace
