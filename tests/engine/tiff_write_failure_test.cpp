// Pages that cannot be written, above all because the disk is full: the
// scanline message is shown even when silent, the page fails, and the pages
// written before stay readable, with nothing after them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/win32/memory.h"
#include "plugin/engine/tiff_output.h"
#include "tiff_files_support.h"

using namespace tiff_test;

namespace {

constexpr char kScanlineMessage[] =
    "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";

uint32_t Stripes(int x, int y) { return ((x / 4 + y / 3) & 1) ? 0x000000 : 0xFFFFFF; }
uint32_t Colourful(int x, int y) { return uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x + y) & 255); }

// What independent readers make of a file whose later page failed: the
// earlier page, whole, with its number and pixels, and nothing after it (no
// link to a directory that was never written).
void ExpectFirstPageKept(const std::string& path, int width, int height) {
  int exitCode = -1;
  const std::string info = RunCommand("tiffinfo '" + path + "' 2>&1", &exitCode);
  EXPECT_EQ(exitCode, 0) << info;
  EXPECT_NE(info.find("Page Number: 0-2"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: " + std::to_string(width)), std::string::npos) << info;
  EXPECT_EQ(info.find("directory 1"), std::string::npos) << info;
  const std::string dump = RunCommand("tiffdump '" + path + "' 2>&1");
  EXPECT_NE(dump.find(" next 0 (0)"), std::string::npos) << dump;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tiff), 1);
  uint16_t page = 9, pages = 9;
  EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page, &pages), 1);
  EXPECT_EQ(page, 0);
  const std::vector<uint32_t> pixels = ReadPixels(tiff);
  ASSERT_EQ(pixels.size(), size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(pixels[size_t(y) * width + x], Stripes(x, y)) << x << "," << y;
  TIFFClose(tiff);
}

// Writes page 2 of 2 after the disk has filled: the band fails.
void ExpectSecondPageFails(TIFF* tiff, const std::function<bool()>& fillDisk) {
  const PageGeometry g = Geometry(300, 300, 100);
  const PageConversionRequest request = Request(tiff, "TIFF None", true, 1, 2, /*silent=*/true);
  WriteTiffTags(tiff, g, request);
  ASSERT_TRUE(fillDisk());
  MessageRecorder messages;
  uint32_t scanline = 0;
  bool written = true;
  for (int top = 0; top < 300 && written; top += 150) {
    HGLOBAL dib = MakeBandDib(300, top, 150, true, Colourful);
    written = WriteTiffRows(tiff, dib, request, 300, 150, scanline);
    ::GlobalFree(dib);
  }
  EXPECT_FALSE(written);
  EXPECT_LT(scanline, 300u);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kScanlineMessage});
}

}  // namespace

TEST(TiffWriteFailure, FullDeviceFailsThePageAndKeepsTheOneBefore) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable here";
  ScratchDir dir;
  const std::string path = dir.File("two.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(WritePage(tiff, Geometry(120, 80, 100), Request(tiff, "TIFF Group 4", false, 0, 2), {40, 40}, Stripes));
  ExpectSecondPageFails(tiff, [&] { return RedirectToFullDevice(tiff); });
  TIFFClose(tiff);  // as the caller does; its writes go nowhere
  ExpectFirstPageKept(path, 120, 80);
}

TEST(TiffWriteFailure, FullDiskFailsThePageAndKeepsTheOneBefore) {
  ScratchDir dir;
  const std::string disk = dir.File("disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  // Room for the first page and a little of the second (270,000 bytes).
  TinyDisk tiny(disk, "64k");
  if (!tiny.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string path = disk + "/two.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(WritePage(tiff, Geometry(120, 80, 100), Request(tiff, "TIFF Group 4", false, 0, 2), {40, 40}, Stripes));
  ExpectSecondPageFails(tiff, [] { return true; });
  TIFFClose(tiff);
  ExpectFirstPageKept(path, 120, 80);
}

// A page whose data all waits in libtiff's buffer until the directory is
// ended: ending it on a full disk is reported, not taken for success.
TEST(TiffWriteFailure, EndingAPageOnAFullDeviceIsReported) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable here";
  ScratchDir dir;
  const std::string path = dir.File("one.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  const PageConversionRequest request = Request(tiff, "TIFF None", false, 0, 1, /*silent=*/true);
  WriteTiffTags(tiff, Geometry(64, 40, 72), request);
  HGLOBAL dib = MakeBandDib(64, 0, 40, false, Stripes);
  uint32_t scanline = 0;
  EXPECT_TRUE(WriteTiffRows(tiff, dib, request, 64, 40, scanline));
  ::GlobalFree(dib);
  ASSERT_TRUE(RedirectToFullDevice(tiff));
  MessageRecorder messages;
  EXPECT_FALSE(EndTiffPage(tiff));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kScanlineMessage});
  TIFFClose(tiff);
}

// A page that fails midway, with rows of it still in libtiff's buffer and
// its codec at work, is dropped whole for every coding: closing the file
// leaves the page before as the file's only page.
TEST(TiffWriteFailure, FailedPageLeavesOnlyThePagesBefore) {
  ScratchDir dir;
  for (const char* format :
       {"TIFF None", "TIFF PackBits", "TIFF Huffman's", "TIFF Group 3", "TIFF Group 4", "TIFF LZW"})
    for (bool colour : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << (colour ? ", colour" : ", black and white"));
      const std::string path = dir.File("two.tif");
      TIFF* tiff = TIFFOpen(path.c_str(), "w");
      ASSERT_NE(tiff, nullptr);
      ASSERT_TRUE(
          WritePage(tiff, Geometry(120, 80, 100), Request(tiff, "TIFF Group 4", false, 0, 2), {40, 40}, Stripes));
      const PageConversionRequest request = Request(tiff, format, colour, 1, 2, /*silent=*/true);
      WriteTiffTags(tiff, Geometry(400, 300, 72), request);
      MessageRecorder messages;
      uint32_t scanline = 0;
      HGLOBAL dib = MakeBandDib(400, 0, 150, colour, Colourful);
      EXPECT_TRUE(WriteTiffRows(tiff, dib, request, 400, 150, scanline));
      ::GlobalFree(dib);
      dib = MakeBandDib(400, 150, 150, !colour, Colourful);  // the wrong depth: refused
      EXPECT_FALSE(WriteTiffRows(tiff, dib, request, 400, 150, scanline));
      ::GlobalFree(dib);
      EXPECT_EQ(messages.Texts(), std::vector<std::string>{kScanlineMessage});
      TIFFClose(tiff);
      ExpectFirstPageKept(path, 120, 80);
    }
}
