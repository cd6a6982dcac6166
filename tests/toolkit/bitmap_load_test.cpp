/*
 * Tests the bitmap loader from a file and from memory: what it reads, what it refuses with which
 * code, and what it leaves in the record. Good files are written by WriteBmp with known pixel
 * values or made by ImageMagick, while malformed ones come from the test data folder. ColourAt
 * turns a loaded pixel of whatever depth into one RGB number, so the pixel checks compare colours
 * instead of storage. The memory tests use the file loader as their yardstick, so they rest on the
 * file tests before them.
 */
#include "platform/toolkit/bitmap_load.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "bmp_files_support.h"

using namespace toolkit_test;

namespace {

// The colour of pixel (x, y) of a loaded record as 0xRRGGBB.
uint32_t ColourAt(const TkBitmap& b, int x, int y) {
  // Rows are found through bytesPerLine, which includes the padding, and row 0 is the top one.
  const uint8_t* row = b.pixels + static_cast<size_t>(y) * b.bytesPerLine;
  // Bytes lie in the order blue, green, red, matching TK_ORDER_BGR. No palette is involved at this
  // depth.
  if (b.bitsPerPixel == 24) return uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
  uint32_t index;
  // Below 8 bits the leftmost pixel sits in the highest bits of its byte. At 4 bits an even x
  // takes the upper half; at 1 bit, x = 10 is in byte 1, shifted down by 7 - 2 = 5. A depth other
  // than 24, 8 or 4 is read as 1 bit.
  if (b.bitsPerPixel == 8)
    index = row[x];
  else if (b.bitsPerPixel == 4)
    index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
  else
    index = (row[x / 8] >> (7 - (x & 7))) & 1;
  const TkColor& c = b.palette[index];
  return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

}  // namespace

// Each depth, with widths whose rows need padding, against the exact pixel
// values written.
TEST(TkLoadBitmap, ReadsEveryDepthTopRowFirst) {
  struct Case {
    int bits;
    int width;
    int height;
  };
  // Widths 13 and 33 at 1 bit need 2 and 5 bytes, padded to 4 and 8, so both a single and a double
  // word per row occur. The 24-bit picture of one pixel pads 3 bytes to 4.
  const Case cases[] = {{1, 13, 5}, {4, 7, 3}, {8, 5, 4}, {24, 3, 6}, {24, 1, 1}, {1, 33, 2}};
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height);
    // Green falls by one from entry to entry, so no two entries share a colour and a wrong index
    // shows up as a wrong colour. For 24 bits the table stays empty.
    std::vector<Rgb> table;
    if (c.bits <= 8)
      for (int i = 0; i < (1 << c.bits); ++i) table.push_back({uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)});
    // At 24 bits x goes into red and y into green, so swapped channels or rows are noticed.
    // Otherwise the remainder keeps the index inside the table: at 4 bits, pixel (6, 2) gives 28 %
    // 16 = 12.
    auto value = [&](int x, int y) -> uint32_t {
      if (c.bits == 24) return uint32_t(x * 40) << 16 | uint32_t(y * 30) << 8 | uint32_t(x + y);
      return uint32_t(x * 3 + y * 5) % (1u << c.bits);
    };
    const std::string path = dir.File("depth.bmp");
    WriteBmp(path, c.width, c.height, c.bits, table, value);

    TkBitmap b;
    // Depth 0 accepts the file's own depth, as the loop over 1, 4, 8 and 24 bits shows.
    ASSERT_EQ(TkLoadBitmap(path.c_str(), &b, 0, TK_ORDER_BGR), TK_SUCCESS);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    EXPECT_EQ(b.bitsPerPixel, c.bits);
    // Rows are rounded up to 32-bit words: 13 pixels of 1 bit give 44 / 32 * 4 = 4 bytes, 33 give
    // 64 / 32 * 4 = 8, and 3 pixels of 24 bits give 103 / 32 * 4 = 12.
    EXPECT_EQ(b.bytesPerLine, (uint32_t(c.width) * c.bits + 31) / 32 * 4);
    EXPECT_EQ(b.colorCount, table.size());
    EXPECT_EQ(b.xPelsPerMeter, 3937);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        uint32_t want = value(x, y);
        // For palette depths value() returns an index, which has to go through the table before it
        // can be compared with a colour.
        if (c.bits <= 8) {
          const Rgb& t = table[want];
          want = uint32_t{t.red} << 16 | uint32_t{t.green} << 8 | t.blue;
        }
        // ASSERT ends the test at the first wrong pixel, where EXPECT would print a failure for
        // each one.
        ASSERT_EQ(ColourAt(b, x, y), want) << "pixel " << x << "," << y;
      }
    TkFreeBitmap(&b);
  }
}

