#include "platform/toolkit/bitmap_save.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "bmp_files_support.h"
#include "platform/toolkit/bitmap_load.h"

using namespace toolkit_test;

namespace {

// Loads path, failing the test when that does not work.
void Load(const std::string& path, TkBitmap& b) { ASSERT_EQ(TkLoadBitmap(path.c_str(), &b), TK_SUCCESS) << path; }

// Loads an 8-bit grey picture written with the given grey per pixel.
void GreyPicture(const ScratchDir& dir, int width, int height, const PixelFn& grey, TkBitmap& b) {
  const std::string path = dir.File("grey.bmp");
  WriteBmp(path, width, height, 8, GreyTable(), grey);
  Load(path, b);
}

// Saves b dithered and loads the result back.
void Dither(const ScratchDir& dir, const TkBitmap& b, TkBitmap& out, const std::string& name = "dithered.bmp") {
  const std::string path = dir.File(name);
  ASSERT_EQ(TkSaveBitmap(path.c_str(), &b, TK_FORMAT_WINDOWS_BITMAP, 1, 0), TK_SUCCESS);
  Load(path, out);
}

// Whether pixel (x, y) of a 1-bit record is white (colour 1).
bool IsWhite(const TkBitmap& b, int x, int y) {
  return (b.pixels[static_cast<size_t>(y) * b.bytesPerLine + x / 8] >> (7 - (x & 7))) & 1;
}

double BlackShare(const TkBitmap& b, int x0, int y0, int x1, int y1) {
  int black = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) black += !IsWhite(b, x, y);
  return double(black) / ((x1 - x0) * (y1 - y0));
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

// Each grey becomes a pattern whose share of black pixels is the grey's
// darkness, without long runs of one colour.
TEST(TkSaveBitmap, DithersGreyIntoAPatternWithTheGreysShareOfBlack) {
  ScratchDir dir;
  for (int grey : {32, 64, 128, 192, 230}) {
    SCOPED_TRACE(testing::Message() << "grey " << grey);
    TkBitmap source, dithered;
    GreyPicture(
        dir, 160, 120, [&](int, int) { return uint32_t(grey); }, source);
    Dither(dir, source, dithered);
    ASSERT_EQ(dithered.bitsPerPixel, 1);
    ASSERT_EQ(dithered.width, 160);
    ASSERT_EQ(dithered.height, 120);
    EXPECT_NEAR(BlackShare(dithered, 0, 0, 160, 120), 1.0 - grey / 255.0, 0.02);
    if (grey == 128) {
      // Mid-grey: a fine pattern, never more than a few equal pixels in a row.
      int longest = 0;
      for (int y = 0; y < 120; ++y)
        for (int x = 0, run = 0; x < 160; ++x) {
          run = (x > 0 && IsWhite(dithered, x, y) == IsWhite(dithered, x - 1, y)) ? run + 1 : 1;
          longest = std::max(longest, run);
        }
      EXPECT_LE(longest, 4);
    }
    TkFreeBitmap(&source);
    TkFreeBitmap(&dithered);
  }
}

// Black and white areas touching grey ones stay solid to their last pixel;
// the error of the grey does not leak into them.
TEST(TkSaveBitmap, KeepsPureBlackAndPureWhiteSolid) {
  ScratchDir dir;
  // Columns: black, dark grey, white, light grey, black; a white hairline
  // through the dark grey and a black one through the light grey.
  auto grey = [](int x, int y) -> uint32_t {
    if (x < 20) return 0;
    if (x < 40) return y == 30 ? 255 : 60;
    if (x < 60) return 255;
    if (x < 80) return y == 30 ? 0 : 200;
    return 0;
  };
  TkBitmap source, dithered;
  GreyPicture(dir, 100, 64, grey, source);
  Dither(dir, source, dithered);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint32_t g = grey(x, y);
      if (g == 0 || g == 255) {
        ASSERT_EQ(IsWhite(dithered, x, y), g == 255) << "pixel " << x << "," << y << " of grey " << g;
      }
    }
  EXPECT_NEAR(BlackShare(dithered, 20, 0, 40, 30), 1.0 - 60 / 255.0, 0.05);
  TkFreeBitmap(&source);
  TkFreeBitmap(&dithered);
}

