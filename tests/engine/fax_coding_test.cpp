// The engine's own CCITT coder against libtiff's: every black-and-white
// page written through WriteTiffRows in Huffman's, Group 3 and Group 4
// coding must be the very file libtiff's coder makes of the same pixels
// (same strips, tags and directories, byte for byte), and libtiff must
// read the pixels back.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_support.h"
#include "platform/win32/memory.h"
#include "plugin/engine/convert_page.h"
#include "plugin/engine/fax_coder.h"
#include "plugin/engine/tiff_file.h"
#include "plugin/engine/tiff_output.h"
#include "tiff_files_support.h"

using namespace tiff_test;

namespace {

constexpr const char* kCodings[] = {"TIFF Huffman's", "TIFF Group 3", "TIFF Group 4"};

// A black-and-white page, top row first, true for black.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<bool> black;
  bool At(int x, int y) const { return black[static_cast<size_t>(y) * width + x]; }
};

Bitmap Make(int width, int height, const std::function<bool(int x, int y)>& black) {
  Bitmap b{width, height, std::vector<bool>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.black[static_cast<size_t>(y) * width + x] = black(x, y);
  return b;
}

// A small, fixed pseudo-random sequence.
struct Lcg {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
};

// Lines of glyph-sized blobs on white, as a text page has.
Bitmap TextLike(int width, int height) {
  Bitmap b = Make(width, height, [](int, int) { return false; });
  Lcg random{7};
  for (int line = 20; line + 30 < height; line += 40)
    for (int x = 30; x + 40 < width; x += 6 + static_cast<int>(random.Next() >> 28)) {
      const int w = 2 + static_cast<int>(random.Next() >> 29);
      const int h = 8 + static_cast<int>(random.Next() >> 28);
      const int top = line + 24 - h;
      for (int y = top; y < line + 24; ++y)
        for (int i = 0; i < w; ++i) b.black[static_cast<size_t>(y) * width + x + i] = true;
      x += w;
    }
  return b;
}

// Rows whose runs take every terminating code and every make-up code of
// both colours, runs longer than 2560 among them: row y of the first half
// has a black run of 33 y pixels, of the second half a white one.
Bitmap EveryRunLength() {
  constexpr int kWidth = 6100;
  constexpr int kRows = 182;
  return Make(kWidth, 2 * kRows, [](int x, int y) {
    const int k = y % kRows;
    const int run = 33 * k;
    const int start = (k * 61) % (kWidth - run + 1);
    const bool inRun = x >= start && x < start + run;
    return y < kRows ? inRun : !inRun;
  });
}

PagePixel PixelsOf(const Bitmap& b) {
  return [&b](int x, int y) -> uint32_t { return b.At(x, y) ? 0x000000 : 0xFFFFFF; };
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Row y as TIFF stores it: leftmost pixel in the high bit, 1 black.
std::vector<uint8_t> PackedRow(const Bitmap& b, int y) {
  std::vector<uint8_t> row((static_cast<size_t>(b.width) + 7) / 8);
  for (int x = 0; x < b.width; ++x)
    if (b.At(x, y)) row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return row;
}

// libtiff's own coder: the engine's tags, then the first `rows` rows as
// scanlines.
void WriteRowsWithLibtiff(TIFF* tiff, const Bitmap& b, const char* coding, int rows, int pageIndex = 0) {
  WriteTiffTags(tiff, Geometry(b.width, b.height, 200), Request(tiff, coding, false, pageIndex, 3));
  for (int y = 0; y < rows; ++y) {
    std::vector<uint8_t> row = PackedRow(b, y);
    ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0), 1) << "row " << y;
  }
}

// Band heights that cut the page across its strips unevenly.
std::vector<int> Bands(int height) {
  std::vector<int> bands;
  for (int top = 0, band = 1; top < height; top += band, band = band * 3 + 1)
    bands.push_back(std::min(band, height - top));
  return bands;
}

void ExpectPixels(const std::string& path, const Bitmap& b, int page = 0) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(page)));
  const std::vector<uint32_t> pixels = ReadPixels(tiff);
  TIFFClose(tiff);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(b.width) * b.height);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      ASSERT_EQ(pixels[static_cast<size_t>(y) * b.width + x], b.At(x, y) ? 0x000000u : 0xFFFFFFu) << x << "," << y;
}

