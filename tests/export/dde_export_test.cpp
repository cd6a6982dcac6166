// Automation exports end to end: the real velquin-viewer program, headless,
// with the built plug-in; commands sent through the real socket by the real
// velquin-dde client; the files written read back with libtiff, tiffinfo
// and their magic bytes.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dde_session_support.h"
#include "tests/support/child_process.h"
#include "tests/support/event_loop.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

using export_test::Magic;
using export_test::TextOf;
using export_test::TiffPagesByLibtiff;
using export_test::TiffPagesByTiffinfo;
using export_test::ToolResult;

const std::string kAnswerLine = "answer: 0 (not processed)\n";
const std::string kPageFailed = "Internal error has occured\nThis file is not converted sucessfully\n";
const std::string kBadPdfLine = "Suspected Bad PDF file... Can not continue operation\n";
const std::string kNoDocument = "You need to open a PDF file first before you can run Velquin";
// velquin-dde's exit status when the run wrote an error file, and when an
// output file is missing with no error file to say why.
constexpr int kRunFailedExit = 6;
constexpr int kNotAllWrittenExit = 7;

std::string CannotOpen(const std::string& pdfPath) {
  return "\nError, PDF File " + pdfPath + " can not be opened. File does not exist.\n";
}

std::string Refused(const std::string& why) { return "\nCommand refused: " + why + ". Nothing was converted.\n"; }

std::string TiffNotCreated(const std::string& path) {
  return "\nError, TIFF File " + path + " can not be created. The export is stopped.\n";
}

bool IsTiff(const std::string& path) {
  const std::string magic = Magic(path);
  return magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4);
}
bool IsJpeg(const std::string& path) { return Magic(path, 3) == "\xFF\xD8\xFF"; }
bool IsBmp(const std::string& path) { return Magic(path, 2) == "BM"; }

class DdeExport : public testing::Test {
 protected:
  void SetUp() override { view_ = Pdf("view.pdf", velquin_test::NumberedPages(1)); }
  // Whatever way the runs ended, their temporary files are gone.
  void TearDown() override {
    viewer_.reset();
    EXPECT_EQ(folders_.PrivateFiles(), std::vector<std::string>{});
  }

  // A PDF file in in/ with the pages; its path.
  std::string Pdf(const std::string& name, const std::vector<velquin_test::PdfPage>& pages) {
    const std::string path = folders_.In(name);
    velquin_test::WriteFile(path, velquin_test::MakePdf(pages));
    return path;
  }

  // Starts the viewer showing view.pdf, or with no document view.
  void StartViewer(bool withDocument = true) {
    viewer_.emplace(folders_, withDocument ? std::optional<std::string>(view_) : std::nullopt);
    ASSERT_TRUE(viewer_->Ready()) << viewer_->Errors();
  }

  ToolResult Send(const std::string& command) { return export_test::RunTool(folders_, {"--", command}); }

  // Sends a command that must run cleanly: answered 0, every output
  // listed as written, no error file. The output's lines.
  std::string SendCleanly(const std::string& command) {
    const ToolResult result = Send(command);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, kAnswerLine.size()), kAnswerLine);
    const std::string listed = result.out.substr(std::min(result.out.size(), kAnswerLine.size()));
    for (size_t at = 0; at < listed.size(); at = listed.find('\n', at) + 1)
      EXPECT_EQ(listed.compare(at, 6, "wrote "), 0) << listed;
    EXPECT_EQ(result.err, "");
    return listed;
  }

  export_test::Folders folders_;
  std::string view_;
  std::optional<export_test::Viewer> viewer_;
};

TEST_F(DdeExport, MultiPageTiffHoldsOneDirectoryPerPage) {
  const std::string pdf = Pdf("a.pdf", velquin_test::NumberedPages(3));
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  // The answer is 0 ("not processed") even after a complete export.
  EXPECT_EQ(SendCleanly(pdf + "," + folders_.Out("a") + ",300,TIFF Group 4,0,0,24,1,"),
            "wrote " + folders_.Out("a.tif") + " (3 pages, 2550 x 3300 pixels)\n");
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")), std::vector<std::string>{"a.tif"});
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("a.tif")), 3);
  EXPECT_EQ(TiffPagesByTiffinfo(folders_.Out("a.tif")), 3);
  EXPECT_EQ(viewer_->Stop(), 0) << viewer_->Errors();
}