// Colour pictures are dithered by luminance: pure red (luminance 76) is
// mostly black, yellow (226) mostly white.
TEST(TkSaveBitmap, DithersColourByLuminance) {
  ScratchDir dir;
  const std::string path = dir.File("colour.bmp");
  WriteBmp(path, 80, 40, 24, {}, [](int x, int) { return x < 40 ? 0xFF0000u : 0xFFFF00u; });
  TkBitmap source, dithered;
  Load(path, source);
  Dither(dir, source, dithered);
  EXPECT_NEAR(BlackShare(dithered, 0, 0, 40, 40), 1.0 - 76 / 255.0, 0.03);
  EXPECT_NEAR(BlackShare(dithered, 40, 0, 80, 40), 1.0 - 226 / 255.0, 0.03);
  TkFreeBitmap(&source);
  TkFreeBitmap(&dithered);
}

// The file's own bytes: a 40-byte header, 1 bit, colour 0 black and colour
// 1 white, sizes and offsets consistent, rows padded to 4 bytes.
TEST(TkSaveBitmap, WritesColourZeroBlackAndColourOneWhite) {
  ScratchDir dir;
  TkBitmap source;
  GreyPicture(
      dir, 37, 3, [](int x, int) { return x < 10 ? 0u : 255u; }, source);
  const std::string path = dir.File("out.bmp");
  ASSERT_EQ(TkSaveBitmap(path.c_str(), &source), TK_SUCCESS);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const uint32_t stride = 8;  // 37 bits in 4-byte units
  ASSERT_EQ(bytes.size(), 14u + 40 + 8 + stride * 3);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(Le32(bytes, 2), bytes.size());   // bfSize
  EXPECT_EQ(Le32(bytes, 10), 62u);           // bfOffBits
  EXPECT_EQ(Le32(bytes, 14), 40u);           // biSize
  EXPECT_EQ(Le32(bytes, 18), 37u);           // biWidth
  EXPECT_EQ(Le32(bytes, 22), 3u);            // biHeight: bottom-up
  EXPECT_EQ(bytes[28] | bytes[29] << 8, 1);  // biBitCount
  EXPECT_EQ(Le32(bytes, 30), 0u);            // BI_RGB
  EXPECT_EQ(Le32(bytes, 34), stride * 3);    // biSizeImage
  EXPECT_EQ(Le32(bytes, 38), 3937u);         // the source's resolution kept
  const std::vector<uint8_t> table(bytes.begin() + 54, bytes.begin() + 62);
  EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  // Row: 10 black pixels (bits 0), 27 white (bits 1), then zero padding.
  const std::vector<uint8_t> row(bytes.begin() + 62, bytes.begin() + 62 + stride);
  EXPECT_EQ(row, (std::vector<uint8_t>{0x00, 0x3F, 0xFF, 0xFF, 0xF8, 0, 0, 0}));
  TkFreeBitmap(&source);
}

// ImageMagick reads the file as a 1-bit picture of the same size and sees
// the same black pixels.
TEST(TkSaveBitmap, IsReadByImageMagickAsOneBit) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  ScratchDir dir;
  TkBitmap source, dithered;
  GreyPicture(
      dir, 61, 23, [](int x, int y) { return uint32_t((x * 4 + y) % 256); }, source);
  const std::string path = dir.File("im.bmp");
  ASSERT_EQ(TkSaveBitmap(path.c_str(), &source), TK_SUCCESS);
  Load(path, dithered);
  EXPECT_EQ(RunCommand("identify -format '%w %h %z %[type] %k' '" + path + "'"), "61 23 1 Bilevel 2");
  int width, height;
  const std::vector<uint32_t> pixels = ImageMagickPixels(path, width, height);
  ASSERT_EQ(width, 61);
  ASSERT_EQ(height, 23);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(pixels[static_cast<size_t>(y) * width + x], IsWhite(dithered, x, y) ? 0xFFFFFFu : 0u)
          << "pixel " << x << "," << y;
  TkFreeBitmap(&source);
  TkFreeBitmap(&dithered);
}

