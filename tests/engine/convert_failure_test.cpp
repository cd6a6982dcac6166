// Pages that fail, and what they leave: a damaged page that makes the host
// raise, no active document, a page of no pixels, output files that cannot
// be written, a full disk under a TIFF file, and a private directory that
// is refused. Every way out releases the page's objects and temporary
// files, and says what happened in the message, alert or error file the
// request asks for.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>

#include "conversion_support.h"
#include "plugin/engine/convert_page.h"
#include "plugin/host/host_frame.h"
#include "tests/support/child_process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_dir.h"
#include "tiff_files_support.h"

namespace {

using velquin_test::Picture;

constexpr char kBadPdfLine[] = "Suspected Bad PDF file... Can not continue operation\n";
constexpr char kBadPdfAlert[] = "Suspected a bad PDF document.Click OK to continue";
constexpr char kTooHigh[] = "The resolution you chose is too high for JPEG or BMP. This page can not be converted...";
constexpr char kScanlineMessage[] =
    "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";
constexpr char kSaveFailure[] = "Error saving bitmap!Aborting...";
constexpr char kSwapFileMissing[] = "Error converting JPG file.. swap file is missing";
constexpr int kDpi = 72;

velquin_test::PdfPage GoodPage() {
  velquin_test::PdfPage page = velquin_test::LetterPage("A good page");
  page.rects = {{72, 72, 200, 100, velquin_test::kRed}};
  return page;
}

velquin_test::PdfPage DamagedPage() {
  velquin_test::PdfPage page = GoodPage();
  page.damagedContent = true;
  return page;
}

std::string FileText(const std::string& path) {
  try {
    return velquin_test::ReadFile(path);
  } catch (const std::exception&) {
    return "(no file)";
  }
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class ConvertFailure : public engine_test::ConversionTest {};

// A damaged page makes the host raise while it is drawn, in every format:
// the error file says so (also when silent), the alert follows unless
// silent, the result is 0, nothing of the page stays, and the next page of
// the document converts.
struct DamageCase {
  const char* what;
  const char* format;
  const char* extension;
  int colour;
  bool silent;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedPages : public engine_test::ConversionTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPages, FailWithTheErrorFileAndTheNextPageConverts) {
  const DamageCase& c = GetParam();
  AVDoc view = OpenPages({DamagedPage(), GoodPage()});
  const size_t objects = GdiObjects();
  const std::string output = File(std::string("damaged") + c.extension);
  const std::string errorFile = File("damaged.err");
  PageConversionRequest r = Request(nullptr, output, c.format, kDpi);
  r.colorOutput = c.colour;
  r.silent = c.silent;
  EXPECT_EQ(ConvertToFile(view, 0, r), 0);
  EXPECT_EQ(FileText(errorFile), kBadPdfLine);
  EXPECT_EQ(alerts_, c.silent ? std::vector<std::string>{} : std::vector<std::string>{kBadPdfAlert});
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(GdiObjects(), objects);
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
  EXPECT_EQ(host_.AcquiredPageCount(), 0);

  const std::string next = File(std::string("next") + c.extension);
  r.outputPath = next.c_str();
  EXPECT_EQ(ConvertToFile(view, 1, r), 1);
  EXPECT_EQ(GdiObjects(), objects);
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
  EXPECT_FALSE(Exists(File("next.err")));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, DamagedPages,
                         testing::Values(DamageCase{"TiffColour", "TIFF None", ".tif", 1, false},
                                         DamageCase{"TiffDitheredSilent", "TIFF Group 4", ".tif", 0, true},
                                         DamageCase{"Bmp", "BMP", ".bmp", 1, false},
                                         DamageCase{"BmpSilent", "BMP", ".bmp", 1, true},
                                         DamageCase{"JpegDithered", "JPEG", ".jpg", 0, false},
                                         DamageCase{"JpegSilent", "JPEG", ".jpg", 1, true}),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.what); });