// Files made by an independent writer, with 40-byte headers and with the
// 124-byte header ImageMagick writes by default, read as ImageMagick reads
// them.
TEST(TkLoadBitmap, ReadsImageMagickFilesAsImageMagickDoes) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  struct Case {
    const char* making;  // convert arguments before the output
    const char* prefix;  // output format
    int bits;
  };
  const Case cases[] = {
      {"-size 13x7 gradient: -colors 2 -type Palette", "BMP3:", 1},
      {"-size 13x7 gradient: -colors 16 -type Palette", "BMP3:", 4},
      {"-size 7x45 gradient:white-black -type Palette", "BMP3:", 8},
      {"-size 13x7 gradient:red-blue -type TrueColor", "BMP3:", 24},
      {"-size 13x7 gradient:yellow-navy -type TrueColor", "BMP:", 24},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.making);
    const std::string path = dir.File("im.bmp");
    // Compression is switched off because the loader refuses run-length encoded files, as the
    // malformed-file test checks.
    RunCommand(std::string("convert ") + c.making + " -compress None " + c.prefix + "'" + path + "'");
    int width, height;
    const std::vector<uint32_t> expected = ImageMagickPixels(path, width, height);
    // Without this check a failed conversion would surface later as a confusing mismatch, or as
    // reads past the end of the empty list.
    ASSERT_FALSE(expected.empty());

    TkBitmap b;
    // Depth and order are left to their defaults here, so this covers the short form of the call
    // too.
    ASSERT_EQ(TkLoadBitmap(path.c_str(), &b), TK_SUCCESS);
    EXPECT_EQ(b.bitsPerPixel, c.bits);
    // The sizes are asserted, not merely expected, because the loops below index both the record
    // and the expected list with them.
    ASSERT_EQ(b.width, width);
    ASSERT_EQ(b.height, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(ColourAt(b, x, y), expected[static_cast<size_t>(y) * width + x]) << "pixel " << x << "," << y;
    TkFreeBitmap(&b);
  }
}

// Every kept bad file is refused with the code for its fault, and the
// record is left empty.
TEST(TkLoadBitmap, RefusesMalformedFilesWithTheirCode) {
  struct Case {
    const char* file;
    int code;
  };
  // Grouped by expected code: first contents that are not accepted as a bitmap, then files that
  // end too early, then kinds of bitmap the loader does not take. A new fixture needs a row here,
  // and one in the memory test's list if its fault lies past the file header.
  const Case cases[] = {
      {"empty_file.bmp", TK_ERROR_NOT_BITMAP},
      {"not_a_bitmap.bmp", TK_ERROR_NOT_BITMAP},
      {"header_size_unknown.bmp", TK_ERROR_NOT_BITMAP},
      {"bits_7_per_pixel.bmp", TK_ERROR_NOT_BITMAP},
      {"zero_width.bmp", TK_ERROR_NOT_BITMAP},
      {"zero_height.bmp", TK_ERROR_NOT_BITMAP},
      {"negative_width.bmp", TK_ERROR_NOT_BITMAP},
      {"planes_not_one.bmp", TK_ERROR_NOT_BITMAP},
      {"colour_table_too_long.bmp", TK_ERROR_NOT_BITMAP},
      {"pixel_offset_inside_header.bmp", TK_ERROR_NOT_BITMAP},
      {"truncated_header.bmp", TK_ERROR_READ},
      {"truncated_colour_table.bmp", TK_ERROR_READ},
      {"truncated_pixels.bmp", TK_ERROR_READ},
      {"pixel_offset_beyond_end.bmp", TK_ERROR_READ},
      {"core_header_12_bytes.bmp", TK_ERROR_UNSUPPORTED},
      {"bits_16_per_pixel.bmp", TK_ERROR_UNSUPPORTED},
      {"bits_32_per_pixel.bmp", TK_ERROR_UNSUPPORTED},
      {"rle8_compressed.bmp", TK_ERROR_UNSUPPORTED},
      {"rle4_compressed.bmp", TK_ERROR_UNSUPPORTED},
      {"bitfields_compressed.bmp", TK_ERROR_UNSUPPORTED},
      {"top_down_rows.bmp", TK_ERROR_UNSUPPORTED},
      {"dimensions_beyond_limit.bmp", TK_ERROR_UNSUPPORTED},
      {"image_bytes_beyond_limit.bmp", TK_ERROR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(VELQUIN_TEST_DATA) + "/malformed/" + c.file;
    struct stat info {};
    // Checked first so that an absent fixture is reported as such and not as a wrong error code
    // from the loader.
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << "fixture missing";
    // A fresh record for each file, so the emptiness checked below cannot be left over from the
    // previous case.
    TkBitmap b;
    EXPECT_EQ(TkLoadBitmap(path.c_str(), &b), c.code);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.bitsPerPixel, 0);
  }
}

