#include "plugin/engine/tiff_output.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/win32/memory.h"
#include "tiff_files_support.h"

using namespace tiff_test;

namespace {

constexpr char kScanlineMessage[] =
    "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";

// Pictures whose rows and colour channels all differ, so that a page
// written bottom-up, shifted by a band or with red and blue exchanged shows.
uint32_t BlackAndWhite(int x, int y) { return (y < 3 || (x + 2 * y) % 7 == 0 || x % 13 == 5) ? 0x000000 : 0xFFFFFF; }
uint32_t Colourful(int x, int y) {
  return uint32_t(x * 5 & 255) << 16 | uint32_t(y * 3 & 255) << 8 | uint32_t((x ^ (y * 7)) & 255);
}

struct Reader {
  explicit Reader(const std::string& path) : tiff(TIFFOpen(path.c_str(), "r")) {}
  ~Reader() {
    if (tiff) TIFFClose(tiff);
  }
  TIFF* tiff;
};

template <class T>
T Tag(TIFF* tiff, ttag_t tag) {
  T value{};
  EXPECT_EQ(TIFFGetField(tiff, tag, &value), 1) << "tag " << tag;
  return value;
}

void ExpectPixels(TIFF* tiff, int width, int height, const PagePixel& pixel) {
  const std::vector<uint32_t> pixels = ReadPixels(tiff);
  ASSERT_EQ(pixels.size(), size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(pixels[size_t(y) * width + x], pixel(x, y)) << "pixel " << x << "," << y;
}

// Writes a one-page file, failing the test when the page is not written.
void WriteFile(const std::string& path, const PageGeometry& g, const char* compression, bool colour,
               const std::vector<int>& bands, int pageIndex = 0, int pageCount = 1) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  uint32_t scanlines = 0;
  EXPECT_TRUE(WritePage(tiff, g, Request(tiff, compression, colour, pageIndex, pageCount), bands,
                        colour ? Colourful : BlackAndWhite, &scanlines));
  EXPECT_EQ(scanlines, uint32_t(g.height));
  TIFFClose(tiff);
}

}  // namespace

// Every format in both colour modes, written in three bands and read back
// by libtiff: the thirteen tags with their values, and every pixel.
TEST(TiffOutput, WritesTagsAndPixelsOfEveryFormat) {
  const char* formats[] = {"TIFF None",    "TIFF PackBits", "TIFF Huffman's", "TIFF Group 3",
                           "TIFF Group 4", "TIFF LZW",      "TIFF Unheard-of"};
  ScratchDir dir;
  const PageGeometry g = Geometry(203, 157, 150);
  for (bool colour : {false, true})
    for (const char* format : formats) {
      SCOPED_TRACE(testing::Message() << format << (colour ? ", colour" : ", black and white"));
      MessageRecorder messages;
      const std::string path = dir.File("page.tif");
      WriteFile(path, g, format, colour, {60, 60, 37}, 2, 5);
      EXPECT_TRUE(messages.Texts().empty());

      Reader r(path);
      ASSERT_NE(r.tiff, nullptr);
      EXPECT_EQ(Tag<uint32_t>(r.tiff, TIFFTAG_IMAGEWIDTH), 203u);
      EXPECT_EQ(Tag<uint32_t>(r.tiff, TIFFTAG_IMAGELENGTH), 157u);
      EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
      EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_SAMPLESPERPIXEL), colour ? 3 : 1);
      EXPECT_EQ(Tag<uint32_t>(r.tiff, TIFFTAG_ROWSPERSTRIP), PlanTiffStrips(203, 157, colour).rowsPerStrip);
      EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_COMPRESSION),
                TiffCompression(ParseOutputFormat(format).tiffCoding, colour));
      EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
      EXPECT_FLOAT_EQ(Tag<float>(r.tiff, TIFFTAG_XRESOLUTION), 150.0f);
      EXPECT_FLOAT_EQ(Tag<float>(r.tiff, TIFFTAG_YRESOLUTION), 150.0f);
      EXPECT_EQ(Tag<uint32_t>(r.tiff, TIFFTAG_SUBFILETYPE), uint32_t(FILETYPE_PAGE));
      uint16_t page = 0, pages = 0;
      EXPECT_EQ(TIFFGetField(r.tiff, TIFFTAG_PAGENUMBER, &page, &pages), 1);
      EXPECT_EQ(page, 2);
      EXPECT_EQ(pages, 5);
      EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_BITSPERSAMPLE), colour ? 8 : 1);
      EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_PHOTOMETRIC), colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
      uint16_t unit = 0;
      EXPECT_EQ(TIFFGetField(r.tiff, TIFFTAG_RESOLUTIONUNIT, &unit), 0) << "no resolution unit is set";
      ExpectPixels(r.tiff, 203, 157, colour ? Colourful : BlackAndWhite);
      EXPECT_EQ(TIFFReadDirectory(r.tiff), 0) << "one directory per page";
    }
}