// A damaged page after a good one in a multi-page TIFF file: the page is
// dropped, the one before stays the file's only page.
TEST_F(ConvertFailure, ADamagedPageOfAMultiPageFileKeepsThePagesBefore) {
  AVDoc view = OpenPages({GoodPage(), DamagedPage()});
  const std::string output = File("two.tif");
  TIFF* tiff = TIFFOpen(output.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (int i = 0; i < 2; ++i) {
    PageConversionRequest r = Request(nullptr, output, "TIFF LZW", kDpi, tiff);
    r.colorOutput = 0;
    r.pageIndex = i;
    r.pageCount = 2;
    r.silent = true;
    EXPECT_EQ(ConvertToFile(view, i, r), i == 0 ? 1 : 0);
  }
  TIFFClose(tiff);
  std::string info;
  EXPECT_EQ(velquin_test::RunProgram({"tiffinfo", output}, &info), 0) << info;
  EXPECT_NE(info.find("Page Number: 0-2"), std::string::npos) << info;
  EXPECT_EQ(info.find("Page Number: 1-2"), std::string::npos) << info;
  EXPECT_EQ(FileText(File("two.err")), kBadPdfLine);
}

// With no document window in the host nothing is drawn: "Invalid PDF file,
// Aborting operation", not shown when silent, and no TIFF page begun.
TEST_F(ConvertFailure, NoActiveDocumentFailsBeforeAnythingIsDone) {
  const std::string pdf = File("doc.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf({GoodPage()}));
  ASFileSys fileSys = ASGetDefaultFileSys();
  ASPathName path = ASPathFromPlatformPath(pdf.c_str());
  PDDoc volatile doc = nullptr;
  DURING
  doc = PDDocOpen(path, fileSys, nullptr, false);
  HANDLER
  doc = nullptr;
  END_HANDLER
  ASFileSysReleasePath(fileSys, path);
  ASSERT_NE(doc, nullptr);
  PDPage volatile page = nullptr;
  DURING
  page = PDDocAcquirePage(doc, 0);
  HANDLER
  page = nullptr;
  END_HANDLER
  ASSERT_NE(page, nullptr);
  for (bool silent : {false, true}) {
    messages_.clear();
    const std::string output = File("page.tif");
    TIFF* tiff = TIFFOpen(output.c_str(), "w");
    PageConversionRequest r = Request(page, output, "TIFF None", kDpi, tiff);
    r.silent = silent;
    EXPECT_EQ(ConvertPage(r), 0);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 0);
    TIFFClose(tiff);
    EXPECT_EQ(messages_,
              silent ? std::vector<std::string>{} : std::vector<std::string>{"Invalid PDF file, Aborting operation"});
    const std::string bmp = File("page.bmp");
    r = Request(page, bmp, "BMP", kDpi);
    r.silent = silent;
    EXPECT_EQ(ConvertPage(r), 0);
    EXPECT_FALSE(Exists(bmp));
  }
  EXPECT_TRUE(alerts_.empty());
  PDPageRelease(page);
  PDDocClose(doc);
}

// A page of no pixels (one point wide at 20 dpi: 0.28 pixels) has no
// bitmap: BMP and JPEG say the resolution is too high (the error file when
// silent, between two line ends), or, dithered, that the bitmap could not
// be saved for the toolkit; TIFF that no bitmap could be made (nothing
// when silent).
TEST_F(ConvertFailure, APageOfNoPixelsHasNoBitmap) {
  velquin_test::PdfPage sliver = GoodPage();
  sliver.width = 1;  // the smallest page the library keeps
  sliver.rects.clear();
  sliver.texts.clear();
  AVDoc view = OpenPages({sliver});
  const size_t objects = GdiObjects();
  for (const char* format : {"BMP", "JPEG"})
    for (bool silent : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << (silent ? " silent" : ""));
      messages_.clear();
      const std::string output = File("sliver.out");
      std::remove(File("sliver.err").c_str());
      PageConversionRequest r = Request(nullptr, output, format, 20);
      r.silent = silent;
      EXPECT_EQ(ConvertToFile(view, 0, r), 0);
      EXPECT_FALSE(Exists(output));
      if (silent) {
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(FileText(File("sliver.err")), "\n" + std::string(kTooHigh) + "\n");
      } else {
        EXPECT_EQ(messages_, std::vector<std::string>{kTooHigh});
        EXPECT_FALSE(Exists(File("sliver.err")));
      }
    }
  // Dithered, the 8-bit picture the toolkit is to take is missing.
  for (const char* format : {"BMP", "JPEG"})
    for (bool silent : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << " dithered" << (silent ? " silent" : ""));
      messages_.clear();
      const std::string output = File("sliver.out");
      PageConversionRequest r = Request(nullptr, output, format, 20);
      r.colorOutput = 0;
      r.silent = silent;
      EXPECT_EQ(ConvertToFile(view, 0, r), 0);
      EXPECT_FALSE(Exists(output));
      EXPECT_EQ(messages_, silent ? std::vector<std::string>{} : std::vector<std::string>{kSaveFailure});
    }
  for (bool silent : {false, true}) {
    messages_.clear();
    const std::string output = File("sliver.tif");
    PageConversionRequest r = Request(nullptr, output, "TIFF Group 4", 20);
    r.silent = silent;
    EXPECT_EQ(ConvertToFile(view, 0, r), 0);
    EXPECT_EQ(messages_,
              silent ? std::vector<std::string>{} : std::vector<std::string>{"Error in creating new bitmap.."});
  }
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(GdiObjects(), objects);
}