// A missing file and a missing folder on the way to it share one code, while a path that exists
// but is a folder counts as no bitmap. A null path or null record is an invalid argument; in the
// last call the file is absent too, so the argument check wins over the missing file.
TEST(TkLoadBitmap, TellsAMissingFileFromOneThatIsNoFile) {
  ScratchDir dir;
  TkBitmap b;
  EXPECT_EQ(TkLoadBitmap(dir.File("absent.bmp").c_str(), &b), TK_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(TkLoadBitmap(dir.File("absent/inner.bmp").c_str(), &b), TK_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(TkLoadBitmap(dir.File("").c_str(), &b), TK_ERROR_NOT_BITMAP);  // the folder itself
  EXPECT_EQ(TkLoadBitmap(nullptr, &b), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkLoadBitmap(dir.File("absent.bmp").c_str(), nullptr), TK_ERROR_INVALID_ARGUMENT);
}

TEST(TkLoadBitmap, RefusesDepthsAndOrdersItDoesNotHold) {
  ScratchDir dir;
  const std::string path = dir.File("grey.bmp");
  // A well-formed 8-bit file, so the refusals below can come only from the depth and order asked
  // for.
  WriteBmp(path, 4, 4, 8, GreyTable(), [](int x, int) { return uint32_t(x * 60); });
  TkBitmap b;
  // Asking for 24 bits does not convert the 8-bit file; it is refused. The next call keeps depth
  // 0, which other tests load with, and changes the order instead.
  EXPECT_EQ(TkLoadBitmap(path.c_str(), &b, 24, TK_ORDER_BGR), TK_ERROR_UNSUPPORTED);
  EXPECT_EQ(TkLoadBitmap(path.c_str(), &b, 0, 0), TK_ERROR_UNSUPPORTED);
  EXPECT_EQ(b.pixels, nullptr);
}

// A record that held a picture lets it go when the next load succeeds or
// fails (the sanitizer build reports the leak otherwise), and is then empty.
TEST(TkLoadBitmap, ReleasesThePictureTheRecordHeld) {
  ScratchDir dir;
  const std::string first = dir.File("first.bmp");
  const std::string second = dir.File("second.bmp");
  // The two pictures differ in size, depth and palette, so fields left over from the first would
  // show in the record after the second load.
  WriteBmp(first, 9, 9, 24, {}, [](int, int) { return 0x123456u; });
  WriteBmp(second, 3, 2, 1, {{0, 0, 0}, {255, 255, 255}}, [](int x, int) { return uint32_t(x & 1); });
  TkBitmap b;
  ASSERT_EQ(TkLoadBitmap(first.c_str(), &b), TK_SUCCESS);
  // No TkFreeBitmap comes between the loads on purpose: releasing the first picture is the
  // loader's job.
  ASSERT_EQ(TkLoadBitmap(second.c_str(), &b), TK_SUCCESS);
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(b.bitsPerPixel, 1);
  // A load that fails before reading a byte must still empty the record; the old picture does not
  // survive it.
  EXPECT_EQ(TkLoadBitmap(dir.File("absent.bmp").c_str(), &b), TK_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.width, 0);
  // The failed load has already emptied the record, so both calls free an empty one, and the last
  // passes null. All three must do nothing.
  TkFreeBitmap(&b);
  TkFreeBitmap(&b);
  TkFreeBitmap(nullptr);
}

// A packed DIB in memory (a bitmap file without its 14-byte file header)
// loads as the file does: the same record, every field and pixel.
TEST(TkLoadBitmapMemory, ReadsWhatTheFileHolds) {
  struct Case {
    int bits;
    int width;
    int height;
  };
  const Case cases[] = {{1, 13, 5}, {4, 7, 3}, {8, 5, 4}, {24, 3, 6}, {8, 1, 1}};
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height);
    std::vector<Rgb> table;
    if (c.bits <= 8)
      for (int i = 0; i < (1 << c.bits); ++i) table.push_back({uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)});
    const std::string path = dir.File("depth.bmp");
    WriteBmp(path, c.width, c.height, c.bits, table, [&](int x, int y) {
      return c.bits == 24 ? uint32_t(x * 40) << 16 | uint32_t(y * 30) << 8 | uint32_t(x + y)
                          : uint32_t(x * 3 + y * 5) % (1u << c.bits);
    });
    const std::vector<uint8_t> file = ReadBytes(path);
    TkBitmap fromFile, fromMemory;
    ASSERT_EQ(TkLoadBitmap(path.c_str(), &fromFile), TK_SUCCESS);
    // The 14 bytes skipped hold the file header, including the offset of the pixels. The memory
    // loader therefore has to work out from the info header and colour table where the pixels
    // begin.
    ASSERT_EQ(TkLoadBitmapMemory(file.data() + 14, file.size() - 14, &fromMemory), TK_SUCCESS);
    EXPECT_EQ(fromMemory.width, fromFile.width);
    EXPECT_EQ(fromMemory.height, fromFile.height);
    EXPECT_EQ(fromMemory.bitsPerPixel, fromFile.bitsPerPixel);
    EXPECT_EQ(fromMemory.bytesPerLine, fromFile.bytesPerLine);
    EXPECT_EQ(fromMemory.colorCount, fromFile.colorCount);
    EXPECT_EQ(fromMemory.xPelsPerMeter, fromFile.xPelsPerMeter);
    // Comparing with the file's record is enough here, because ReadsEveryDepthTopRowFirst checks
    // the file loader against exact values.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(ColourAt(fromMemory, x, y), ColourAt(fromFile, x, y)) << "pixel " << x << "," << y;
    // Each record holds a picture of its own and is freed separately.
    TkFreeBitmap(&fromFile);
    TkFreeBitmap(&fromMemory);
  }
}

