// The run's TIFF files: a one-page file appears whole or not at all, a
// multi-page file keeps its finished pages (also when the process is
// killed), a file without a finished page is not left, and no file is
// written through a symbolic link at its name.
#include "plugin/engine/tiff_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/memory.h"
#include "plugin/engine/tiff_output.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_dir.h"
#include "tiff_files_support.h"

using namespace tiff_test;

namespace {

uint32_t Checks(int x, int y) { return ((x / 5 + y / 7) & 1) ? 0x000000 : 0xFFFFFF; }
uint32_t Colourful(int x, int y) { return uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x + y) & 255); }

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The number of pages libtiff reads from the file, -1 when it cannot open it.
int PagesOf(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return -1;
  const int pages = TIFFNumberOfDirectories(tiff);
  TIFFClose(tiff);
  return pages;
}

// Checks page `page` of the file against the picture it was written from.
void ExpectPage(const std::string& path, int page, int width, int height, const PagePixel& pixel) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(page)));
  const std::vector<uint32_t> pixels = ReadPixels(tiff);
  TIFFClose(tiff);
  ASSERT_EQ(pixels.size(), size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(pixels[size_t(y) * width + x], pixel(x, y)) << x << "," << y;
}

// A page begun and left: its tags and some rows, never ended, then dropped
// as the engine drops a failed page.
void BeginAndDropPage(TIFF* tiff, int pageIndex, int pageCount) {
  const PageConversionRequest request = Request(tiff, "TIFF Group 4", false, pageIndex, pageCount);
  WriteTiffTags(tiff, Geometry(120, 80, 100), request);
  HGLOBAL dib = MakeBandDib(120, 0, 40, false, Checks);
  uint32_t scanline = 0;
  EXPECT_TRUE(WriteTiffRows(tiff, dib, request, 120, 40, scanline));
  ::GlobalFree(dib);
  AbandonTiffPage(tiff);
}

bool WriteChecksPage(TIFF* tiff, int pageIndex, int pageCount) {
  return WritePage(tiff, Geometry(120, 80, 100), Request(tiff, "TIFF Group 4", false, pageIndex, pageCount), {40, 40},
                   Checks);
}

TEST(TiffFile, APageFileIsTheSameFileLibtiffWritesAndNoStagingFileStays) {
  ScratchDir dir;
  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "black and white");
    const std::string ours = dir.File("ours.tif");
    const std::string theirs = dir.File("theirs.tif");
    std::filesystem::remove(ours);
    for (const std::string& path : {ours, theirs}) {
      TIFF* tiff = path == ours ? CreateTiffPageFile(path.c_str()) : TIFFOpen(path.c_str(), "w");
      ASSERT_NE(tiff, nullptr);
      // A page larger than the gathering buffer, so its strips go out in
      // several blocks.
      ASSERT_TRUE(WritePage(tiff, Geometry(400, 300, 100),
                            Request(tiff, colour ? "TIFF None" : "TIFF PackBits", colour, 0, 1), {100, 150, 50},
                            colour ? PagePixel(Colourful) : PagePixel(Checks)));
      if (path == ours) {
        // At its name, whole, as soon as its page is finished.
        EXPECT_EQ(PagesOf(ours), 1);
      }
      TIFFClose(tiff);
    }
    EXPECT_EQ(Text(ours), Text(theirs));
    ExpectPage(ours, 0, 400, 300, colour ? PagePixel(Colourful) : PagePixel(Checks));
  }
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"ours.tif", "theirs.tif"}));
}

// A link planted at the name of either kind of file is replaced by the
// file; the file it points to is untouched, also through a hard link.
TEST(TiffFile, ALinkAtTheNameIsReplacedAndItsTargetKept) {
  for (bool onePage : {true, false}) {
    SCOPED_TRACE(onePage ? "one page" : "multi-page");
    ScratchDir dir;
    const std::string precious = dir.File("precious");
    PutText(precious, "keep me");
    const std::string path = dir.File("out.tif");
    ASSERT_EQ(::symlink(precious.c_str(), path.c_str()), 0);
    const std::string hard = dir.File("hard.tif");
    ASSERT_EQ(::link(precious.c_str(), hard.c_str()), 0);
    for (const std::string& name : {path, hard}) {
      TIFF* tiff = onePage ? CreateTiffPageFile(name.c_str()) : CreateMultiPageTiffFile(name.c_str(), 1);
      ASSERT_NE(tiff, nullptr);
      ASSERT_TRUE(WriteChecksPage(tiff, 0, 1));
      TIFFClose(tiff);
      EXPECT_FALSE(std::filesystem::is_symlink(name));
      EXPECT_EQ(PagesOf(name), 1);
      ExpectPage(name, 0, 120, 80, Checks);
    }
    EXPECT_EQ(Text(precious), "keep me");
    EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"hard.tif", "out.tif", "precious"}));
  }
}