// A disk that fills up under the page: every format fails with its own
// message, and each output is whole or absent; the file that was at the
// name stays as it was, and nothing is left in the output or private
// folder.
TEST_F(ConvertFailure, OnAFullDiskEachOutputIsWholeOrAbsent) {
  AVDoc view = OpenPages({GoodPage()});
  const std::string earlier = "an earlier file";
  const struct {
    const char* format;
    const char* name;
    std::string message;
  } cases[] = {
      {"BMP", "page.bmp", "Error writing the bitmap file " + File("page.bmp") + ". Aborting operation"},
      {"JPEG", "page.jpg", kSwapFileMissing},
      {"TIFF None", "page.tif", kScanlineMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    velquin_test::WriteFile(File(c.name), earlier);
    messages_.clear();
    {
      // A letter page at 72 dpi is 1.4 MB of pixels; the disk takes 4 KB.
      velquin_test::FileSizeLimit full(4096);
      ConvertToFile(view, 0, Request(nullptr, File(c.name), c.format, kDpi));
    }
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
    EXPECT_EQ(FileText(File(c.name)), earlier);
    EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
  }
  EXPECT_EQ(velquin_test::NamesIn(dir_.Path()),
            (std::vector<std::string>{"doc.pdf", "page.bmp", "page.jpg", "page.tif", "runtime"}));
}

// An allocation that fails while a page converts (here: the message box of
// a page too high for BMP, after the page's device context and bitmap were
// made) fails the page: 0, nothing thrown, all the page made released.
TEST_F(ConvertFailure, AFailedAllocationFailsThePageAndReleasesWhatItMade) {
  velquin_test::PdfPage sliver = GoodPage();
  sliver.width = 1;
  AVDoc view = OpenPages({sliver});
  const size_t objects = GdiObjects();
  win32::SetMessageBoxHook([](const win32::MessageBoxRecord&) -> int { throw std::bad_alloc(); });
  int result = -1;
  EXPECT_NO_THROW(result = ConvertToFile(view, 0, Request(nullptr, File("s.bmp"), "BMP", 20)));
  win32::SetMessageBoxHook({});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GdiObjects(), objects);
  EXPECT_EQ(host_.ExceptionFrameCount(), 0);
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
}