// tiffdump lists the thirteen tags and the two strip tags libtiff adds, in
// ascending order as TIFF requires, and nothing else (no resolution unit,
// fill order or fax options).
TEST(TiffOutput, DirectoryHoldsExactlyTheTagsInOrder) {
  ScratchDir dir;
  const std::vector<int> expected = {254, 256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 297};
  for (const char* format : {"TIFF Group 3", "TIFF Group 4", "TIFF Huffman's", "TIFF LZW", "TIFF PackBits"})
    for (bool colour : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << (colour ? ", colour" : ", black and white"));
      const std::string path = dir.File("page.tif");
      WriteFile(path, Geometry(64, 40, 72), format, colour, {40});
      EXPECT_EQ(DumpedTags(path), expected);
    }
}

// tiffinfo, an independent reader, reports what the tags say.
TEST(TiffOutput, TiffinfoReadsThePage) {
  ScratchDir dir;
  struct Case {
    bool colour;
    const char* format;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {false,
       "TIFF Group 4",
       {"Image Width: 203 Image Length: 157", "Resolution: 150, 150", "Bits/Sample: 1", "Samples/Pixel: 1",
        "Compression Scheme: CCITT Group 4", "Photometric Interpretation: min-is-white", "Page Number: 2-5",
        "Rows/Strip: 157", "Planar Configuration: single image plane", "Orientation: row 0 top, col 0 lhs",
        "Subfile Type: multi-page document"}},
      {true,
       "TIFF PackBits",
       {"Image Width: 203 Image Length: 157", "Bits/Sample: 8", "Samples/Pixel: 3", "Compression Scheme: PackBits",
        "Photometric Interpretation: RGB color", "Page Number: 2-5", "Rows/Strip: 31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string path = dir.File("page.tif");
    WriteFile(path, Geometry(203, 157, 150), c.format, c.colour, {100, 57}, 2, 5);
    int exitCode = -1;
    const std::string info = RunCommand("tiffinfo -D '" + path + "' 2>&1", &exitCode);
    EXPECT_EQ(exitCode, 0) << info;
    for (const char* line : c.lines) EXPECT_NE(info.find(line), std::string::npos) << line << "\nin:\n" << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
  }
}

// The worked pages at full size: a letter page at 200 dpi in black and
// white and in colour ("TIFF Group 4" in colour is uncompressed), and a
// colour page 6000 pixels wide, each written in bands.
TEST(TiffOutput, WritesTheWorkedPagesInBands) {
  struct Case {
    int width;
    int height;
    bool colour;
    std::vector<int> bands;
    uint32_t rowsPerStrip;
    uint32_t strips;  // in the file: the last strip takes the rows left over
    uint16_t compression;
  };
  const Case cases[] = {
      {1700, 2200, false, {733, 733, 734}, 78, 29, COMPRESSION_CCITTFAX4},
      {1700, 2200, true, {1100, 1100}, 3, 734, COMPRESSION_NONE},
      {6000, 25, true, {13, 12}, 10, 3, COMPRESSION_NONE},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.colour ? " colour" : " black and white"));
    const std::string path = dir.File("worked.tif");
    WriteFile(path, Geometry(c.width, c.height, 200), "TIFF Group 4", c.colour, c.bands);
    Reader r(path);
    ASSERT_NE(r.tiff, nullptr);
    EXPECT_EQ(Tag<uint32_t>(r.tiff, TIFFTAG_ROWSPERSTRIP), c.rowsPerStrip);
    EXPECT_EQ(TIFFNumberOfStrips(r.tiff), c.strips);
    EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_COMPRESSION), c.compression);
    EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_PHOTOMETRIC), c.colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    ExpectPixels(r.tiff, c.width, c.height, c.colour ? Colourful : BlackAndWhite);
  }
}