// Load, save, load: the size survives, and a picture that is already black
// and white (a 1-bit file, or 8-bit pure black and white) comes back
// unchanged, pixel for pixel.
TEST(TkSaveBitmap, RoundTripKeepsSizeAndBlackAndWhitePixels) {
  ScratchDir dir;
  auto checker = [](int x, int y) { return uint32_t(((x / 3) + (y / 2)) & 1); };
  struct Case {
    int bits;
    std::vector<Rgb> table;
  };
  const Case cases[] = {{1, {{0, 0, 0}, {255, 255, 255}}}, {1, {{255, 255, 255}, {0, 0, 0}}}, {8, GreyTable()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, colour 0 = " << int(c.table[0].red));
    const std::string path = dir.File("bw.bmp");
    WriteBmp(path, 29, 11, c.bits, c.table,
             [&](int x, int y) { return c.bits == 8 ? checker(x, y) * 255 : checker(x, y); });
    TkBitmap source, again;
    Load(path, source);
    Dither(dir, source, again);
    ASSERT_EQ(again.width, 29);
    ASSERT_EQ(again.height, 11);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 29; ++x) {
        const Rgb& want = c.bits == 8 ? c.table[checker(x, y) * 255] : c.table[checker(x, y)];
        ASSERT_EQ(IsWhite(again, x, y), want.red == 255) << "pixel " << x << "," << y;
      }
    TkFreeBitmap(&source);
    TkFreeBitmap(&again);
  }
}

TEST(TkSaveBitmap, RefusesWhatItCannotWrite) {
  ScratchDir dir;
  TkBitmap source;
  GreyPicture(
      dir, 8, 8, [](int x, int) { return uint32_t(x * 30); }, source);
  const std::string path = dir.File("out.bmp");
  TkBitmap empty;
  EXPECT_EQ(TkSaveBitmap(path.c_str(), &empty), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkSaveBitmap(path.c_str(), nullptr), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkSaveBitmap(nullptr, &source), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkSaveBitmap(path.c_str(), &source, 4, 1, 0), TK_ERROR_UNSUPPORTED);
  EXPECT_EQ(TkSaveBitmap(path.c_str(), &source, TK_FORMAT_WINDOWS_BITMAP, 8, 0), TK_ERROR_UNSUPPORTED);
  TkBitmap shortRows = source;
  shortRows.bytesPerLine = 4;  // 8 pixels of 8 bits need 8 bytes
  EXPECT_EQ(TkSaveBitmap(path.c_str(), &shortRows), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(TkSaveBitmap(dir.File("absent/out.bmp").c_str(), &source), TK_ERROR_WRITE);
  TkFreeBitmap(&source);
}

// A symbolic link in the file's place is refused, and what it points at is
// left alone.
TEST(TkSaveBitmap, DoesNotWriteThroughASymbolicLink) {
  ScratchDir dir;
  TkBitmap source;
  GreyPicture(
      dir, 8, 8, [](int x, int) { return uint32_t(x * 30); }, source);
  const std::string target = dir.File("precious.txt");
  WriteBmp(target, 1, 1, 24, {}, [](int, int) { return 0u; });
  const std::vector<uint8_t> before = ReadBytes(target);
  const std::string link = dir.File("link.bmp");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(TkSaveBitmap(link.c_str(), &source), TK_ERROR_WRITE);
  EXPECT_EQ(ReadBytes(target), before);
  TkFreeBitmap(&source);
}

// A device that takes nothing (a full disk) gives a write error and is not
// removed.
TEST(TkSaveBitmap, ReportsAFullDeviceAndLeavesItInPlace) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable here";
  ScratchDir dir;
  TkBitmap source;
  GreyPicture(
      dir, 300, 300, [](int x, int) { return uint32_t(x % 256); }, source);
  EXPECT_EQ(TkSaveBitmap("/dev/full", &source), TK_ERROR_WRITE);
  struct stat info {};
  EXPECT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  TkFreeBitmap(&source);
}