struct NamesCase {
  const char* what;
  const char* document;  // "three" or "one"
  std::string fields;    // after pdfPath and outputBase
  std::vector<std::string> files;
  bool (*format)(const std::string&);
};

TEST_F(DdeExport, OutputNamesFollowTheCommand) {
  Pdf("three.pdf", velquin_test::NumberedPages(3));
  Pdf("one.pdf", velquin_test::NumberedPages(1));
  const NamesCase cases[] = {
      {"without the last comma multiPage is 0",
       "three",
       "72,TIFF Group 4,0,0,24,1",
       {"x.001.tif", "x.002.tif", "x.003.tif"},
       IsTiff},
      {"bmp in lower case is a TIFF format",
       "three",
       "72,bmp,0,1,24,0,",
       {"x.001.tif", "x.002.tif", "x.003.tif"},
       IsTiff},
      {"JPEG with multiPage 1 gives one file per page",
       "three",
       "72,JPEG,0,1,24,1,",
       {"x.001.jpg", "x.002.jpg", "x.003.jpg"},
       IsJpeg},
      {"BMP with multiPage 1 gives one file per page",
       "three",
       "72,BMP,0,1,8,1,",
       {"x.001.bmp", "x.002.bmp", "x.003.bmp"},
       IsBmp},
      {"multiPage 2 reads as one file per page",
       "three",
       "72,TIFF LZW,0,1,24,2,",
       {"x.001.tif", "x.002.tif", "x.003.tif"},
       IsTiff},
      {"a one-page document still gets .001", "one", "72,BMP,0,1,24,0,", {"x.001.bmp"}, IsBmp},
      {"a one-page multi-page TIFF", "one", "72,TIFF Group 4,0,0,24,1,", {"x.tif"}, IsTiff},
  };
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  int n = 0;
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = folders_.Out("case" + std::to_string(++n));
    std::filesystem::create_directory(folder);
    SendCleanly(folders_.In(std::string(c.document) + ".pdf") + "," + folder + "/x," + c.fields);
    EXPECT_EQ(velquin_test::NamesIn(folder), c.files);
    for (const std::string& file : velquin_test::NamesIn(folder)) EXPECT_TRUE(c.format(folder + "/" + file)) << file;
  }
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("case7/x.tif")), 1);
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("case1/x.002.tif")), 1);
}

TEST_F(DdeExport, ACommandWithoutCommasWritesTheErrorFileOfTheViewersFolder) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  const ToolResult result = Send("no commas here");
  EXPECT_EQ(TextOf(folders_.Work(".err")), CannotOpen(""));
  // velquin-dde runs in the same folder here, so it finds the file too.
  EXPECT_EQ(result.exitCode, kRunFailedExit);
  EXPECT_EQ(result.out, kAnswerLine);
  EXPECT_NE(result.err.find("velquin-dde: the export wrote the error file .err:\n" + CannotOpen("")), std::string::npos)
      << result.err;
  EXPECT_TRUE(velquin_test::NamesIn(folders_.Out("")).empty());
}

TEST_F(DdeExport, AnExtensionInCapitalsWritesTheErrorFileOfTheViewersFolder) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  const std::string pdf = folders_.In("missing.PDF");
  const ToolResult result = Send(pdf + "," + folders_.Out("m") + ",72,BMP,0,1,24,0,");
  EXPECT_EQ(result.exitCode, kRunFailedExit) << result.err;
  EXPECT_EQ(TextOf(folders_.Work(".err")), CannotOpen(pdf));
  EXPECT_EQ(velquin_test::NamesIn(folders_.In("")), (std::vector<std::string>{"view.pdf"}));
  EXPECT_TRUE(velquin_test::NamesIn(folders_.Out("")).empty());
}

TEST_F(DdeExport, APdfFileThatCannotBeOpenedGetsItsErrorFileWrittenAnew) {
  velquin_test::WriteFile(folders_.In("garbage.pdf"), velquin_test::Garbage(4000));
  velquin_test::WriteFile(folders_.In("truncated.pdf"),
                          velquin_test::Truncated(velquin_test::MakePdf(velquin_test::NumberedPages(3))));
  std::filesystem::create_directory(folders_.In("folder.pdf"));
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  for (const char* name : {"missing", "garbage", "truncated", "folder"}) {
    SCOPED_TRACE(name);
    const std::string pdf = folders_.In(std::string(name) + ".pdf");
    const std::string errorFile = folders_.In(std::string(name) + ".err");
    // Mode "w": what an earlier run left is replaced.
    velquin_test::WriteFile(errorFile, "an earlier run's text\nthat is longer than the new one, and more, and more\n");
    const ToolResult result = Send(pdf + "," + folders_.Out(name) + ",300,TIFF Group 4,0,0,24,1,");
    EXPECT_EQ(TextOf(errorFile), CannotOpen(pdf));
    EXPECT_EQ(result.exitCode, kRunFailedExit);
    EXPECT_NE(result.err.find("velquin-dde: the export wrote the error file " + errorFile + ":\n" + CannotOpen(pdf)),
              std::string::npos)
        << result.err;
  }
  EXPECT_TRUE(velquin_test::NamesIn(folders_.Out("")).empty());
}