// The kept bad files whose fault lies past the file header are refused
// from memory with the same code, and a block cut short anywhere is a read
// error; the record is left empty.
TEST(TkLoadBitmapMemory, RefusesWhatTheFileLoaderRefuses) {
  // Five files of the longer list above are left out: the empty one, the one that is no bitmap,
  // the cut header and the two with a bad pixel offset.
  const char* const files[] = {
      "header_size_unknown.bmp",   "bits_7_per_pixel.bmp",        "zero_width.bmp",
      "zero_height.bmp",           "negative_width.bmp",          "planes_not_one.bmp",
      "colour_table_too_long.bmp", "truncated_colour_table.bmp",  "truncated_pixels.bmp",
      "core_header_12_bytes.bmp",  "bits_16_per_pixel.bmp",       "bits_32_per_pixel.bmp",
      "rle8_compressed.bmp",       "rle4_compressed.bmp",         "bitfields_compressed.bmp",
      "top_down_rows.bmp",         "dimensions_beyond_limit.bmp", "image_bytes_beyond_limit.bmp",
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string path = std::string(VELQUIN_TEST_DATA) + "/malformed/" + name;
    const std::vector<uint8_t> file = ReadBytes(path);
    // More than 14 bytes are needed both for the pointer past the file header and for the size,
    // which is unsigned and would wrap round to a huge number.
    ASSERT_GT(file.size(), 14u) << "fixture missing";
    TkBitmap fromFile, fromMemory;
    const int code = TkLoadBitmap(path.c_str(), &fromFile);
    // Guards the comparison below, which would also hold if both loaders wrongly accepted the
    // file.
    ASSERT_NE(code, TK_SUCCESS);
    EXPECT_EQ(TkLoadBitmapMemory(file.data() + 14, file.size() - 14, &fromMemory), code);
    EXPECT_EQ(fromMemory.pixels, nullptr);
    EXPECT_EQ(fromMemory.bitsPerPixel, 0);
  }

  ScratchDir dir;
  const std::string path = dir.File("grey.bmp");
  WriteBmp(path, 6, 5, 8, GreyTable(), [](int x, int y) { return uint32_t(x * 40 + y); });
  const std::vector<uint8_t> file = ReadBytes(path);
  const size_t dibBytes = file.size() - 14;
  // The cuts leave nothing, half the 40-byte header, the header alone, a colour table of 256 x 4
  // bytes short by one, and pixels short by one. Rows of 6 pixels are padded to 8 bytes, so that
  // last missing byte is mere padding and still counts as a read error.
  for (size_t cut : {size_t{0}, size_t{20}, size_t{40}, size_t{40 + 1024 - 1}, dibBytes - 1}) {
    SCOPED_TRACE(testing::Message() << "cut to " << cut << " of " << dibBytes << " bytes");
    TkBitmap b;
    EXPECT_EQ(TkLoadBitmapMemory(file.data() + 14, cut, &b), TK_ERROR_READ);
    EXPECT_EQ(b.pixels, nullptr);
  }
  TkBitmap b;
  // A null block is an invalid argument, unlike the valid pointer with length 0 above, which is a
  // read error.
  EXPECT_EQ(TkLoadBitmapMemory(nullptr, dibBytes, &b), TK_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(TkLoadBitmapMemory(file.data() + 14, dibBytes, nullptr), TK_ERROR_INVALID_ARGUMENT);
}
