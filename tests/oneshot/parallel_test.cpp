// Many documents at once: GNU parallel runs velquin-export jobs side by
// side, each with a private viewer of its own, and every output is there.
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oneshot_support.h"

namespace {

using oneshot_test::FilesOf;
using oneshot_test::Folders;

TEST(GnuParallel, EightDocumentsOnFourJobsWriteEveryOutput) {
  const QString parallel = QStandardPaths::findExecutable("parallel");
  if (parallel.isEmpty()) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  Folders folders;
  // Eight documents of one to four pages, portrait and landscape.
  std::vector<std::string> arguments = {
      "--will-cite", "-j",     "4",  oneshot_test::kExportProgram, "-r", "100", "--format",
      "g4",          "--mono", "{}", folders.Out("{/.}"),          ":::"};
  for (int n = 1; n <= 8; ++n)
    arguments.push_back(folders.Pdf("doc" + std::to_string(n) + ".pdf", oneshot_test::Letters(1 + n % 4, n % 2 == 0)));

  QProcess process;
  QProcessEnvironment environment = folders.Environment();
  // parallel keeps notes under HOME and TMPDIR: the test's own.
  environment.insert("HOME", QString::fromStdString(folders.Root().string()));
  environment.insert("TMPDIR", QString::fromStdString(folders.Root().string()));
  process.setProcessEnvironment(environment);
  const oneshot_test::ToolResult result = velquin_test::RunWhilePumping(
      process, parallel, velquin_test::ArgumentList(arguments), oneshot_test::kRunTimeout);
  // parallel's status is the number of jobs that failed.
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

  std::vector<std::string> expected;
  for (int n = 1; n <= 8; ++n) {
    const int pages = 1 + n % 4;
    const PixelSize size = n % 2 == 0 ? PixelSize{1100, 850} : PixelSize{850, 1100};
    for (int page = 1; page <= pages; ++page) {
      const std::string name = "doc" + std::to_string(n) + ".00" + std::to_string(page) + ".tif";
      expected.push_back(name);
      const ImageCheck check = CheckImage(folders.Out(name), FormatKind::Tiff);
      EXPECT_TRUE(check.whole()) << name << ": " << check.fault;
      EXPECT_EQ(check.pages, std::vector<PixelSize>{size}) << name;
      EXPECT_EQ(oneshot_test::TiffCompressions(folders.Out(name)), std::vector<int>{4}) << name;
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesOf(folders.Out("")), expected);
  for (const std::string& name : FilesOf(folders.RuntimeDir()))
    EXPECT_EQ(name.find("velquin-export-"), std::string::npos) << name;
}

}  // namespace