// A file closed without a finished page (the page failed, or the run ended
// before it) is not left; a one-page file leaves what the name held
// before. A multi-page file keeps the pages finished before a failed one,
// and a set of no pages still gives its file without pages.
TEST(TiffFile, AFileWithoutAFinishedPageIsNotLeft) {
  ScratchDir dir;
  const std::string kept = dir.File("kept.tif");
  PutText(kept, "an earlier file");
  const struct {
    const char* what;
    bool onePage;
    int pageCount;
    bool beginPage;
  } cases[] = {
      {"one page, failed", true, 1, true},
      {"one page, never begun", true, 1, false},
      {"multi-page, first page failed", false, 3, true},
      {"multi-page, nothing begun", false, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("out.tif");
    for (const std::string& name : {path, kept}) {
      TIFF* tiff = c.onePage ? CreateTiffPageFile(name.c_str()) : CreateMultiPageTiffFile(name.c_str(), c.pageCount);
      ASSERT_NE(tiff, nullptr);
      if (c.beginPage) BeginAndDropPage(tiff, 0, c.pageCount);
      if (c.onePage) {
        EXPECT_EQ(Text(kept), "an earlier file") << "nothing at the name before the page is finished";
      } else {
        EXPECT_FALSE(std::filesystem::exists(name)) << "nothing at the name before the first page is finished";
      }
      TIFFClose(tiff);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    if (c.onePage)
      EXPECT_EQ(Text(kept), "an earlier file");
    else
      EXPECT_FALSE(std::filesystem::exists(kept)) << "a multi-page file is made anew at its name";
    PutText(kept, "an earlier file");
  }

  const std::string two = dir.File("two.tif");
  TIFF* tiff = CreateMultiPageTiffFile(two.c_str(), 2);
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(WriteChecksPage(tiff, 0, 2));
  BeginAndDropPage(tiff, 1, 2);
  TIFFClose(tiff);
  EXPECT_EQ(PagesOf(two), 1);
  ExpectPage(two, 0, 120, 80, Checks);

  const std::string none = dir.File("none.tif");
  tiff = CreateMultiPageTiffFile(none.c_str(), 0);
  ASSERT_NE(tiff, nullptr);
  TIFFClose(tiff);
  EXPECT_EQ(std::filesystem::file_size(none), 8u) << "the header of a file without pages";
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"kept.tif", "none.tif", "two.tif"}));
}

// The process killed while a page is being written (kill -9, a second quit
// signal): the pages finished before are on disk and readable, and a
// multi-page file with none finished is not there at all.
TEST(TiffFile, AMultiPageFileKeepsItsFinishedPagesWhenTheProcessIsKilled) {
  for (int finished : {0, 2}) {
    SCOPED_TRACE(std::to_string(finished) + " pages finished");
    ScratchDir dir;
    const std::string path = dir.File("killed.tif");
    PutText(path, "an earlier file");
    const std::string onePage = dir.File("one.tif");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TIFF* one = CreateTiffPageFile(onePage.c_str());
      if (!one || !WriteChecksPage(one, 0, 1)) ::_exit(1);
      TIFF* tiff = CreateMultiPageTiffFile(path.c_str(), 3);
      if (!tiff) ::_exit(1);
      for (int page = 0; page < finished; ++page)
        if (!WriteChecksPage(tiff, page, 3)) ::_exit(1);
      // More than the gathering buffer holds, so some of the page in hand
      // is on disk.
      const PageConversionRequest request = Request(tiff, "TIFF None", true, finished, 3);
      WriteTiffTags(tiff, Geometry(400, 300, 100), request);
      HGLOBAL dib = MakeBandDib(400, 0, 300, true, Colourful);
      uint32_t scanline = 0;
      WriteTiffRows(tiff, dib, request, 400, 300, scanline);
      ::raise(SIGKILL);
      ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
    // The one-page file, never closed, is at its name with its page.
    EXPECT_EQ(PagesOf(onePage), 1);
    ExpectPage(onePage, 0, 120, 80, Checks);
    if (finished == 0) {
      EXPECT_EQ(velquin_test::NamesIn(dir.Path()), std::vector<std::string>{"one.tif"});
      continue;
    }
    EXPECT_EQ(PagesOf(path), finished);
    for (int page = 0; page < finished; ++page) ExpectPage(path, page, 120, 80, Checks);
    EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"killed.tif", "one.tif"}));
    int exitCode = -1;
    const std::string info = RunCommand("tiffinfo '" + path + "' 2>&1", &exitCode);
    EXPECT_EQ(exitCode, 0) << info;
  }
}