// The stored bits themselves: white is 0 and black 1, leftmost pixel in the
// most significant bit; colour samples are red, green, blue; the first
// stored row is the top one.
TEST(TiffOutput, StoresWhiteAsZeroBlackAsOneAndRgbTopRowFirst) {
  ScratchDir dir;
  const std::string path = dir.File("raw.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  // Page 1: 16 x 2, black and white. Top row: 8 white, then 8 black; bottom
  // row: black, white, then white.
  auto bw = [](int x, int y) -> uint32_t { return (y == 0 ? x >= 8 : x == 0) ? 0x000000 : 0xFFFFFF; };
  ASSERT_TRUE(WritePage(tiff, Geometry(16, 2, 72), Request(tiff, "TIFF None", false), {1, 1}, bw));
  // Page 2: 2 x 2, colour, four distinct colours.
  auto rgb = [](int x, int y) -> uint32_t {
    static const uint32_t colours[2][2] = {{0x102030, 0x405060}, {0x708090, 0xA0B0C0}};
    return colours[y][x];
  };
  ASSERT_TRUE(WritePage(tiff, Geometry(2, 2, 72), Request(tiff, "TIFF None", true, 1, 2), {2}, rgb));
  TIFFClose(tiff);

  Reader r(path);
  ASSERT_NE(r.tiff, nullptr);
  uint8_t raw[16] = {};
  ASSERT_EQ(TIFFReadRawStrip(r.tiff, 0, raw, sizeof raw), 4);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 4), (std::vector<uint8_t>{0x00, 0xFF, 0x80, 0x00}));
  ASSERT_EQ(TIFFReadDirectory(r.tiff), 1);
  ASSERT_EQ(TIFFReadRawStrip(r.tiff, 0, raw, sizeof raw), 12);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 12),
            (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0}));
}

// Two calls on one handle give a two-page file, each page with its own
// number and its own tags, in the order of the calls.
TEST(TiffOutput, TwoCallsOnOneHandleGiveTwoPages) {
  ScratchDir dir;
  const std::string path = dir.File("two.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  ASSERT_TRUE(
      WritePage(tiff, Geometry(120, 90, 100), Request(tiff, "TIFF Group 4", false, 0, 2), {50, 40}, BlackAndWhite));
  ASSERT_TRUE(
      WritePage(tiff, Geometry(80, 70, 300), Request(tiff, "TIFF PackBits", true, 1, 2), {30, 30, 10}, Colourful));
  TIFFClose(tiff);

  Reader r(path);
  ASSERT_NE(r.tiff, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(r.tiff), 2);
  struct Page {
    uint16_t number;
    uint32_t width;
    float dpi;
    uint16_t photometric;
    PagePixel pixel;
  };
  const Page pages[] = {{0, 120, 100, PHOTOMETRIC_MINISWHITE, BlackAndWhite}, {1, 80, 300, PHOTOMETRIC_RGB, Colourful}};
  for (const Page& p : pages) {
    SCOPED_TRACE(testing::Message() << "page " << p.number);
    ASSERT_EQ(TIFFSetDirectory(r.tiff, p.number), 1);
    uint16_t page = 9, pages = 9;
    EXPECT_EQ(TIFFGetField(r.tiff, TIFFTAG_PAGENUMBER, &page, &pages), 1);
    EXPECT_EQ(page, p.number);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(Tag<uint32_t>(r.tiff, TIFFTAG_IMAGEWIDTH), p.width);
    EXPECT_FLOAT_EQ(Tag<float>(r.tiff, TIFFTAG_XRESOLUTION), p.dpi);
    EXPECT_EQ(Tag<uint16_t>(r.tiff, TIFFTAG_PHOTOMETRIC), p.photometric);
    ExpectPixels(r.tiff, int(p.width), p.number == 0 ? 90 : 70, p.pixel);
  }
  int exitCode = -1;
  const std::string info = RunCommand("tiffinfo '" + path + "' 2>&1", &exitCode);
  EXPECT_EQ(exitCode, 0) << info;
  EXPECT_NE(info.find("Page Number: 0-2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page Number: 1-2"), std::string::npos) << info;
}

