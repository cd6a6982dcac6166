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
  EXPECT_EQ(velquin_test::NamesIn(folders.Out("")), expected);
  for (const std::string& name : velquin_test::NamesIn(folders.RuntimeDir()))
    EXPECT_EQ(name.find("velquin-export-"), std::string::npos) << name;
}

// The command the README gives for several machines, run for real but for
// ssh itself: no ssh server runs here, so a stand-in for ssh runs each
// "remote" command in a folder of its host's own (rsync, the transfer, goes
// through it as through ssh). Each PDF goes to a host, velquin-export runs
// there, its file comes back and the host keeps nothing.
TEST(GnuParallel, OverSshEachDocumentGoesToAHostAndItsFileComesBack) {
  const QString parallel = QStandardPaths::findExecutable("parallel");
  const QString rsync = QStandardPaths::findExecutable("rsync");
  if (parallel.isEmpty() || rsync.isEmpty()) GTEST_SKIP() << "GNU parallel and rsync are needed (scripts/install-deps)";
  Folders folders;
  const std::filesystem::path hosts = folders.Root() / "hosts";
  for (const char* host : {"host1", "host2"}) std::filesystem::create_directories(hosts / host);
  const std::string ssh = (folders.Root() / "ssh").string();
  velquin_test::WriteFile(ssh,
                          "#!/bin/bash\n"
                          "# ssh [options] host [--] command: runs the command in the host's folder,\n"
                          "# with HOME and SHELL set as sshd sets them (parallel's worker runs $SHELL).\n"
                          "while [ $# -gt 0 ]; do\n"
                          "  case $1 in -o|-p|-l|-i|-F) shift 2 ;; -*) shift ;; *) break ;; esac\n"
                          "done\n"
                          "host=$1; shift\n"
                          "[ \"${1:-}\" = -- ] && shift\n"
                          "cd '" +
                              hosts.string() + "'/\"$host\" && HOME=$PWD SHELL=/bin/bash exec bash -c \"$*\"\n");
  std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
  std::vector<std::string> arguments = {
      "--will-cite", "--ssh",    ssh,        "-S",        "host1,host2",    "--transferfile",
      "{}",          "--return", "{/.}.tif", "--cleanup", "velquin-export", "--private-viewer",
      "-r",          "100",      "--format", "g4",        "--mono",         "--multipage",
      "{}",          "{/.}",     ":::"};
  for (int n = 1; n <= 4; ++n) {
    folders.Pdf("doc" + std::to_string(n) + ".pdf", oneshot_test::Letters(n));
    arguments.push_back("in/doc" + std::to_string(n) + ".pdf");
  }

  QProcess process;
  QProcessEnvironment environment = folders.Environment();
  environment.insert("HOME", QString::fromStdString(folders.Root().string()));
  environment.insert("TMPDIR", QString::fromStdString(folders.Root().string()));
  environment.insert("PATH", VELQUIN_BIN_DIR ":" + environment.value("PATH"));
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(folders.Root().string()));
  const oneshot_test::ToolResult result = velquin_test::RunWhilePumping(
      process, parallel, velquin_test::ArgumentList(arguments), oneshot_test::kRunTimeout);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  for (int n = 1; n <= 4; ++n) {
    const std::string returned = (folders.Root() / ("doc" + std::to_string(n) + ".tif")).string();
    const ImageCheck check = CheckImage(returned, FormatKind::Tiff);
    EXPECT_TRUE(check.whole()) << returned << ": " << check.fault;
    EXPECT_EQ(check.pages, std::vector<PixelSize>(n, PixelSize{850, 1100})) << returned;
  }
  for (const char* host : {"host1", "host2"}) {
    std::vector<std::string> left = velquin_test::NamesIn(hosts / host);
    std::erase_if(left, [](const std::string& name) { return name.starts_with("."); });  // parallel's own notes
    EXPECT_TRUE(left.empty()) << host << " keeps " << left.front();
  }
}

}  // namespace