// At every moment the file on disk is a whole TIFF file: while a page's
// directory is being written its link is not on disk before the directory
// is, so what another reader (or a kill) sees is the pages finished before.
TEST(TiffFile, ALinkReachesTheDiskOnlyAfterTheDirectoryItPointsAt) {
  ScratchDir dir;
  const std::string path = dir.File("growing.tif");
  TIFF* tiff = CreateMultiPageTiffFile(path.c_str(), 3);
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(WriteChecksPage(tiff, 0, 3));
  for (int page = 1; page < 3; ++page) {
    SCOPED_TRACE(page);
    const PageConversionRequest request = Request(tiff, "TIFF Group 4", false, page, 3);
    WriteTiffTags(tiff, Geometry(120, 80, 100), request);
    HGLOBAL dib = MakeBandDib(120, 0, 80, false, Checks);
    uint32_t scanline = 0;
    EXPECT_TRUE(WriteTiffRows(tiff, dib, request, 120, 80, scanline));
    ::GlobalFree(dib);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
    EXPECT_EQ(PagesOf(path), page) << "the page not yet finished is not linked";
    int exitCode = -1;
    const std::string info = RunCommand("tiffinfo '" + path + "' 2>&1", &exitCode);
    EXPECT_EQ(exitCode, 0) << info;
    ASSERT_TRUE(FinishTiffFilePage(tiff));
    EXPECT_EQ(PagesOf(path), page + 1);
  }
  TIFFClose(tiff);
  for (int page = 0; page < 3; ++page) ExpectPage(path, page, 120, 80, Checks);
}

// A disk that fills up: each file is whole or absent, and what was there
// before stays.
TEST(TiffFile, OnAFullDiskEachFileIsWholeOrAbsent) {
  ScratchDir dir;
  const std::string kept = dir.File("kept.tif");
  PutText(kept, "an earlier file");
  const std::string two = dir.File("two.tif");
  // Room for about one black-and-white page, not for a colour one.
  const rlim_t room = 4000;
  {
    velquin_test::FileSizeLimit full(room);
    TIFF* tiff = CreateTiffPageFile(kept.c_str());
    ASSERT_NE(tiff, nullptr);
    MessageRecorder messages;
    EXPECT_FALSE(
        WritePage(tiff, Geometry(300, 300, 100), Request(tiff, "TIFF None", true, 0, 1), {150, 150}, Colourful));
    TIFFClose(tiff);

    tiff = CreateMultiPageTiffFile(two.c_str(), 2);
    ASSERT_NE(tiff, nullptr);
    EXPECT_TRUE(WriteChecksPage(tiff, 0, 2));
    EXPECT_FALSE(
        WritePage(tiff, Geometry(300, 300, 100), Request(tiff, "TIFF None", true, 1, 2), {150, 150}, Colourful));
    TIFFClose(tiff);
  }
  EXPECT_EQ(Text(kept), "an earlier file");
  EXPECT_EQ(PagesOf(two), 1);
  ExpectPage(two, 0, 120, 80, Checks);
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"kept.tif", "two.tif"}));
}

// A finished page that cannot be put at its name (a folder was made there
// meanwhile) is a page that cannot be written: its message, and nothing
// left.
TEST(TiffFile, APageThatCannotBePutAtItsNameFails) {
  ScratchDir dir;
  const std::string path = dir.File("page.tif");
  TIFF* tiff = CreateTiffPageFile(path.c_str());
  ASSERT_NE(tiff, nullptr);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  MessageRecorder messages;
  EXPECT_FALSE(WriteChecksPage(tiff, 0, 1));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Internal Error occured. Possible not enough space to save the "
                                                       "TIFF file. Aborting operation"});
  TIFFClose(tiff);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), std::vector<std::string>{"page.tif"});
}

// Names that cannot take a file: nothing is made.
TEST(TiffFile, ANameThatCannotBeAFileGivesNoHandle) {
  ScratchDir dir;
  const std::string folder = dir.File("folder.tif");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string pipe = dir.File("pipe.tif");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A pipe is refused, never waited on nor replaced.
  for (const std::string& path : {folder, pipe, dir.File("missing/out.tif")}) {
    EXPECT_EQ(CreateTiffPageFile(path.c_str()), nullptr) << path;
    EXPECT_EQ(CreateMultiPageTiffFile(path.c_str(), 1), nullptr) << path;
  }
  EXPECT_EQ(velquin_test::NamesIn(dir.Path()), (std::vector<std::string>{"folder.tif", "pipe.tif"}));
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
