// velquin-export end to end with no viewer of the user's running: it starts
// a private viewer for each command, and the files it writes are read back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oneshot_support.h"
#include "tests/support/file_size_limit.h"
#include "tools/client/image_check.h"

namespace {

using oneshot_test::Folders;
using oneshot_test::Letters;
using oneshot_test::RunExport;
using oneshot_test::ToolResult;

constexpr PixelSize kLetter150{1275, 1650};
constexpr int kGroup4 = 4;  // TIFF's number for CCITT Group 4 coding

// The private viewers' runtime folders are gone once a command has ended.
void ExpectNoRuntimeFolderLeft(const Folders& folders) {
  for (const std::string& name : velquin_test::NamesIn(folders.RuntimeDir()))
    EXPECT_EQ(name.find("velquin-export-"), std::string::npos) << name;
}

void ExpectPages(const std::string& path, FormatKind kind, const std::vector<PixelSize>& pages) {
  const ImageCheck check = CheckImage(path, kind);
  EXPECT_TRUE(check.whole()) << path << ": " << check.fault;
  EXPECT_EQ(check.pages, pages) << path;
}

TEST(VelquinExport, WritesEachFormatWithNoViewerRunning) {
  Folders folders;
  const std::string pdf = folders.Pdf("three.pdf", Letters(3));
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> files;
    FormatKind kind;
  } cases[] = {
      {"Group 4 in one file", {"--format", "g4", "--mono", "--multipage"}, {"g4.tif"}, FormatKind::Tiff},
      {"Group 4 one file per page",
       {"--format=g4", "--mono"},
       {"g4p.001.tif", "g4p.002.tif", "g4p.003.tif"},
       FormatKind::Tiff},
      {"JPEG, the default", {}, {"jpeg.001.jpg", "jpeg.002.jpg", "jpeg.003.jpg"}, FormatKind::Jpeg},
      {"BMP in 256 colours",
       {"--format", "bmp", "--colors", "256"},
       {"bmp.001.bmp", "bmp.002.bmp", "bmp.003.bmp"},
       FormatKind::Bmp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = c.files[0].substr(0, c.files[0].find('.'));
    std::filesystem::create_directory(folders.Out(base));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {pdf, folders.Out(base + "/" + base)});
    const ToolResult result = RunExport(folders, arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(velquin_test::NamesIn(folders.Out(base)), c.files);
    if (c.files.size() == 1) {
      ExpectPages(folders.Out(base + "/" + c.files[0]), c.kind, {kLetter150, kLetter150, kLetter150});
    } else {
      for (const std::string& file : c.files) ExpectPages(folders.Out(base + "/" + file), c.kind, {kLetter150});
    }
    ExpectNoRuntimeFolderLeft(folders);
  }
  EXPECT_EQ(oneshot_test::TiffCompressions(folders.Out("g4/g4.tif")), (std::vector<int>{kGroup4, kGroup4, kGroup4}));
  EXPECT_EQ(oneshot_test::TiffCompressions(folders.Out("g4p/g4p.002.tif")), std::vector<int>{kGroup4});
}

TEST(VelquinExport, RelativeNamesAreTakenInTheCurrentFolder) {
  Folders folders;
  folders.Pdf("one.pdf", Letters(1));
  // The private viewer runs elsewhere; the command carries absolute paths.
  const ToolResult result = RunExport(folders, {"-r", "72", "in/one.pdf", "out/one"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectPages(folders.Out("one.001.jpg"), FormatKind::Jpeg, {{612, 792}});
}

TEST(VelquinExport, ProgressListsEachFileWithItsPixelSize) {
  Folders folders;
  const std::string pdf = folders.Pdf("four.pdf", Letters(4));
  const ToolResult result = RunExport(folders, {"--progress", "-r", "100", pdf, folders.Out("p")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::string expected;
  for (int i = 1; i <= 4; ++i)
    expected += "wrote " + folders.Out("p.00" + std::to_string(i) + ".jpg") + " (1 page, 850 x 1100 pixels)\n";
  EXPECT_EQ(result.out, expected);
  // A multi-page file is listed once it is whole.
  const ToolResult multi =
      RunExport(folders, {"--progress", "-r", "100", "--format", "lzw", "--multipage", pdf, folders.Out("m")});
  EXPECT_EQ(multi.exitCode, 0) << multi.err;
  EXPECT_EQ(multi.out, "wrote " + folders.Out("m.tif") + " (4 pages, 850 x 1100 pixels)\n");
}

struct ExitCase {
  const char* what;
  std::vector<std::string> arguments;  // "IN" and "OUT" stand for the folders' in/ and out/
  int exitCode;
  const char* said;         // a part of standard error
  bool skipAsRoot = false;  // root reads and writes whatever the modes say
};

TEST(VelquinExport, ExitsWithTheCodesOfItsPeers) {
  Folders folders;
  folders.Pdf("good.pdf", Letters(2));
  velquin_test::WriteFile(folders.In("garbage.pdf"), velquin_test::Garbage(3000));
  velquin_test::WriteFile(folders.In("truncated.pdf"), velquin_test::Truncated(velquin_test::MakePdf(Letters(3))));
  velquin_test::PdfPage damaged = velquin_test::LetterPage("Damaged");
  damaged.damagedContent = true;
  folders.Pdf("damaged.pdf", {velquin_test::LetterPage(), damaged});
  folders.Pdf("empty.pdf", {});
  std::filesystem::create_directory(folders.Out("t.tif"));
  velquin_test::WriteFile(folders.In("locked.pdf"), velquin_test::MakePdf(Letters(1)));
  std::filesystem::permissions(folders.In("locked.pdf"), std::filesystem::perms::none);
  std::filesystem::create_directory(folders.Out("closed"));
  std::filesystem::permissions(folders.Out("closed"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const ExitCase cases[] = {
      {"--help", {"--help"}, 0, ""},
      {"a missing PDF file", {"IN/missing.pdf", "OUT/a"}, 1, "cannot be opened"},
      {"a folder for a PDF file", {"IN", "OUT/a"}, 1, "is not a regular file"},
      {"bytes that are no PDF", {"IN/garbage.pdf", "OUT/g"}, 1, "The viewer cannot open the PDF file"},
      {"a PDF file cut short", {"IN/truncated.pdf", "OUT/t"}, 1, "The viewer cannot open the PDF file"},
      {"quiet", {"-q", "IN/missing.pdf", "OUT/a"}, 1, nullptr},
      {"a PDF file it may not read", {"IN/locked.pdf", "OUT/a"}, 1, "cannot be opened: Permission denied", true},
      {"a missing output folder", {"IN/good.pdf", "OUT/none/a"}, 2, "does not exist"},
      {"a read-only output folder", {"IN/good.pdf", "OUT/closed/a"}, 2, "closed cannot be written", true},
      {"a TIFF file that cannot be created",
       {"--format", "g4", "--multipage", "IN/good.pdf", "OUT/t"},
       2,
       "can not be created"},
      {"a comma in OUTBASE", {"IN/good.pdf", "OUT/a,b"}, 2, "holds a comma"},
      {"OUTBASE a folder", {"IN/good.pdf", "OUT"}, 99, "names a folder, not the output files"},
      {"OUTBASE the current folder", {"IN/good.pdf", "OUT/."}, 99, "names a folder, not the output files"},
      {"a damaged page", {"-r", "72", "IN/damaged.pdf", "OUT/d"}, 99, "Suspected Bad PDF file"},
      {"a PDF file without pages", {"IN/empty.pdf", "OUT/e"}, 99, "empty.pdf has no page."},
      {"an unknown option", {"--colour", "IN/good.pdf", "OUT/a"}, 99, "unknown option --colour"},
      {"a wrong format", {"--format", "png", "IN/good.pdf", "OUT/a"}, 99, "--format takes"},
      {"a wrong depth", {"--colors", "65536", "IN/good.pdf", "OUT/a"}, 99, "--colors takes"},
      {"a wrong resolution", {"-r", "-5", "IN/good.pdf", "OUT/a"}, 99, "-r takes"},
      {"no OUTBASE", {"IN/good.pdf"}, 99, "IN.pdf and OUTBASE are needed"},
      {"--multipage with JPEG", {"--multipage", "IN/good.pdf", "OUT/a"}, 99, "--multipage needs a TIFF format"},
      {"a time-out of none", {"--timeout", "0", "IN/good.pdf", "OUT/a"}, 99, "--timeout takes"},
      {"no threads", {"--threads", "0", "IN/good.pdf", "OUT/a"}, 99, "--threads takes"},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.skipAsRoot && ::geteuid() == 0) continue;
    std::vector<std::string> arguments;
    for (std::string argument : c.arguments) {
      if (argument.starts_with("IN")) argument.replace(0, 2, folders.In(""));
      if (argument.starts_with("OUT")) argument.replace(0, 3, folders.Out(""));
      arguments.push_back(argument);
    }
    const ToolResult result = RunExport(folders, arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (c.said)
      EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    else
      EXPECT_EQ(result.err, "");
    ExpectNoRuntimeFolderLeft(folders);
  }
  // Nothing of a failed command looks like a result.
  EXPECT_EQ(velquin_test::NamesIn(folders.Out("")),
            (std::vector<std::string>{"closed", "d.001.jpg", "d.err", "t.err", "t.tif"}));
  EXPECT_EQ(velquin_test::NamesIn(folders.Out("closed")), std::vector<std::string>{});
  std::filesystem::permissions(folders.Out("closed"), std::filesystem::perms::owner_all);
  const ToolResult version = RunExport(folders, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("velquin-export (Velquin) ", 0), 0u) << version.out;
}

// A disk that fills up during the export (every file of the command and of
// its viewer held to a few bytes): the command says which file could not be
// written and exits 2, in every format, and leaves each file whole or
// absent.
TEST(VelquinExport, AFullDiskIsAnOutputThatCannotBeWritten) {
  Folders folders;
  const std::string pdf = folders.Pdf("three.pdf", Letters(3));
  // How large a page of the multi-page case is, so that the disk can take
  // the first page and not the second.
  const ToolResult whole = RunExport(folders, {"--format", "packbits", "--multipage", pdf, folders.Out("whole")});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const rlim_t pageBytes = std::filesystem::file_size(folders.Out("whole.tif")) / 3;
  constexpr rlim_t kNoRoom = 64 * 1024;  // less than any colour page at 150 dpi
  const struct {
    const char* what;
    std::vector<std::string> options;
    rlim_t room;
    const char* stoppedAt;
    int pagesKept;  // of a multi-page file
  } cases[] = {
      {"TIFF None", {"--format", "none"}, kNoRoom, "o.001.tif", 0},
      {"TIFF Huffman's", {"--format", "huffman"}, kNoRoom, "o.001.tif", 0},
      {"TIFF Group 3", {"--format", "g3"}, kNoRoom, "o.001.tif", 0},
      {"TIFF Group 4", {"--format", "g4"}, kNoRoom, "o.001.tif", 0},
      {"TIFF PackBits", {"--format", "packbits"}, kNoRoom, "o.001.tif", 0},
      {"TIFF LZW", {"--format", "lzw"}, kNoRoom, "o.001.tif", 0},
      {"BMP", {"--format", "bmp"}, kNoRoom, "o.001.bmp", 0},
      {"JPEG", {"--format", "jpeg"}, kNoRoom, "o.001.jpg", 0},
      {"a multi-page TIFF, no page finished", {"--format", "none", "--multipage"}, kNoRoom, "o.tif", 0},
      // Not even an error file or the viewer's words can be written.
      {"no room at all", {"--format", "g4", "--mono"}, 0, "o.001.tif", 0},
      {"a multi-page TIFF, one page finished",
       {"--format", "packbits", "--multipage"},
       pageBytes + pageBytes / 2,
       "o.tif",
       1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "full" + std::to_string(++n);
    std::filesystem::create_directory(folders.Out(folder));
    const std::string base = folders.Out(folder + "/o");
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {pdf, base});
    ToolResult result;
    {
      velquin_test::FileSizeLimit full(c.room);
      result = RunExport(folders, arguments);
    }
    EXPECT_EQ(result.exitCode, 2) << result.err;
    const std::string stoppedAt = folders.Out(folder + "/" + c.stoppedAt);
    EXPECT_NE(result.err.find(stoppedAt + " could not be written: is the disk full?"), std::string::npos) << result.err;
    // Nothing that is not a whole result.
    std::vector<std::string> names = velquin_test::NamesIn(folders.Out(folder));
    std::erase(names, "o.err");
    if (c.pagesKept > 0) {
      EXPECT_EQ(names, std::vector<std::string>{c.stoppedAt});
      EXPECT_EQ(oneshot_test::TiffCompressions(stoppedAt).size(), static_cast<size_t>(c.pagesKept));
    } else {
      EXPECT_EQ(names, std::vector<std::string>{});
    }
    ExpectNoRuntimeFolderLeft(folders);
  }
}

TEST(VelquinExport, TwoRunsAtTheSameTimeNeverMeet) {
  Folders folders;
  const std::string portrait = folders.Pdf("portrait.pdf", Letters(12));
  const std::string landscape = folders.Pdf("landscape.pdf", Letters(10, true));
  auto first = oneshot_test::StartExport(folders, {"--format", "g4", "--mono", portrait, folders.Out("p")});
  auto second = oneshot_test::StartExport(folders, {"--format", "bmp", landscape, folders.Out("l")});
  ASSERT_TRUE(velquin_test::PumpUntil(
      [&] { return first->state() == QProcess::NotRunning && second->state() == QProcess::NotRunning; },
      oneshot_test::kRunTimeout));
  EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "l.%03d.bmp", i);
    expected.push_back(name);
  }
  for (int i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p.%03d.tif", i);
    expected.push_back(name);
  }
  EXPECT_EQ(velquin_test::NamesIn(folders.Out("")), expected);
  for (const std::string& name : expected) {
    if (name[0] == 'p')
      ExpectPages(folders.Out(name), FormatKind::Tiff, {kLetter150});
    else
      ExpectPages(folders.Out(name), FormatKind::Bmp, {{kLetter150.height, kLetter150.width}});
  }
  ExpectNoRuntimeFolderLeft(folders);
}

TEST(VelquinExport, UsesAViewerThatServesTheServiceAlready) {
  Folders folders;
  const std::string view = folders.Pdf("view.pdf", Letters(1));
  const std::string pdf = folders.Pdf("a.pdf", Letters(1));
  // A viewer of the user's at 200 %: resolution 0 is its view's, 144 dpi;
  // a private viewer's view is at 100 %, 72 dpi.
  QProcess viewer;
  viewer.setProcessEnvironment(folders.Environment());
  viewer.start(QString::fromStdString(oneshot_test::kViewerProgram),
               {"--headless", "--zoom", "200", QString::fromStdString(view)});
  ASSERT_TRUE(viewer.waitForStarted());
  const std::string socket = folders.RuntimeDir() + "/velquin-" + std::to_string(::getuid()) + "/dde/VEZADUVAVOZI";
  ASSERT_TRUE(velquin_test::PumpUntil([&] { return std::filesystem::exists(socket); }, oneshot_test::kRunTimeout));

  EXPECT_EQ(RunExport(folders, {"-r", "0", pdf, folders.Out("warm")}).exitCode, 0);
  ExpectPages(folders.Out("warm.001.jpg"), FormatKind::Jpeg, {{1224, 1584}});
  EXPECT_EQ(RunExport(folders, {"-r", "0", "--private-viewer", pdf, folders.Out("cold")}).exitCode, 0);
  ExpectPages(folders.Out("cold.001.jpg"), FormatKind::Jpeg, {{612, 792}});
  // A file the service cannot open, whose error file is also the run's
  // (in/bad.pdf and in/bad both give in/bad.err).
  velquin_test::WriteFile(folders.In("bad.pdf"), velquin_test::Garbage(2000));
  const ToolResult bad = RunExport(folders, {folders.In("bad.pdf"), folders.In("bad")});
  EXPECT_EQ(bad.exitCode, 1) << bad.err;
  EXPECT_NE(bad.err.find("can not be opened"), std::string::npos) << bad.err;

  viewer.terminate();
  EXPECT_TRUE(viewer.waitForFinished(60000));
  ExpectNoRuntimeFolderLeft(folders);
}

// A signal to the command alone, or Ctrl+C in a terminal, which reaches the
// command and its viewer both: the viewer ends the run after the page in
// hand, the command says so and ends by the signal.
TEST(VelquinExport, ASignalStopsItsViewerAndLeavesOnlyWholeFiles) {
  const struct {
    const char* what;
    bool toTheGroup;
    int signal;
  } cases[] = {{"SIGTERM to the command", false, SIGTERM}, {"SIGINT to its process group", true, SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folders folders;
    const std::string pdf = folders.Pdf("long.pdf", Letters(60));
    auto run = oneshot_test::StartExport(folders, {pdf, folders.Out("s")}, c.toTheGroup);
    ASSERT_TRUE(run->waitForStarted());
    ASSERT_TRUE(velquin_test::PumpUntil([&] { return std::filesystem::exists(folders.Out("s.002.jpg")); },
                                        oneshot_test::kRunTimeout));
    const pid_t pid = static_cast<pid_t>(run->processId());
    ::kill(c.toTheGroup ? -pid : pid, c.signal);
    ASSERT_TRUE(
        velquin_test::PumpUntil([&] { return run->state() == QProcess::NotRunning; }, oneshot_test::kRunTimeout));
    // Ended by the signal, as a shell expects, after its viewer was stopped
    // and its folder removed.
    EXPECT_EQ(run->exitStatus(), QProcess::CrashExit);
    const std::string err = run->readAllStandardError().toStdString();
    EXPECT_NE(err.find("Stopped after the page in hand; the files written are whole."), std::string::npos) << err;
    EXPECT_EQ(velquin_test::ReadFile(folders.Out("s.err")),
              "\nThe viewer was asked to quit. The operation was stopped.\n");
    ExpectNoRuntimeFolderLeft(folders);
    for (const std::string& name : velquin_test::NamesIn(folders.Out(""))) {
      if (name.ends_with(".err")) continue;
      ExpectPages(folders.Out(name), FormatKind::Jpeg, {kLetter150});
    }
  }
}

// The time-out ends the command as a signal would: its viewer stopped after
// the page in hand, the pages done whole, and the bound said as given.
TEST(VelquinExport, ATimeOutStopsItsViewerAndSaysTheBoundAsGiven) {
  Folders folders;
  // Far more work than the bound allows on any machine: 300 pages at 600
  // dpi take tens of seconds, the bound is one.
  const std::string pdf = folders.Pdf("long.pdf", Letters(300));
  const ToolResult result =
      RunExport(folders, {"--timeout", "1", "-r", "600", "--mono", "--format", "g4", pdf, folders.Out("t")});
  EXPECT_EQ(result.exitCode, 99) << result.err;
  EXPECT_NE(result.err.find("The export did not end within 1 s."), std::string::npos) << result.err;
  ExpectNoRuntimeFolderLeft(folders);
  for (const std::string& name : velquin_test::NamesIn(folders.Out(""))) {
    if (name.ends_with(".err")) continue;
    ExpectPages(folders.Out(name), FormatKind::Tiff, {{5100, 6600}});
  }
}

TEST(VelquinExport, TheFolderOfARunKilledOutrightIsRemovedByTheNext) {
  Folders folders;
  const std::string pdf = folders.Pdf("one.pdf", Letters(1));
  // A process that has ended, and this one, which runs.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale = folders.RuntimeDir() + "/velquin-export-" + std::to_string(ended) + "-abcdef";
  const std::string live = folders.RuntimeDir() + "/velquin-export-" + std::to_string(::getpid()) + "-ghijkl";
  for (const std::string& folder : {stale, live}) {
    std::filesystem::create_directories(folder + "/velquin-0/dde");
    velquin_test::WriteFile(folder + "/viewer.log", "a killed run's log\n");
  }
  // A link of that name is not followed into what it points to.
  const std::string keep = folders.In("keep");
  std::filesystem::create_directory(keep);
  velquin_test::WriteFile(keep + "/file", "kept\n");
  std::filesystem::create_directory_symlink(
      keep, folders.RuntimeDir() + "/velquin-export-" + std::to_string(ended) + "-link");

  EXPECT_EQ(RunExport(folders, {"--private-viewer", pdf, folders.Out("x")}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live + "/viewer.log"));
  EXPECT_TRUE(std::filesystem::exists(keep + "/file"));
}

// The layout of an installation under a prefix P: P/bin holds the programs,
// P/lib/velquin/plugins the plug-in and its guide.
TEST(VelquinExport, FindsTheViewerAndPlugInsOfAnInstalledLayout) {
  Folders folders;
  const std::string pdf = folders.Pdf("one.pdf", Letters(1));
  const std::filesystem::path prefix = folders.Root() / "prefix";
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::copy_file(oneshot_test::kExportProgram, prefix / "bin/velquin-export");
  const std::string installed = (prefix / "bin/velquin-export").string();

  // Without the viewer beside it, it says so.
  ToolResult result = RunExport(folders, {"--program", installed, pdf, folders.Out("a")});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_NE(result.err.find("The viewer " + (prefix / "bin/velquin-viewer").string() + " is not there"),
            std::string::npos)
      << result.err;

  std::filesystem::copy_file(oneshot_test::kViewerProgram, prefix / "bin/velquin-viewer");
  result = RunExport(folders, {"--program", installed, pdf, folders.Out("b")});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_NE(result.err.find("No plug-ins folder is beside the viewer"), std::string::npos) << result.err;

  std::filesystem::create_directories(prefix / "lib/velquin");
  std::filesystem::copy(VELQUIN_BIN_DIR "/plugins", prefix / "lib/velquin/plugins");
  result = RunExport(folders, {"--program", installed, pdf, folders.Out("c")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectPages(folders.Out("c.001.jpg"), FormatKind::Jpeg, {kLetter150});
}

// The private viewer says on a pipe when it is ready, so a viewer that ends
// first, or one that starts without the service, is reported at once and
// not at the end of the time-out (ten minutes here) that a probe in a loop
// would wait for.
TEST(VelquinExport, AViewerThatEndsOrServesNothingIsReportedAtOnce) {
  struct Case {
    const char* name;
    const char* viewerScript;  // empty: the real viewer, with no plug-in to load
    const char* said;
    const char* logSays;
  };
  const Case cases[] = {
      {"ends", "#!/bin/sh\necho 'the viewer cannot start here' >&2\nexit 3\n",
       "The viewer ended before its automation service answered.", "the viewer cannot start here"},
      {"no-service", "", "The viewer's automation service cannot be reached: ", "velquin-viewer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders folders;
    const std::string pdf = folders.Pdf("one.pdf", Letters(1));
    const std::filesystem::path bin = folders.Root() / c.name / "bin";
    std::filesystem::create_directories(bin / "plugins");
    std::filesystem::copy_file(oneshot_test::kExportProgram, bin / "velquin-export");
    if (c.viewerScript[0]) {
      velquin_test::WriteFile((bin / "velquin-viewer").string(), c.viewerScript);
      std::filesystem::permissions(bin / "velquin-viewer", std::filesystem::perms::owner_all);
    } else {
      std::filesystem::copy_file(oneshot_test::kViewerProgram, bin / "velquin-viewer");
    }
    const ToolResult result =
        RunExport(folders, {"--program", (bin / "velquin-export").string(), "--timeout", "600", pdf, folders.Out("x")});
    EXPECT_EQ(result.exitCode, 99) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.logSays), std::string::npos) << result.err;
    EXPECT_TRUE(velquin_test::NamesIn(folders.Out("")).empty());
    ExpectNoRuntimeFolderLeft(folders);
  }
}

}  // namespace