TEST_F(DdeExport, ADocumentWithoutPagesGivesATiffFileWithoutPages) {
  const std::string pdf = folders_.In("empty.pdf");
  velquin_test::WriteFile(pdf, export_test::EmptyPdf());
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  // No page is no result: velquin-dde says so.
  ToolResult result = Send(pdf + "," + folders_.Out("e") + ",300,TIFF Group 4,0,0,24,1,");
  EXPECT_EQ(result.exitCode, kNotAllWrittenExit);
  EXPECT_NE(result.err.find(folders_.Out("e.tif") + " holds no page."), std::string::npos) << result.err;
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")), std::vector<std::string>{"e.tif"});
  // The header alone: byte order, 42, and no first directory.
  const std::string bytes = TextOf(folders_.Out("e.tif")).value_or("");
  EXPECT_EQ(bytes.size(), 8u);
  EXPECT_TRUE(IsTiff(folders_.Out("e.tif")));
  EXPECT_EQ(bytes.substr(4), std::string(4, '\0'));
  EXPECT_EQ(TiffPagesByTiffinfo(folders_.Out("e.tif")), 0);
  // One file per page: no page, no file.
  result = Send(pdf + "," + folders_.Out("f") + ",300,JPEG,0,1,24,0,");
  EXPECT_EQ(result.exitCode, kNotAllWrittenExit);
  EXPECT_NE(result.err.find(folders_.Out("f.001.jpg") + " was not written."), std::string::npos) << result.err;
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")), std::vector<std::string>{"e.tif"});
}

TEST_F(DdeExport, ADamagedPageEndsTheRunAfterTheEnginesLine) {
  velquin_test::PdfPage damaged = velquin_test::LetterPage("Damaged");
  damaged.damagedContent = true;
  const std::string pdf = Pdf("damaged.pdf", {velquin_test::LetterPage("First"), damaged, velquin_test::LetterPage()});
  ASSERT_NO_FATAL_FAILURE(StartViewer());

  // An earlier run's line is gone: the engine writes its file anew.
  velquin_test::WriteFile(folders_.Out("d.err"), "an earlier line\n");
  ToolResult result = Send(pdf + "," + folders_.Out("d") + ",100,TIFF Group 4,0,0,24,1,");
  EXPECT_EQ(TextOf(folders_.Out("d.err")), kBadPdfLine + kPageFailed);
  EXPECT_EQ(result.exitCode, kRunFailedExit);
  EXPECT_NE(result.err.find(kBadPdfLine + kPageFailed), std::string::npos) << result.err;
  // The multi-page file keeps the page written before.
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("d.tif")), 1);
  EXPECT_EQ(TiffPagesByTiffinfo(folders_.Out("d.tif")), 1);

  result = Send(pdf + "," + folders_.Out("p") + ",100,BMP,0,1,24,0,");
  EXPECT_EQ(result.exitCode, kRunFailedExit);
  EXPECT_EQ(TextOf(folders_.Out("p.err")), kBadPdfLine + kPageFailed);
  EXPECT_TRUE(IsBmp(folders_.Out("p.001.bmp")));
  EXPECT_FALSE(std::filesystem::exists(folders_.Out("p.003.bmp")));
}