// The page written by the engine and by libtiff, in every coding: the
// same file, and the engine's file reads back as the page.
void ExpectSameFileAsLibtiff(const Bitmap& b, const ScratchDir& dir) {
  for (const char* coding : kCodings) {
    SCOPED_TRACE(coding);
    const std::string ours = dir.File("ours.tif");
    const std::string theirs = dir.File("libtiff.tif");
    TIFF* tiff = TIFFOpen(ours.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    MessageRecorder messages;
    EXPECT_TRUE(WritePage(tiff, Geometry(b.width, b.height, 200), Request(tiff, coding, false, 0, 3), Bands(b.height),
                          PixelsOf(b)));
    TIFFClose(tiff);
    EXPECT_TRUE(messages.Texts().empty());
    tiff = TIFFOpen(theirs.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    WriteRowsWithLibtiff(tiff, b, coding, b.height);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
    TIFFClose(tiff);
    const std::string expected = Bytes(theirs);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(Bytes(ours) == expected) << "the files differ";
    ExpectPixels(ours, b);
  }
}

}  // namespace

TEST(FaxCoding, WritesTheFileLibtiffWritesForEveryPage) {
  struct Case {
    const char* name;
    Bitmap page;
  };
  const Case cases[] = {
      {"text page, two strips and a short one", TextLike(1700, 301)},
      {"blank page", Make(1728, 100, [](int, int) { return false; })},
      {"solid black", Make(1000, 50, [](int, int) { return true; })},
      {"alternating pixels", Make(333, 40, [](int x, int y) { return (x + y) % 2 == 0; })},
      {"one-pixel columns", Make(130, 30, [](int x, int) { return x % 2 == 1; })},
      {"one-pixel rows", Make(77, 31, [](int, int y) { return y % 2 == 0; })},
      {"width 203, not a multiple of 8", Make(203, 157, [](int x, int y) { return (x * 7 + y * 3) % 11 < 4; })},
      {"width 63", Make(63, 20, [](int x, int y) { return x > y; })},
      {"width 64", Make(64, 20, [](int x, int y) { return x >= 63 - y; })},
      {"width 65", Make(65, 20, [](int x, int y) { return x == 64 || x == y; })},
      {"width 129, black at both edges", Make(129, 9, [](int x, int) { return x == 0 || x == 128; })},
      {"one pixel wide", Make(1, 50, [](int, int y) { return y % 3 == 0; })},
      {"one row", Make(2000, 1, [](int x, int) { return x / 100 % 2 == 1; })},
      {"one black pixel", Make(1, 1, [](int, int) { return true; })},
      {"noise", Make(500, 120, [random = Lcg{3}](int, int) mutable { return random.Next() >> 31; })},
      {"edges a few pixels apart", Make(300, 60, [](int x, int y) { return (x + (y % 7) * (y % 5)) / 4 % 2 == 0; })},
      {"every run length", EveryRunLength()},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameFileAsLibtiff(c.page, dir);
  }
}

namespace {

// Rows drawn from a seed to meet every way the coder takes: a row like the
// one above (also at a strip's start, where the row above counts as
// white), white and black rows, alternating pixels, noise, runs short and
// long, the row above with its edges moved a few pixels (vertical and pass
// modes) or past three (horizontal mode), a few pixels flipped.
std::vector<std::vector<bool>> RandomRows(int width, int height, Lcg& random) {
  std::vector<std::vector<bool>> rows;
  std::vector<bool> above(static_cast<size_t>(width), false);
  auto below = [&random](uint32_t n) { return static_cast<int>((random.Next() >> 8) % n); };
  for (int y = 0; y < height; ++y) {
    std::vector<bool> row = above;
    switch (below(9)) {
      case 0:
      case 1:
        break;  // the row above again
      case 2:
        row.assign(row.size(), below(2) == 1);
        break;
      case 3: {
        const int phase = below(2);
        for (int x = 0; x < width; ++x) row[x] = (x + phase) % 2 == 1;
        break;
      }
      case 4:
        for (int x = 0; x < width; ++x) row[x] = random.Next() >> 31;
        break;
      case 5: {
        bool black = below(2) == 1;
        const uint32_t longest = below(4) == 0 ? 3000 : 12;
        for (int x = 0; x < width; black = !black)
          for (int run = 1 + below(longest); run > 0 && x < width; --run) row[x++] = black;
        break;
      }
      case 6:
      case 7: {
        const int reach = y % 2 == 0 ? 4 : 9;  // vertical and pass modes, or past them
        for (int x = 0; x + 1 < width; ++x)
          if (above[x] != above[x + 1]) {
            const int to = std::clamp(x + below(2 * reach + 1) - reach, 0, width - 1);
            for (int i = std::min(x, to); i <= std::max(x, to); ++i) row[i] = above[x + 1];
          }
        break;
      }
      case 8:
        for (int flips = 1 + below(5); flips > 0; --flips) {
          const int x = below(static_cast<uint32_t>(width));
          row[x] = !row[x];
        }
        break;
    }
    rows.push_back(row);
    above = row;
  }
  return rows;
}

std::vector<uint8_t> Packed(const std::vector<bool>& row) {
  std::vector<uint8_t> bytes((row.size() + 7) / 8);
  for (size_t x = 0; x < row.size(); ++x)
    if (row[x]) bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return bytes;
}

}  // namespace

// The coder, strip by strip, against the strips libtiff's coder writes of
// the same rows with the engine's tags; the bits past the width are set
// at random for the coder (only the row's own pixels may count).
TEST(FaxCoding, CodesEveryStripAsLibtiffDoesForRandomRows) {
  constexpr FaxCoding kCoders[] = {FaxCoding::ModifiedHuffman, FaxCoding::Group3, FaxCoding::Group4};
  const int widths[] = {1, 2, 7, 8, 9, 31, 63, 64, 65, 100, 127, 128, 129, 191, 203, 1700, 1728, 2624, 2625, 5003};
  ScratchDir dir;
  const std::string path = dir.File("libtiff.tif");
  Lcg random{11};
  for (int round = 0; round < 2; ++round)
    for (int width : widths) {
      const int height = 1 + static_cast<int>(random.Next() >> 8) % (width < 100 ? 600 : 160);
      const std::vector<std::vector<bool>> rows = RandomRows(width, height, random);
      for (int coding = 0; coding < 3; ++coding) {
        SCOPED_TRACE(testing::Message() << kCodings[coding] << ", " << width << " x " << height);
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        WriteTiffTags(tiff, Geometry(width, height, 200), Request(tiff, kCodings[coding], false));
        for (int y = 0; y < height; ++y)
          ASSERT_EQ(TIFFWriteScanline(tiff, Packed(rows[y]).data(), static_cast<uint32_t>(y), 0), 1);
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
        TIFFClose(tiff);

        tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint32_t rowsPerStrip = 0;
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
        FaxStripCoder coder(kCoders[coding], static_cast<uint32_t>(width));
        ASSERT_TRUE(coder.Ready());
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
          SCOPED_TRACE(testing::Message() << "strip " << strip);
          coder.Restart();
          for (uint32_t y = strip * rowsPerStrip;
               y < std::min((strip + 1) * rowsPerStrip, static_cast<uint32_t>(height)); ++y) {
            std::vector<uint8_t> row = Packed(rows[y]);
            if (width % 8 != 0) row.back() |= static_cast<uint8_t>(random.Next() >> 24) & (0xFF >> (width % 8));
            ASSERT_TRUE(coder.AddRow(row.data()));
          }
          const uint8_t* bytes = nullptr;
          size_t size = 0;
          ASSERT_TRUE(coder.EndStrip(bytes, size));
          std::vector<uint8_t> expected(static_cast<size_t>(TIFFRawStripSize(tiff, strip)));
          ASSERT_EQ(TIFFReadRawStrip(tiff, strip, expected.data(), static_cast<tmsize_t>(expected.size())),
                    static_cast<tmsize_t>(expected.size()));
          EXPECT_TRUE(std::vector<uint8_t>(bytes, bytes + size) == expected) << "the strips differ";
        }
        TIFFClose(tiff);
      }
    }
}