// A BMP file that cannot be written is no converted page: the message (the
// error file when silent) and 0. A JPEG file likewise, after the writer's
// own message.
TEST_F(ConvertFailure, AnOutputFileThatCannotBeWrittenFailsThePage) {
  AVDoc view = OpenPages({GoodPage()});
  // A folder where the file should be.
  const std::string folder = File("taken.bmp");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  PageConversionRequest r = Request(nullptr, folder, "BMP", kDpi);
  EXPECT_EQ(ConvertToFile(view, 0, r), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{"Error writing the bitmap file " + folder + ". Aborting operation"});
  messages_.clear();
  r.silent = true;
  EXPECT_EQ(ConvertToFile(view, 0, r), 0);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(FileText(File("taken.err")), "\nError writing the bitmap file " + folder + ". Aborting operation\n");

  const std::string jpeg = File("no-such-folder/page.jpg");
  r = Request(nullptr, jpeg, "JPEG", kDpi);
  EXPECT_EQ(ConvertToFile(view, 0, r), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{"JpegFile :\nCan't open " + jpeg + "\n"});
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
  EXPECT_TRUE(alerts_.empty());
}

// A TIFF page written while the disk is full: the scanline message, even
// when silent, and 0; the multi-page file keeps the page written before.
TEST_F(ConvertFailure, AFullDeviceFailsTheTiffPageAndKeepsThePageBefore) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable here";
  AVDoc view = OpenPages({GoodPage(), GoodPage()});
  const std::string output = File("two.tif");
  TIFF* tiff = TIFFOpen(output.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  PageConversionRequest r = Request(nullptr, output, "TIFF Group 4", kDpi, tiff);
  r.colorOutput = 0;
  r.pageCount = 2;
  r.silent = true;
  EXPECT_EQ(ConvertToFile(view, 0, r), 1);
  ASSERT_TRUE(tiff_test::RedirectToFullDevice(tiff));
  r.colorOutput = 1;
  r.format = ParseOutputFormat("TIFF None");
  r.pageIndex = 1;
  EXPECT_EQ(ConvertToFile(view, 1, r), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{kScanlineMessage});
  TIFFClose(tiff);
  std::string info;
  EXPECT_EQ(velquin_test::RunProgram({"tiffinfo", output}, &info), 0) << info;
  EXPECT_NE(info.find("Page Number: 0-2"), std::string::npos) << info;
  EXPECT_EQ(info.find("Page Number: 1-2"), std::string::npos) << info;
  const Picture first = engine_test::ReadTiffPage(output);
  EXPECT_EQ(first.width, 612);
  EXPECT_EQ(first.height, 792);
  EXPECT_TRUE(alerts_.empty());
}