// A regular file that cannot be written whole (here: the process's file
// size limit) is removed rather than left cut short.
TEST(TkSaveBitmap, RemovesAFileCutShort) {
  ScratchDir dir;
  TkBitmap source;
  GreyPicture(
      dir, 640, 480, [](int x, int y) { return uint32_t((x + y) % 256); }, source);
  const std::string path = dir.File("cut.bmp");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;  // the file would take 38,462 bytes
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = TkSaveBitmap(path.c_str(), &source);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, TK_ERROR_WRITE);
  EXPECT_FALSE(std::filesystem::exists(path));
  TkFreeBitmap(&source);
}

// The engine dithers a page band by band, each band from its bottom row up:
// the rows where a band's scan starts must carry the grey's share of black
// too, or the page shows a line where two bands meet.
TEST(TkSaveBitmap, TheRowsWhereTheScanStartsKeepTheGreysShare) {
  ScratchDir dir;
  for (int grey : {30, 225}) {
    SCOPED_TRACE(testing::Message() << "grey " << grey);
    TkBitmap source, dithered;
    GreyPicture(
        dir, 400, 40, [&](int, int) { return uint32_t(grey); }, source);
    Dither(dir, source, dithered);
    EXPECT_NEAR(BlackShare(dithered, 0, 38, 400, 40), 1.0 - grey / 255.0, 0.05);
    TkFreeBitmap(&source);
    TkFreeBitmap(&dithered);
  }
}

// In memory the writer gives the packed DIB: byte for byte what the file
// holds after its file header, the same dither included.
TEST(TkSaveBitmapMemory, WritesTheFilesBytesAfterItsHeader) {
  ScratchDir dir;
  TkBitmap source;
  GreyPicture(
      dir, 61, 23, [](int x, int y) { return uint32_t((x * 4 + y * 9) % 256); }, source);
  const std::string path = dir.File("file.bmp");
  ASSERT_EQ(TkSaveBitmap(path.c_str(), &source), TK_SUCCESS);
  const std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(TkSavedDibBytes(&source), file.size() - 14);
  std::vector<uint8_t> dib(file.size() - 14, 0xAA);
  ASSERT_EQ(TkSaveBitmapMemory(&source, dib.data(), dib.size()), TK_SUCCESS);
  EXPECT_EQ(dib, std::vector<uint8_t>(file.begin() + 14, file.end()));
  TkFreeBitmap(&source);
}

TEST(TkSaveBitmapMemory, RefusesWhatItCannotWrite) {
  ScratchDir dir;
  TkBitmap source;
  GreyPicture(
      dir, 8, 8, [](int x, int) { return uint32_t(x * 30); }, source);
  std::vector<uint8_t> dib(static_cast<size_t>(TkSavedDibBytes(&source)));
  ASSERT_EQ(dib.size(), 40u + 8 + 4 * 8);
  TkBitmap empty;
  EXPECT_EQ(TkSavedDibBytes(&empty), 0u);
  EXPECT_EQ(TkSavedDibBytes(&source, TK_FORMAT_WINDOWS_BITMAP, 8), 0u);
  EXPECT_EQ(TkSaveBitmapMemory(&empty, dib.data(), dib.size()), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkSaveBitmapMemory(nullptr, dib.data(), dib.size()), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkSaveBitmapMemory(&source, nullptr, dib.size()), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkSaveBitmapMemory(&source, dib.data(), dib.size() - 1), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkSaveBitmapMemory(&source, dib.data(), dib.size(), 4, 1), TK_ERROR_UNSUPPORTED);
  EXPECT_EQ(TkSaveBitmapMemory(&source, dib.data(), dib.size(), TK_FORMAT_WINDOWS_BITMAP, 8), TK_ERROR_UNSUPPORTED);
  TkFreeBitmap(&source);
}