// Symbolic links planted at the names of output and error files (in a
// shared folder, by another user) are replaced by the files, their target
// never written; a page that fails leaves no file of its own.
TEST_F(DdeExport, LinksAtTheNamesAreReplacedAndAFailedPageLeavesNoFile) {
  velquin_test::PdfPage damaged = velquin_test::LetterPage("Damaged");
  damaged.damagedContent = true;
  const std::string pdf = Pdf("damaged.pdf", {velquin_test::LetterPage("First"), damaged, velquin_test::LetterPage()});
  const std::string precious = folders_.Work("precious");
  velquin_test::WriteFile(precious, "keep me\n");
  for (const char* name : {"o.001.jpg", "o.err", "t.001.tif", "t.err"})
    std::filesystem::create_symlink(precious, folders_.Out(name));
  ASSERT_NO_FATAL_FAILURE(StartViewer());

  ToolResult result = Send(pdf + "," + folders_.Out("o") + ",72,JPEG,0,1,24,0,");
  EXPECT_EQ(result.exitCode, kRunFailedExit);
  EXPECT_EQ(Magic(folders_.Out("o.001.jpg"), 2), "\xFF\xD8");
  result = Send(pdf + "," + folders_.Out("t") + ",72,TIFF PackBits,0,1,24,0,");
  EXPECT_EQ(result.exitCode, kRunFailedExit);
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("t.001.tif")), 1);
  for (const char* name : {"o.001.jpg", "o.err", "t.001.tif", "t.err"})
    EXPECT_FALSE(std::filesystem::is_symlink(folders_.Out(name))) << name;
  EXPECT_EQ(TextOf(folders_.Out("o.err")), kBadPdfLine + kPageFailed);
  EXPECT_EQ(TextOf(folders_.Out("t.err")), kBadPdfLine + kPageFailed);
  EXPECT_EQ(TextOf(precious), "keep me\n");
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")),
            (std::vector<std::string>{"o.001.jpg", "o.err", "t.001.tif", "t.err"}));
}

// A page tree that counts more pages than it holds: the host raises when
// the missing page is taken. The run ends as on a failed page, and the
// pages before stay.
TEST_F(DdeExport, APageTheHostCannotGiveEndsTheRunAsAFailedPage) {
  std::string bytes = velquin_test::MakePdf(velquin_test::NumberedPages(2));
  const size_t count = bytes.find("/Count 2");
  ASSERT_NE(count, std::string::npos);
  bytes.replace(count, 8, "/Count 3");  // same length: the offsets stay right
  const std::string pdf = folders_.In("short.pdf");
  velquin_test::WriteFile(pdf, bytes);
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  const ToolResult result = Send(pdf + "," + folders_.Out("s") + ",72,TIFF Group 4,0,0,24,1,");
  EXPECT_EQ(result.exitCode, kRunFailedExit) << result.err;
  EXPECT_EQ(TextOf(folders_.Out("s.err")), kPageFailed);
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("s.tif")), 2);
  // The viewer goes on.
  SendCleanly(view_ + "," + folders_.Out("v") + ",72,JPEG,0,1,24,0,");
  EXPECT_TRUE(IsJpeg(folders_.Out("v.001.jpg")));
}

// A viewer killed (kill -9) in the middle of an export: every file it left
// is a whole one (a multi-page TIFF of its finished pages, whole JPEGs),
// nothing half-written or staged is in the output folder, and the next
// viewer leaves nothing of the killed run in the private folder.
TEST_F(DdeExport, AViewerKilledDuringAnExportLeavesOnlyWholeFiles) {
  const std::string pdf = Pdf("long.pdf", velquin_test::NumberedPages(150));
  const struct {
    const char* what;
    std::string command;
    std::function<bool()> started;
  } cases[] = {
      {"multi-page TIFF", pdf + "," + folders_.Out("m") + ",150,TIFF Group 4,0,0,24,1,",
       [&] { return TiffPagesByLibtiff(folders_.Out("m.tif")) >= 2; }},
      {"JPEG", pdf + "," + folders_.Out("j") + ",150,JPEG,0,1,24,0,",
       [&] { return std::filesystem::exists(folders_.Out("j.002.jpg")); }},
  };
  velquin_test::ScopedEnv runtime("XDG_RUNTIME_DIR", folders_.RuntimeDir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartViewer());
    velquin_test::ChildProcess client({VELQUIN_BIN_DIR "/velquin-dde", "--", c.command});
    EXPECT_TRUE(velquin_test::PumpUntil(c.started, export_test::kExportTimeout));
    viewer_->Kill();
  }
  const int pages = TiffPagesByLibtiff(folders_.Out("m.tif"));
  EXPECT_GE(pages, 2);
  EXPECT_EQ(TiffPagesByTiffinfo(folders_.Out("m.tif")), pages);
  for (const std::string& name : velquin_test::NamesIn(folders_.Out(""))) {
    SCOPED_TRACE(name);
    EXPECT_NE(name[0], '.') << "a staging file";
    if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") {
      const std::string bytes = velquin_test::ReadFile(folders_.Out(name));
      ASSERT_GE(bytes.size(), 4u);
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << "a whole JPEG ends with its end marker";
    }
  }
  // The next viewer removes what the killed one left in the private folder;
  // TearDown checks that nothing is left.
  ASSERT_NO_FATAL_FAILURE(StartViewer());
}