// The same on a real file system that fills up: a small tmpfs of the test's
// own (root only).
TEST_F(ConvertFailure, AFullDiskFailsTheTiffPageAndKeepsThePageBefore) {
  const std::string disk = File("disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  tiff_test::TinyDisk tiny(disk, "64k");
  if (!tiny.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  AVDoc view = OpenPages({GoodPage(), GoodPage()});
  const std::string output = disk + "/two.tif";
  TIFF* tiff = TIFFOpen(output.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  PageConversionRequest r = Request(nullptr, output, "TIFF Group 4", kDpi, tiff);
  r.colorOutput = 0;
  r.black = 1;
  r.pageCount = 2;
  r.silent = true;
  EXPECT_EQ(ConvertToFile(view, 0, r), 1);
  // 612 × 792 × 3 bytes: far more than the disk has left.
  r.colorOutput = 1;
  r.format = ParseOutputFormat("TIFF None");
  r.pageIndex = 1;
  EXPECT_EQ(ConvertToFile(view, 1, r), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{kScanlineMessage});
  TIFFClose(tiff);
  std::string info;
  EXPECT_EQ(velquin_test::RunProgram({"tiffinfo", output}, &info), 0) << info;
  EXPECT_NE(info.find("Page Number: 0-2"), std::string::npos) << info;
  EXPECT_EQ(info.find("Page Number: 1-2"), std::string::npos) << info;
  EXPECT_EQ(engine_test::ReadTiffPage(output).height, 792);
}

// The temporary bitmap files live in the user's private directory: none is
// left after a page, and a private directory that is a link, or that
// another user owns, is refused: the JPEG page misses its swap file. The
// dithered pages need no file (the dither is done in memory), so they
// convert all the same.
class PrivateDirectoryCases : public engine_test::ConversionTest {
 protected:
  void ExpectRefused() {
    AVDoc view = OpenPages({GoodPage()});
    const std::string tif = File("page.tif");
    PageConversionRequest r = Request(nullptr, tif, "TIFF Group 4", kDpi);
    r.colorOutput = 0;
    EXPECT_EQ(ConvertToFile(view, 0, r), 1);
    const std::string bmp = File("page.bmp");
    r = Request(nullptr, bmp, "BMP", kDpi);
    r.colorOutput = 0;
    EXPECT_EQ(ConvertToFile(view, 0, r), 1);
    EXPECT_TRUE(Exists(bmp));
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const std::string jpg = File("page.jpg");
    r = Request(nullptr, jpg, "JPEG", kDpi);
    EXPECT_EQ(ConvertToFile(view, 0, r), 0);
    EXPECT_EQ(messages_, std::vector<std::string>{kSwapFileMissing});
    EXPECT_FALSE(Exists(jpg));
    messages_.clear();
    r.silent = true;
    EXPECT_EQ(ConvertToFile(view, 0, r), 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(FileText(File("page.err")), "\n" + std::string(kSwapFileMissing) + "\n");
  }
};

TEST_F(PrivateDirectoryCases, NoTemporaryFileIsLeftAfterAnyPage) {
  AVDoc view = OpenPages({GoodPage(), DamagedPage()});
  const struct {
    const char* format;
    int colour;
    int black;
    int bits;
  } cases[] = {{"TIFF Group 4", 0, 0, 24}, {"TIFF Group 4", 0, 1, 24}, {"TIFF None", 1, 0, 8}, {"BMP", 0, 0, 24},
               {"BMP", 1, 0, 4},           {"JPEG", 1, 0, 24},         {"JPEG", 0, 0, 24},     {"JPEG", 0, 1, 8}};
  for (const auto& c : cases)
    for (int page : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.format << " colour " << c.colour << " black " << c.black << " page "
                                      << page);
      const std::string output = File("page.out");
      PageConversionRequest r = Request(nullptr, output, c.format, kDpi);
      r.colorOutput = c.colour;
      r.black = c.black;
      r.colorBits = c.bits;
      r.silent = true;
      EXPECT_EQ(ConvertToFile(view, page, r), page == 0 ? 1 : 0);
      EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
    }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PrivateDirectoryCases, ALinkIsRefused) {
  const std::string elsewhere = File("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), PrivateDirectory().c_str()), 0);
  ExpectRefused();
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(PrivateDirectoryCases, AnotherUsersDirectoryIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(::mkdir(PrivateDirectory().c_str(), 0700), 0);
  ASSERT_EQ(::chown(PrivateDirectory().c_str(), 4242, 4242), 0);
  ExpectRefused();
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
}

// A private directory on a full disk: the temporary file can be made but
// not written; the page fails with the step's message and leaves no file.
TEST_F(PrivateDirectoryCases, AFullPrivateDirectoryLeavesNoFile) {
  ASSERT_EQ(::mkdir(PrivateDirectory().c_str(), 0700), 0);
  tiff_test::TinyDisk tiny(PrivateDirectory(), "8k");
  if (!tiny.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  ASSERT_EQ(::chmod(PrivateDirectory().c_str(), 0700), 0);
  ExpectRefused();
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});
}

}  // namespace