// Pages of different codings on one handle, and a last page dropped
// unfinished with nothing before it (closing the file writes what it has):
// the same file as libtiff's.
TEST(FaxCoding, SeveralPagesAndADroppedOneMakeLibtiffsFile) {
  const Bitmap page = TextLike(900, 250);
  ScratchDir dir;
  const std::string ours = dir.File("ours.tif");
  const std::string theirs = dir.File("libtiff.tif");
  TIFF* tiff = TIFFOpen(ours.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(WritePage(tiff, Geometry(page.width, page.height, 200), Request(tiff, kCodings[2 - i], false, i, 3),
                          Bands(page.height), PixelsOf(page)));
  TIFFClose(tiff);
  tiff = TIFFOpen(theirs.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (int i = 0; i < 3; ++i) {
    WriteRowsWithLibtiff(tiff, page, kCodings[2 - i], page.height, i);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
  }
  TIFFClose(tiff);
  EXPECT_TRUE(Bytes(ours) == Bytes(theirs)) << "the files differ";
  for (int i = 0; i < 3; ++i) ExpectPixels(ours, page, i);

  for (const char* coding : kCodings) {
    SCOPED_TRACE(coding);
    constexpr int kRows = 170;  // a strip and part of the next
    tiff = TIFFOpen(ours.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const PageConversionRequest request = Request(tiff, coding, false, 0, 3);
    WriteTiffTags(tiff, Geometry(page.width, page.height, 200), request);
    HGLOBAL dib = MakeBandDib(page.width, 0, kRows, false, PixelsOf(page));
    uint32_t scanline = 0;
    EXPECT_TRUE(WriteTiffRows(tiff, dib, request, page.width, kRows, scanline));
    ::GlobalFree(dib);
    AbandonTiffPage(tiff);
    TIFFClose(tiff);
    tiff = TIFFOpen(theirs.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    WriteRowsWithLibtiff(tiff, page, coding, kRows);
    AbandonTiffPage(tiff);
    TIFFClose(tiff);
    EXPECT_TRUE(Bytes(ours) == Bytes(theirs)) << "the files differ";
  }
}

// Rows that libtiff's coder cannot take (a row out of its strip's order,
// a row past the page's length) fail the page with the usual message.
TEST(FaxCoding, RowsOutOfOrderFailThePage) {
  const Bitmap page = Make(64, 40, [](int x, int y) { return x == y; });
  constexpr char kMessage[] =
      "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";
  ScratchDir dir;
  for (uint32_t first : {3u, 30u}) {
    SCOPED_TRACE(first);
    const std::string path = dir.File("refused.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const PageConversionRequest request = Request(tiff, "TIFF Group 4", false, 0, 1, true);
    WriteTiffTags(tiff, Geometry(64, 20, 72), request);
    MessageRecorder messages;
    HGLOBAL dib = MakeBandDib(64, 0, 20, false, PixelsOf(page));
    uint32_t scanline = first;
    EXPECT_FALSE(WriteTiffRows(tiff, dib, request, 64, 20, scanline));
    ::GlobalFree(dib);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kMessage});
    TIFFClose(tiff);
  }
}

// A page whose strips cannot be written (a full device, from the second
// page on) fails with the scanline message, in the band or at its end, and
// the page before is the file's only page, on a file opened by libtiff and
// on one of the engine's own (which gathers the page's bytes until its end).
TEST(FaxCoding, AFullDeviceFailsThePageAndKeepsTheOneBefore) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable here";
  constexpr char kMessage[] =
      "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";
  const Bitmap first = TextLike(400, 90);
  const Bitmap second = TextLike(1700, 500);
  ScratchDir dir;
  for (bool ownFile : {false, true})
    for (const char* coding : kCodings) {
      SCOPED_TRACE(testing::Message() << coding << (ownFile ? ", the engine's file" : ", libtiff's file"));
      const std::string path = dir.File(ownFile ? "own.tif" : "libtiff.tif");
      TIFF* tiff = ownFile ? CreateMultiPageTiffFile(path.c_str(), 2) : TIFFOpen(path.c_str(), "w");
      ASSERT_NE(tiff, nullptr);
      ASSERT_TRUE(WritePage(tiff, Geometry(first.width, first.height, 200), Request(tiff, coding, false, 0, 2),
                            Bands(first.height), PixelsOf(first)));
      ASSERT_TRUE(RedirectToFullDevice(tiff));
      MessageRecorder messages;
      EXPECT_FALSE(WritePage(tiff, Geometry(second.width, second.height, 200), Request(tiff, coding, false, 1, 2, true),
                             Bands(second.height), PixelsOf(second)));
      EXPECT_EQ(messages.Texts(), std::vector<std::string>{kMessage});
      TIFFClose(tiff);
      TIFF* reader = TIFFOpen(path.c_str(), "r");
      ASSERT_NE(reader, nullptr);
      EXPECT_EQ(TIFFNumberOfDirectories(reader), 1);
      TIFFClose(reader);
      ExpectPixels(path, first);
    }
}

// A page drawn by the real host from a fixture document, converted to
// black and white and coded by the engine in every coding: libtiff's
// coder makes the same file of its pixels.
class FaxCodingOfADrawnPage : public engine_test::ConversionTest {};

TEST_F(FaxCodingOfADrawnPage, IsTheFileLibtiffWrites) {
  AVDoc view = OpenPages({velquin_test::LetterPage()});
  const std::string drawn = File("drawn.tif");
  PageConversionRequest r = Request(nullptr, drawn, "TIFF None", 200);
  r.colorOutput = 0;
  ASSERT_EQ(ConvertToFile(view, 0, r), 1);
  const velquin_test::Picture picture = engine_test::ReadTiffPage(drawn);
  ASSERT_FALSE(picture.Empty());
  const Bitmap page = Make(picture.width, picture.height, [&](int x, int y) { return picture.At(x, y)[0] == 0; });
  size_t blackPixels = 0;
  for (bool black : page.black) blackPixels += black;
  EXPECT_GT(blackPixels, 1000u) << "the page has text";
  ExpectSameFileAsLibtiff(page, dir_);
}