// A band whose width or height is not positive writes nothing and counts
// nothing, and is no failure.
TEST(TiffOutput, EmptyBandWritesNothing) {
  ScratchDir dir;
  const std::string path = dir.File("empty.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  const PageGeometry g = Geometry(32, 4, 72);
  const PageConversionRequest request = Request(tiff, "TIFF None", false);
  WriteTiffTags(tiff, g, request);
  MessageRecorder messages;
  uint32_t scanline = 0;
  for (auto [w, h] : {std::pair{0, 4}, std::pair{32, 0}, std::pair{-1, -1}}) {
    HGLOBAL dib = MakeBandDib(32, 0, 4, false, BlackAndWhite);
    EXPECT_TRUE(WriteTiffRows(tiff, dib, request, w, h, scanline));
    ::GlobalFree(dib);
  }
  EXPECT_EQ(scanline, 0u);
  HGLOBAL dib = MakeBandDib(32, 0, 4, false, BlackAndWhite);
  EXPECT_TRUE(WriteTiffRows(tiff, dib, request, 32, 4, scanline));
  ::GlobalFree(dib);
  EXPECT_EQ(scanline, 4u);
  EXPECT_TRUE(EndTiffPage(tiff));
  TIFFClose(tiff);
  EXPECT_TRUE(messages.Texts().empty());
  Reader r(path);
  ExpectPixels(r.tiff, 32, 4, BlackAndWhite);
}

// A DIB that is not what the page needs is refused before a byte is read
// past its rows: the message is shown (also when silent), nothing is
// written and the scanline count stays.
TEST(TiffOutput, RefusesADibThatDoesNotFitThePage) {
  struct Case {
    const char* fault;
    bool colourPage;
    std::function<HGLOBAL()> make;
  };
  auto patched = [](bool colour, int width, size_t at, uint32_t value) {
    HGLOBAL dib = MakeBandDib(width, 0, 8, colour, BlackAndWhite);
    auto* p = static_cast<uint8_t*>(::GlobalLock(dib));
    std::memcpy(p + at, &value, sizeof value);
    ::GlobalUnlock(dib);
    return dib;
  };
  // An address that was never a memory block: GlobalLock refuses it.
  static int notABlock = 0;
  HGLOBAL stray = &notABlock;
  const Case cases[] = {
      {"24-bit DIB for a black-and-white page", false, [] { return MakeBandDib(64, 0, 8, true, BlackAndWhite); }},
      {"1-bit DIB for a colour page", true, [] { return MakeBandDib(64, 0, 8, false, BlackAndWhite); }},
      {"rows narrower than the page", false, [] { return MakeBandDib(16, 0, 8, false, BlackAndWhite); }},
      {"more rows than the block holds", false, [&] { return patched(false, 64, 8, 9); }},
      {"a table that runs past the block", false, [&] { return patched(false, 64, 32, 0x10000000); }},
      {"a 12-byte core header", false, [&] { return patched(false, 64, 0, 12); }},
      {"RLE-compressed pixels", false, [&] { return patched(false, 64, 16, 1); }},
      {"top-down rows", false, [&] { return patched(false, 64, 8, uint32_t(-8)); }},
      {"no handle", false, [] { return HGLOBAL{}; }},
      {"a handle that is no block", false, [&] { return stray; }},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string path = dir.File("refused.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const PageConversionRequest request = Request(tiff, "TIFF None", c.colourPage, 0, 1, true);
    WriteTiffTags(tiff, Geometry(64, 16, 72), request);
    MessageRecorder messages;
    uint32_t scanline = 5;
    HGLOBAL dib = c.make();
    EXPECT_FALSE(WriteTiffRows(tiff, dib, request, 64, 8, scanline));
    if (dib != stray) ::GlobalFree(dib);
    EXPECT_EQ(scanline, 5u);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kScanlineMessage});
    TIFFClose(tiff);
  }
}