TEST_F(DdeExport, WithNoDocumentOpenTheViewerSaysSoAndNothingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(StartViewer(false));
  const std::string pdf = Pdf("a.pdf", velquin_test::NumberedPages(2));
  for (const std::string& command :
       {pdf + "," + folders_.Out("a") + ",72,BMP,0,1,24,0,",
        folders_.In("missing.pdf") + "," + folders_.Out("m") + ",72,BMP,0,1,24,0,", std::string("no commas")}) {
    SCOPED_TRACE(command);
    // The answer alone would look like success; the missing files do not.
    const ToolResult result = Send(command);
    EXPECT_EQ(result.exitCode, kNotAllWrittenExit) << result.err;
    EXPECT_EQ(result.out, kAnswerLine);
    EXPECT_NE(result.err.find("no output file was written"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(velquin_test::NamesIn(folders_.Out("")).empty());
  EXPECT_TRUE(velquin_test::NamesIn(folders_.Work("")).empty());
  EXPECT_EQ(velquin_test::NamesIn(folders_.In("")), (std::vector<std::string>{"a.pdf", "view.pdf"}));
  EXPECT_EQ(viewer_->Stop(), 0);
  const std::string errors = viewer_->Errors();
  size_t lines = 0;
  for (size_t at = errors.find(kNoDocument); at != std::string::npos; at = errors.find(kNoDocument, at + 1)) ++lines;
  EXPECT_EQ(lines, 3u) << errors;
}

TEST_F(DdeExport, ARunThatEndsNormallyLeavesAnEarlierErrorFileAlone) {
  const std::string pdf = Pdf("a.pdf", velquin_test::NumberedPages(2));
  velquin_test::WriteFile(folders_.Out("k.err"), "an earlier run's line\n");
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  SendCleanly(pdf + "," + folders_.Out("k") + ",72,JPEG,0,1,24,0,");
  EXPECT_EQ(TextOf(folders_.Out("k.err")), "an earlier run's line\n");
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")), (std::vector<std::string>{"k.001.jpg", "k.002.jpg", "k.err"}));
}

struct LimitCase {
  const char* what;
  std::string command;
  std::optional<std::string> errorFile;  // none: no file can be named
  std::string why;
};

TEST_F(DdeExport, FieldsBeyondTheirLimitsAreRefusedAndNothingIsConverted) {
  const std::string pdf = Pdf("a.pdf", velquin_test::NumberedPages(3));
  // A real folder whose base "<folder>/x" holds 248 characters: its error
  // file (252) and a multi-page file (252) fit, a page's file (256) not.
  const std::string out = folders_.Out("");
  const std::string deep = out + std::string(246 - out.size(), 'd');
  std::filesystem::create_directory(deep);
  const std::string longPdf = folders_.In(std::string(256 - folders_.In("").size() - 4, 'p') + ".pdf");
  const std::string tooLongBase = out + std::string(252 - out.size(), 'b');
  const std::string rest = ",72,BMP,0,1,24,0,";
  const LimitCase cases[] = {
      {"pdfPath", longPdf + "," + out + "r1" + rest, out + "r1.err",
       "the field pdfPath holds 256 characters, more than 255"},
      {"compression", pdf + "," + out + "r2,72," + std::string(100, 'c') + ",0,1,24,0,", out + "r2.err",
       "the field compression holds 100 characters, more than 99"},
      {"dpi", pdf + "," + out + "r3,000000000072,BMP,0,1,24,0,", out + "r3.err",
       "the field dpi holds 12 characters, more than 11"},
      {"multiPage", pdf + "," + out + "r4,72,BMP,0,1,24,           0,", out + "r4.err",
       "the field multiPage holds 12 characters, more than 11"},
      {"outputBase", pdf + "," + tooLongBase + rest, folders_.In("a.err"),
       "the field outputBase holds 252 characters, more than 251, too long for the names made from it"},
      {"a page's name", pdf + "," + deep + "/x" + rest, deep + "/x.err",
       "the name of the file of page 3, made from outputBase, would hold more than 255 characters"},
      {"no file to name", folders_.In(std::string(300, 'q') + ".pdf") + "," + tooLongBase + rest, std::nullopt, ""},
  };
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolResult result = Send(c.command);
    EXPECT_EQ(result.exitCode, kRunFailedExit) << result.err;
    EXPECT_EQ(result.out, kAnswerLine);
    if (c.errorFile) {
      EXPECT_EQ(TextOf(*c.errorFile), Refused(c.why));
      EXPECT_NE(result.err.find(Refused(c.why)), std::string::npos) << result.err;
    } else {
      EXPECT_NE(result.err.find("velquin-dde: the service refuses the command, and no error file can be named"),
                std::string::npos)
          << result.err;
    }
  }
  // Nothing converted: only the error files are there.
  EXPECT_EQ(velquin_test::NamesIn(out),
            (std::vector<std::string>{std::string(246 - out.size(), 'd'), "r1.err", "r2.err", "r3.err", "r4.err"}));
  EXPECT_EQ(velquin_test::NamesIn(deep), std::vector<std::string>{"x.err"});
  EXPECT_EQ(velquin_test::NamesIn(folders_.In("")), (std::vector<std::string>{"a.err", "a.pdf", "view.pdf"}));
}

// No resolution is below 0: the whole command is refused as a field beyond
// its limit is, and nothing is converted (before, -1 and -72 failed each
// page as too high a resolution, and -5000 exported at a capped size).
TEST_F(DdeExport, ANegativeDpiRefusesTheCommand) {
  const std::string pdf = Pdf("a.pdf", velquin_test::NumberedPages(2));
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  for (const char* dpi : {"-1", "-72", "-5000", "-2147483648", " -9"}) {
    SCOPED_TRACE(dpi);
    const std::string base = folders_.Out("n" + std::to_string(velquin_test::NamesIn(folders_.Out("")).size()));
    for (const char* format : {"JPEG,0,1,24,0,", "TIFF Group 4,0,0,24,1,"}) {
      const ToolResult result = Send(pdf + "," + base + "," + dpi + "," + format);
      EXPECT_EQ(result.exitCode, kRunFailedExit) << result.err;
      EXPECT_EQ(result.out, kAnswerLine);
    }
    const std::string why = "the field dpi holds " + std::to_string(std::atoi(dpi)) + ", and no resolution is below 0";
    EXPECT_EQ(TextOf(base + ".err"), Refused(why) + Refused(why));
  }
  // Only the error files: nothing converted.
  for (const std::string& file : velquin_test::NamesIn(folders_.Out("")))
    EXPECT_EQ(file.substr(file.size() - 4), ".err") << file;
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")).size(), 5u);
  // 0 is the view's own resolution, still taken.
  SendCleanly(pdf + "," + folders_.Out("z") + ",-0,JPEG,0,1,24,0,");
  EXPECT_TRUE(IsJpeg(folders_.Out("z.002.jpg")));
}

TEST_F(DdeExport, ATiffFileThatCannotBeCreatedEndsTheRunWithALine) {
  const std::string pdf = Pdf("a.pdf", velquin_test::NumberedPages(3));
  // A folder where the file would go: libtiff cannot create it.
  std::filesystem::create_directory(folders_.Out("t.tif"));
  std::filesystem::create_directory(folders_.Out("u.002.tif"));
  velquin_test::WriteFile(folders_.Out("t.err"), "an earlier line\n");
  ASSERT_NO_FATAL_FAILURE(StartViewer());

  ToolResult result = Send(pdf + "," + folders_.Out("t") + ",72,TIFF Group 4,0,0,24,1,");
  EXPECT_EQ(TextOf(folders_.Out("t.err")), "an earlier line\n" + TiffNotCreated(folders_.Out("t.tif")));
  EXPECT_EQ(result.exitCode, kRunFailedExit);
  // velquin-dde shows what the run appended, not what was there before.
  EXPECT_NE(result.err.find("velquin-dde: the export wrote the error file " + folders_.Out("t.err") + ":\n" +
                            TiffNotCreated(folders_.Out("t.tif"))),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("an earlier line"), std::string::npos) << result.err;

  result = Send(pdf + "," + folders_.Out("u") + ",72,TIFF Group 4,0,0,24,0,");
  EXPECT_EQ(result.exitCode, kRunFailedExit);
  EXPECT_EQ(TextOf(folders_.Out("u.err")), TiffNotCreated(folders_.Out("u.002.tif")));
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("u.001.tif")), 1);
  EXPECT_FALSE(std::filesystem::exists(folders_.Out("u.003.tif")));
}

}  // namespace
