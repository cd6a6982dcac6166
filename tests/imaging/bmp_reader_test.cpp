// BmpReader over tiny bitmap files built here byte by byte. Every file that
// must be rejected is also kept in data/malformed/ under a name that says
// its fault; the table checks that the kept file still holds the same bytes.
#include "plugin/imaging/bmp_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path kMalformed = fs::path(VELQUIN_TEST_DATA) / "malformed";

struct Colour {
  uint8_t red, green, blue;
};

// Little-endian bytes appended field by field.
struct Bytes {
  std::vector<uint8_t> data;

  Bytes& U8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& Raw(std::initializer_list<uint8_t> bytes) {
    data.insert(data.end(), bytes);
    return *this;
  }
  Bytes& Fill(size_t count, uint8_t v) {
    data.insert(data.end(), count, v);
    return *this;
  }
  // An RGBQUAD: blue, green, red, and a reserved byte that the reader drops.
  Bytes& Entry(Colour c) { return U8(c.blue).U8(c.green).U8(c.red).U8(0xAA); }
  Bytes& Entries(const std::vector<Colour>& colours) {
    for (Colour c : colours) Entry(c);
    return *this;
  }
  // The first count bytes only: a file cut short.
  Bytes& Keep(size_t count) {
    data.resize(count);
    return *this;
  }
};

struct HeaderFields {
  uint32_t offBits;
  uint32_t width;
  uint32_t height;
  uint16_t bitCount;
  uint32_t compression = 0;  // BI_RGB
  uint32_t clrUsed = 0;
  uint32_t infoSize = 40;
  uint8_t secondSignatureByte = 'M';
};

// BITMAPFILEHEADER (14 bytes) then BITMAPINFOHEADER (40 bytes).
Bytes Header(const HeaderFields& f) {
  Bytes b;
  b.U8('B')
      .U8(f.secondSignatureByte)  // 0 bfType
      .U32(0)                     // 2 bfSize: not used
      .U16(0)                     // 6 bfReserved1
      .U16(0)                     // 8 bfReserved2
      .U32(f.offBits)             // 10 bfOffBits
      .U32(f.infoSize)            // 14 biSize
      .U32(f.width)               // 18 biWidth
      .U32(f.height)              // 22 biHeight
      .U16(1)                     // 26 biPlanes
      .U16(f.bitCount)            // 28 biBitCount
      .U32(f.compression)         // 30 biCompression
      .U32(0)                     // 34 biSizeImage
      .U32(2835)                  // 38 biXPelsPerMeter (72 dpi)
      .U32(2835)                  // 42 biYPelsPerMeter
      .U32(f.clrUsed)             // 46 biClrUsed
      .U32(0);                    // 50 biClrImportant
  return b;
}

// The fields that a BITMAPV4HEADER adds after the 40 bytes: 68 bytes.
Bytes& V4Fields(Bytes& b) {
  return b
      .U32(0x00FF0000)  // bV4RedMask
      .U32(0x0000FF00)  // bV4GreenMask
      .U32(0x000000FF)  // bV4BlueMask
      .U32(0)           // bV4AlphaMask
      .U32(0x73524742)  // bV4CSType 'sRGB'
      .Fill(36, 0)      // bV4Endpoints: three CIEXYZ triples
      .U32(0)           // bV4GammaRed
      .U32(0)           // bV4GammaGreen
      .U32(0);          // bV4GammaBlue
}

// And those a BITMAPV5HEADER adds after the V4 fields: 16 bytes.
Bytes& V5Fields(Bytes& b) {
  return V4Fields(b)
      .U32(4)   // bV5Intent LCS_GM_IMAGES
      .U32(0)   // bV5ProfileData
      .U32(0)   // bV5ProfileSize
      .U32(0);  // bV5Reserved
}

std::vector<uint8_t> Rgb(const std::vector<Colour>& colours) {
  std::vector<uint8_t> out;
  for (Colour c : colours) out.insert(out.end(), {c.red, c.green, c.blue});
  return out;
}

constexpr Colour kInk{0x10, 0x20, 0x30};
constexpr Colour kPaper{0xF0, 0xE0, 0xD0};

std::vector<Colour> Ramp(int count) {
  std::vector<Colour> colours;
  for (int i = 0; i < count; ++i)
    colours.push_back(
        {static_cast<uint8_t>(i * 255 / count), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A)});
  return colours;
}

struct BmpCase {
  const char* name;
  std::vector<uint8_t> file;
  std::string errorText;
  int32_t width, height;                     // as the read leaves them
  std::vector<uint8_t> pixels;               // successes: top row first, red, green, blue
  std::optional<const char*> malformedFile;  // rejected files: kept under data/malformed/
};

// Test names and failure messages show a case by its name.
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

std::vector<BmpCase> Cases() {
  const std::vector<Colour> ramp16 = Ramp(16);
  const std::vector<Colour> ramp256 = Ramp(256);
  const std::vector<Colour> five = {
      {0x11, 0x12, 0x13}, {0x21, 0x22, 0x23}, {0x31, 0x32, 0x33}, {0x41, 0x42, 0x43}, {0x51, 0x52, 0x53}};
  const std::vector<Colour> three = {kInk, kPaper, {0x77, 0x88, 0x99}};
  Bytes v4 = Header({.offBits = 122, .width = 2, .height = 1, .bitCount = 24, .infoSize = 108});
  Bytes v5 = Header({.offBits = 138, .width = 1, .height = 1, .bitCount = 24, .infoSize = 124});

  return {
      {"Width3Rows24BitHaveThreePaddingBytes",
       Header({.offBits = 54, .width = 3, .height = 2, .bitCount = 24})
           .Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09})  // bottom row: blue, green, red × 3
           .Raw({0xEE, 0xEE, 0xEE})                                      // padding to 12
           .Raw({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19})  // top row
           .Raw({0xEE, 0xEE, 0xEE})
           .data,
       "OK",
       3,
       2,
       {0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0x19, 0x18, 0x17,   // output row 0: the file's last row
        0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07},  // red, green, blue
       {}},
      {"Width4Rows24BitHaveNoPadding",
       Header({.offBits = 54, .width = 4, .height = 2, .bitCount = 24})
           .Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C})  // bottom row
           .Raw({0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C})  // top row
           .data,
       "OK",
       4,
       2,
       {0x23, 0x22, 0x21, 0x26, 0x25, 0x24, 0x29, 0x28, 0x27, 0x2C, 0x2B, 0x2A,  //
        0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0x0C, 0x0B, 0x0A},
       {}},
      {"Width10Rows1BitUseTwoBytesAndTwoPadding",
       Header({.offBits = 62, .width = 10, .height = 2, .bitCount = 1})  // biClrUsed 0: 2 entries
           .Entry(kInk)                                                  // index 0
           .Entry(kPaper)                                                // index 1
           .Raw({0xA0, 0xFF})  // bottom row 1010 0000 11: the second byte's low 6 bits are unused
           .Raw({0xEE, 0xEE})  // padding
           .Raw({0x0F, 0x7F})  // top row 0000 1111 01: a fresh byte, not the bits left over
           .Raw({0xEE, 0xEE})
           .data,
       "OK",
       10,
       2,
       Rgb({kInk,   kInk, kInk,   kInk, kPaper, kPaper, kPaper, kPaper, kInk,   kPaper,  //
            kPaper, kInk, kPaper, kInk, kInk,   kInk,   kInk,   kInk,   kPaper, kPaper}),
       {}},
      {"ClrUsed0At4BitsReads16Entries",
       Header({.offBits = 54 + 16 * 4, .width = 3, .height = 1, .bitCount = 4})
           .Entries(ramp16)
           .Raw({0x1F, 0x80})  // indices 1, 15, 8; the low nibble unused
           .Raw({0xEE, 0xEE})  // padding
           .data,
       "OK",
       3,
       1,
       Rgb({ramp16[1], ramp16[15], ramp16[8]}),
       {}},
      {"ClrUsed5Reads5EntriesThenSkipsToOffBits",
       Header({.offBits = 54 + 16 * 4, .width = 2, .height = 1, .bitCount = 4, .clrUsed = 5})
           .Entries(five)
           .Fill(11 * 4, 0xEE)             // gap where 16 entries would end; index 0xE would be out of range
           .Raw({0x40, 0xEE, 0xEE, 0xEE})  // indices 4, 0; padding
           .data,
       "OK",
       2,
       1,
       Rgb({five[4], five[0]}),
       {}},
      {"ClrUsed0At8BitsReads256Entries",
       Header({.offBits = 54 + 256 * 4, .width = 3, .height = 1, .bitCount = 8})
           .Entries(ramp256)
           .Raw({0x00, 0xFF, 0x80})  // indices 0, 255, 128
           .Raw({0xEE})              // padding
           .data,
       "OK",
       3,
       1,
       Rgb({ramp256[0], ramp256[255], ramp256[128]}),
       {}},
      {"PaletteLongerThanTheBitsReachIsRead",
       Header({.offBits = 54 + 3 * 4, .width = 2, .height = 1, .bitCount = 1, .clrUsed = 3})
           .Entries(three)
           .Raw({0x80, 0xEE, 0xEE, 0xEE})  // indices 1, 0; padding
           .data,
       "OK",
       2,
       1,
       Rgb({three[1], three[0]}),
       {}},
      {"GapBeforeOffBitsIsSkippedAndPaddingCountsFromIt",
       Header({.offBits = 57, .width = 1, .height = 2, .bitCount = 24})
           .Raw({0xEE, 0xEE, 0xEE})        // gap: 3 bytes, so rows do not start on a multiple of 4
           .Raw({0x01, 0x02, 0x03, 0xEE})  // bottom row and its padding byte, counted from bfOffBits
           .Raw({0x04, 0x05, 0x06, 0xEE})  // top row
           .data,
       "OK",
       1,
       2,
       {0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
       {}},
      {"InfoHeaderOf108BytesIsReadAs40",
       V4Fields(v4)
           .Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06})  // row
           .Raw({0xEE, 0xEE})                          // padding
           .data,
       "OK",
       2,
       1,
       {0x03, 0x02, 0x01, 0x06, 0x05, 0x04},
       {}},
      {"InfoHeaderOf124BytesIsReadAs40",
       V5Fields(v5)
           .Raw({0x01, 0x02, 0x03, 0xEE})  // row and padding
           .data,
       "OK",
       1,
       1,
       {0x03, 0x02, 0x01},
       {}},
      {"HeightZeroGivesAnEmptyPicture",
       Header({.offBits = 54, .width = 5, .height = 0, .bitCount = 24}).data,
       "OK",
       5,
       0,
       {},
       {}},
      {"WidthZeroReadsNoRowsWhateverTheHeight",
       Header({.offBits = 54, .width = 0, .height = 0x7FFFFFFF, .bitCount = 24}).data,
       "OK",
       0,
       0x7FFFFFFF,
       {},
       {}},

      {"EmptyFile", {}, "Read Error!", 0, 0, {}, "bmp_empty.bmp"},
      {"SignatureBA",
       Header({.offBits = 54, .width = 1, .height = 1, .bitCount = 24, .secondSignatureByte = 'A'}).data,
       "Not a valid BMP File",
       0,
       0,
       {},
       "bmp_signature_ba.bmp"},
      {"TruncatedHeader",
       Header({.offBits = 54, .width = 1, .height = 1, .bitCount = 24}).Keep(30).data,
       "Read Error!",
       0,
       0,
       {},
       "bmp_truncated_header.bmp"},
      {"Compressed",
       Header({.offBits = 54 + 4, .width = 1, .height = 1, .bitCount = 8, .compression = 1, .clrUsed = 1})  // BI_RLE8
           .Entry(kInk)
           .Raw({0x01, 0x00, 0x00, 0x01})  // one run of index 0, end of bitmap
           .data,
       "This is a compressed file.",
       0,
       0,
       {},
       "bmp_compressed_rle8.bmp"},
      {"SixteenBitPixels",
       Header({.offBits = 54, .width = 1, .height = 1, .bitCount = 16}).Raw({0x1F, 0x7C, 0xEE, 0xEE}).data,
       "Unsupported bit count",
       0,
       0,
       {},
       "bmp_16_bit.bmp"},
      {"ThirtyTwoBitPixels",
       Header({.offBits = 54, .width = 1, .height = 1, .bitCount = 32}).Raw({0x01, 0x02, 0x03, 0x00}).data,
       "Unsupported bit count",
       0,
       0,
       {},
       "bmp_32_bit.bmp"},
      {"TruncatedPalette",
       Header({.offBits = 54 + 4 * 4, .width = 1, .height = 1, .bitCount = 8, .clrUsed = 4})
           .Entry(kInk)
           .Entry(kPaper)
           .Raw({0x01})  // the third entry's blue, then the end
           .data,
       "Read Error!",
       0,
       0,
       {},
       "bmp_truncated_palette.bmp"},
      {"PaletteSizeBeyond32Bits",
       Header({.offBits = 54, .width = 1, .height = 1, .bitCount = 8, .clrUsed = 0x40000000}).data,  // 4 × = 2^32
       "Out of memory",
       0,
       0,
       {},
       "bmp_palette_beyond_32_bits.bmp"},
      {"PaletteEndingBeyondTheLargestOffBits",
       Header({.offBits = 0x7FFFFFFF, .width = 1, .height = 1, .bitCount = 8, .clrUsed = 0x20000000}).data,
       "Corrupt palette",
       0,
       0,
       {},
       "bmp_palette_beyond_largest_offset.bmp"},
      {"HugePaletteInATinyFile",
       Header({.offBits = 0x7FFFFFFF, .width = 1, .height = 1, .bitCount = 8, .clrUsed = 0x1FFFFFF0})
           .Entry(kInk)
           .Entry(kPaper)  // and then the end, 2 GB early
           .data,
       "Read Error!",
       0,
       0,
       {},
       "bmp_huge_palette_tiny_file.bmp"},
      {"OffBitsInsideThePalette",
       Header({.offBits = 54 + 4, .width = 1, .height = 1, .bitCount = 8, .clrUsed = 2})
           .Entry(kInk)
           .Entry(kPaper)
           .Raw({0x00, 0xEE, 0xEE, 0xEE})
           .data,
       "Corrupt palette",
       0,
       0,
       {},
       "bmp_offbits_inside_palette.bmp"},
      {"OffBitsInsideTheHeader",
       Header({.offBits = 50, .width = 1, .height = 1, .bitCount = 24}).Raw({0x01, 0x02, 0x03, 0xEE}).data,
       "Corrupt palette",
       0,
       0,
       {},
       "bmp_offbits_inside_header.bmp"},
      {"PixelDataBeyondTheEnd",
       Header({.offBits = 1000, .width = 1, .height = 1, .bitCount = 24}).data,
       "Read Error",
       0,
       0,
       {},
       "bmp_pixel_data_beyond_end.bmp"},
      {"TopDownRows",
       Header({.offBits = 54, .width = 2, .height = static_cast<uint32_t>(-2), .bitCount = 24})
           .Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE})
           .Raw({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xEE, 0xEE})
           .data,
       "Memory alloc Failed",
       2,
       -2,
       {},
       "bmp_top_down.bmp"},
      {"NegativeWidth",
       Header({.offBits = 54, .width = static_cast<uint32_t>(-1), .height = 1, .bitCount = 24})
           .Raw({0x01, 0x02, 0x03, 0xEE})
           .data,
       "Memory alloc Failed",
       -1,
       1,
       {},
       "bmp_negative_width.bmp"},
      {"SizeBeyond32Bits",
       Header({.offBits = 54, .width = 65536, .height = 21846, .bitCount = 24}).data,  // 4,295,098,368 bytes
       "Memory alloc Failed",
       65536,
       21846,
       {},
       "bmp_size_beyond_32_bits.bmp"},
      {"Truncated24BitRow",
       Header({.offBits = 54, .width = 4, .height = 2, .bitCount = 24})
           .Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C})  // bottom row
           .Raw({0x21, 0x22, 0x23, 0x24, 0x25})  // top row: a pixel and two thirds, then the end
           .data,
       "Read Error",
       4,
       2,
       {},
       "bmp_truncated_24_bit_row.bmp"},
      {"Truncated8BitRow",
       Header({.offBits = 54 + 4, .width = 4, .height = 1, .bitCount = 8, .clrUsed = 1})
           .Entry(kInk)
           .Raw({0x00, 0x00})  // two of four indices
           .data,
       "Read Error",
       4,
       1,
       {},
       "bmp_truncated_8_bit_row.bmp"},
      {"TruncatedRowPadding",
       Header({.offBits = 54, .width = 3, .height = 1, .bitCount = 24})
           .Raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09})
           .Raw({0xEE})  // one of three padding bytes
           .data,
       "Read Error",
       3,
       1,
       {},
       "bmp_truncated_row_padding.bmp"},
      {"PaletteIndexOutOfRange",
       Header({.offBits = 54 + 2 * 4, .width = 2, .height = 1, .bitCount = 4, .clrUsed = 2})
           .Entry(kInk)
           .Entry(kPaper)
           .Raw({0x05, 0xEE, 0xEE, 0xEE})  // indices 0 and 5 of 2 entries
           .data,
       "Palette index out of range",
       2,
       1,
       {},
       "bmp_palette_index_out_of_range.bmp"},
  };
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What one read gave.
struct ReadResult {
  bool nonNull;
  std::string errorText;
  int32_t bytesRead;
  int32_t width, height;
  std::vector<uint8_t> pixels;
};

ReadResult Read(const fs::path& path) {
  BmpReader reader;
  int32_t width = 77, height = 77;
  RgbImage* image = reader.ReadBmp(path.c_str(), width, height);
  ReadResult result{image != nullptr, reader.errorText, reader.bytesRead, width, height, {}};
  if (image && width > 0 && height > 0) result.pixels.assign(image, image + size_t(width) * size_t(height) * 3);
  FreeRgbImage(image);
  return result;
}

// The same read through ReadBmpRows, its rows turned into the picture
// ReadBmp gives (red first, top row first), for the two to be compared;
// `bottom` gets the bytes of the picture's bottom row as the rows hold it.
// `rows` is left pointing at the buffer, which is freed.
ReadResult ReadStored(const fs::path& path, PictureRows& rows, std::vector<uint8_t>& bottom) {
  BmpReader reader;
  int32_t width = 77, height = 77;
  uint8_t* buffer = reader.ReadBmpRows(path.c_str(), width, height, rows);
  ReadResult result{buffer != nullptr, reader.errorText, reader.bytesRead, width, height, {}};
  if (buffer && width > 0 && height > 0) {
    bottom.assign(rows.Row(rows.height - 1), rows.Row(rows.height - 1) + size_t(width) * 3);
    EXPECT_EQ(rows.width, static_cast<uint32_t>(width));
    EXPECT_EQ(rows.height, static_cast<uint32_t>(height));
    for (uint32_t y = 0; y < rows.height; ++y) {
      const uint8_t* p = rows.Row(y);
      for (uint32_t x = 0; x < rows.width; ++x, p += 3) {
        const bool bgr = rows.order == PixelOrder::Bgr;
        result.pixels.insert(result.pixels.end(), {p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]});
      }
    }
  }
  FreeRgbImage(buffer);
  return result;
}

void ExpectSameRead(const ReadResult& a, const ReadResult& b) {
  EXPECT_EQ(a.nonNull, b.nonNull);
  EXPECT_EQ(a.errorText, b.errorText);
  EXPECT_EQ(a.bytesRead, b.bytesRead);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_TRUE(a.pixels == b.pixels) << "the pixels differ";
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "velquin-bmp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class BmpReaderCases : public testing::TestWithParam<BmpCase> {
 protected:
  TempFolder folder_;
};

TEST_P(BmpReaderCases, ReadsAsTheFileSays) {
  const BmpCase& c = GetParam();
  const fs::path path = folder_.path() / "case.bmp";
  WriteFileBytes(path, c.file);

  const ReadResult result = Read(path);
  EXPECT_EQ(result.errorText, c.errorText);
  EXPECT_EQ(result.width, c.width);
  EXPECT_EQ(result.height, c.height);
  if (c.errorText == "OK") {
    EXPECT_TRUE(result.nonNull);
    EXPECT_EQ(result.pixels, c.pixels);
    // Every byte of the file is consumed, none twice.
    EXPECT_EQ(result.bytesRead, static_cast<int32_t>(c.file.size()));
  } else {
    EXPECT_FALSE(result.nonNull);
  }

  if (c.malformedFile) {
    const fs::path kept = kMalformed / *c.malformedFile;
    EXPECT_EQ(ReadFileBytes(kept), c.file) << kept << " no longer holds this case's bytes";
    EXPECT_EQ(Read(kept).errorText, c.errorText);
  }
}

INSTANTIATE_TEST_SUITE_P(BmpReader, BmpReaderCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

TEST(BmpReader, MissingFileNamesThePath) {
  TempFolder folder;
  const std::string path = (folder.path() / "absent" / "test.bmp").string();
  const ReadResult result = Read(path);
  EXPECT_FALSE(result.nonNull);
  EXPECT_EQ(result.errorText, "Can't open file for reading :\n" + path);
  EXPECT_EQ(result.width, 0);
  EXPECT_EQ(result.height, 0);
}

TEST(BmpReader, EveryReadStartsAfresh) {
  TempFolder folder;
  const fs::path bad = folder.path() / "bad.bmp";
  const fs::path good = folder.path() / "good.bmp";
  WriteFileBytes(bad, Header({.offBits = 54, .width = 1, .height = 1, .bitCount = 24}).Raw({0x01, 0x02}).data);
  const std::vector<uint8_t> goodBytes =
      Header({.offBits = 54, .width = 1, .height = 1, .bitCount = 24}).Raw({0x01, 0x02, 0x03, 0xEE}).data;
  WriteFileBytes(good, goodBytes);

  BmpReader reader;
  EXPECT_EQ(reader.errorText, "OK");
  int32_t width = 0, height = 0;
  EXPECT_EQ(reader.ReadBmp(bad.c_str(), width, height), nullptr);
  EXPECT_EQ(reader.errorText, "Read Error");
  RgbImage* image = reader.ReadBmp(good.c_str(), width, height);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(reader.errorText, "OK");
  EXPECT_EQ(reader.bytesRead, static_cast<int32_t>(goodBytes.size()));
  EXPECT_EQ(std::vector<uint8_t>(image, image + 3), (std::vector<uint8_t>{0x03, 0x02, 0x01}));
  FreeRgbImage(image);
}

// Files kept because they once broke the reader, or because they must be
// refused, all fail cleanly: null, a failure text, nothing leaked.
TEST(BmpReader, EveryMalformedFileFailsCleanly) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(kMalformed)) {
    if (entry.path().filename().string().rfind("bmp_", 0) != 0) continue;
    SCOPED_TRACE(entry.path().string());
    const ReadResult result = Read(entry.path());
    EXPECT_FALSE(result.nonNull);
    EXPECT_NE(result.errorText, "OK");
    ++seen;
  }
  EXPECT_GT(seen, 0) << "no bmp_* fixtures under " << kMalformed;
}

// Bitmaps written by an independent tool read as that tool reads them, at
// every depth the reader takes; width 37 pads each kind of row differently.
TEST(BmpReader, AgreesWithAnIndependentReaderAtEveryDepth) {
  struct Case {
    uint16_t bitCount;
    const char* options;
  };
  const Case cases[] = {
      {1, "-type bilevel"},
      {4, "-colors 16 -type palette -compress none"},
      {8, "-colors 200 -type palette -compress none"},
      {24, "-type truecolor"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bitCount) + " bits");
    const fs::path bmp = folder.path() / (std::to_string(c.bitCount) + ".bmp");
    const fs::path rgb = folder.path() / (std::to_string(c.bitCount) + ".rgb");
    const std::string make = "convert -size 37x23 -seed 7 plasma:fractal " + std::string(c.options) +
                             " 'BMP3:" + bmp.string() + "' && convert '" + bmp.string() +
                             "' -depth 8 'rgb:" + rgb.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::vector<uint8_t> file = ReadFileBytes(bmp);
    ASSERT_GE(file.size(), 54u);
    ASSERT_EQ(file[28] | file[29] << 8, c.bitCount) << "the tool wrote another depth";

    const ReadResult result = Read(bmp);
    ASSERT_EQ(result.errorText, "OK");
    EXPECT_EQ(result.width, 37);
    EXPECT_EQ(result.height, 23);
    EXPECT_EQ(result.bytesRead, static_cast<int32_t>(file.size()));
    EXPECT_EQ(result.pixels, ReadFileBytes(rgb));
  }
}

// A file cut short anywhere fails as a read of one byte at a time would:
// the signature, the palette, the gap before the pixels, a pixel byte or a
// padding byte counts the bytes the file held and the one that was missing;
// a header field counts its full width. Width and height are set only once
// the pixel data has been reached.
TEST(BmpReader, AFileCutShortAnywhereCountsAsAByteByByteRead) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const std::vector<Case> cases = {
      // Three pixels of 9 bytes and 3 bytes of padding per row.
      {"24 bits, width 3", Header({.offBits = 54, .width = 3, .height = 2, .bitCount = 24}).Fill(24, 0x41).data},
      // Two bytes of pixels and two of padding per row.
      {"1 bit, width 10",
       Header({.offBits = 62, .width = 10, .height = 3, .bitCount = 1}).Entry(kInk).Entry(kPaper).Fill(12, 0x5A).data},
      // Five palette entries, then a gap of 8 bytes up to the pixels.
      {"4 bits, 5 entries and a gap", Header({.offBits = 82, .width = 5, .height = 2, .bitCount = 4, .clrUsed = 5})
                                          .Entries({kInk, kPaper, kInk, kPaper, kInk})
                                          .Fill(8, 0xEE)
                                          .Raw({0x01, 0x23, 0x40, 0xEE, 0x43, 0x21, 0x00, 0xEE})
                                          .data},
      // A 24-bit file with a gap of 16 bytes.
      {"24 bits, a gap", Header({.offBits = 70, .width = 4, .height = 1, .bitCount = 24}).Fill(16, 0).Fill(12, 7).data},
  };
  // Where each header field ends, in file order.
  const size_t fieldEnds[] = {2, 6, 8, 10, 14, 18, 22, 26, 28, 30, 34, 38, 42, 46, 50, 54};
  TempFolder folder;
  const fs::path path = folder.path() / "short.bmp";
  for (const Case& c : cases) {
    const uint32_t offBits = c.file[10] | c.file[11] << 8;
    const size_t paletteEnd = 54 + 4 * size_t{c.file[28] == 24 ? 0u : (c.file[46] ? c.file[46] : 1u << c.file[28])};
    WriteFileBytes(path, c.file);
    ASSERT_EQ(Read(path).errorText, "OK") << c.name;
    for (size_t kept = 0; kept < c.file.size(); ++kept) {
      SCOPED_TRACE(std::string(c.name) + ", cut after " + std::to_string(kept) + " bytes");
      WriteFileBytes(path, std::vector<uint8_t>(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(kept)));
      const ReadResult result = Read(path);
      EXPECT_FALSE(result.nonNull);
      size_t counted = kept + 1;
      if (kept >= 2 && kept < 54) counted = *std::upper_bound(std::begin(fieldEnds), std::end(fieldEnds), kept);
      EXPECT_EQ(result.bytesRead, static_cast<int32_t>(counted));
      EXPECT_EQ(result.errorText, kept < paletteEnd ? "Read Error!" : "Read Error");
      const bool pixelsReached = kept >= offBits;
      EXPECT_EQ(result.width, pixelsReached ? c.file[18] : 0);
      EXPECT_EQ(result.height, pixelsReached ? c.file[22] : 0);
    }
  }
}

// A pixel that names an entry beyond the palette stops the read at its own
// byte, before any byte after it is counted.
TEST(BmpReader, AnIndexBeyondThePaletteCountsUpToItsByte) {
  TempFolder folder;
  const fs::path path = folder.path() / "index.bmp";
  // 8 bits, 3 entries, width 6: the row's fourth byte names entry 7.
  const std::vector<uint8_t> file = Header({.offBits = 66, .width = 6, .height = 2, .bitCount = 8, .clrUsed = 3})
                                        .Entries({kInk, kPaper, kInk})
                                        .Raw({0, 1, 2, 0, 1, 2, 0, 0})
                                        .Raw({0, 1, 2, 7, 1, 2, 0, 0})
                                        .data;
  WriteFileBytes(path, file);
  const ReadResult result = Read(path);
  EXPECT_FALSE(result.nonNull);
  EXPECT_EQ(result.errorText, "Palette index out of range");
  EXPECT_EQ(result.bytesRead, 66 + 8 + 4);
}

// The engine's intermediate files come near 10,000,000 bytes; no limit of
// the reader's may refuse them.
TEST(BmpReader, ReadsAPictureNearTheEnginesSizeLimit) {
  TempFolder folder;
  const fs::path path = folder.path() / "large.bmp";
  constexpr uint32_t kWidth = 2001, kHeight = 1665;  // 9,994,995 bytes of pixels; rows padded by 1
  Bytes file = Header({.offBits = 54, .width = kWidth, .height = kHeight, .bitCount = 24});
  for (uint32_t row = 0; row < kHeight; ++row) {  // bottom row first
    for (uint32_t x = 0; x < kWidth; ++x) file.U8(x & 0xFF).U8(row & 0xFF).U8((x + row) & 0xFF);
    file.Fill(1, 0xEE);
  }
  WriteFileBytes(path, file.data);

  const ReadResult result = Read(path);
  ASSERT_EQ(result.errorText, "OK");
  ASSERT_EQ(result.pixels.size(), size_t{kWidth} * kHeight * 3);
  EXPECT_EQ(result.bytesRead, static_cast<int32_t>(file.data.size()));
  for (uint32_t y : {0u, 1u, kHeight / 2, kHeight - 1}) {
    for (uint32_t x : {0u, 1u, kWidth / 2, kWidth - 1}) {
      const uint32_t fileRow = kHeight - 1 - y;
      const uint8_t* p = &result.pixels[(size_t{y} * kWidth + x) * 3];
      EXPECT_EQ(p[0], (x + fileRow) & 0xFF) << x << "," << y;
      EXPECT_EQ(p[1], fileRow & 0xFF) << x << "," << y;
      EXPECT_EQ(p[2], x & 0xFF) << x << "," << y;
    }
  }
}

// 24-bit rows are read many at a time: a picture of several such blocks
// comes out whole, every row in its place, and a file cut short in a later
// block, at a row's end, inside a row or inside its padding, still counts
// as a read of one byte at a time.
TEST(BmpReader, ReadsManyRowsAtATimeAsOneByteAtATime) {
  TempFolder folder;
  const fs::path path = folder.path() / "rows.bmp";
  constexpr uint32_t kWidth = 1001, kHeight = 150;  // rows of 3003 bytes and 1 of padding, about 450 kB
  constexpr size_t kFileRow = 3004;
  Bytes file = Header({.offBits = 54, .width = kWidth, .height = kHeight, .bitCount = 24});
  std::vector<uint8_t> expected(size_t{kWidth} * kHeight * 3);
  for (uint32_t row = 0; row < kHeight; ++row) {  // bottom row first
    uint8_t* out = &expected[size_t{kHeight - 1 - row} * kWidth * 3];
    for (uint32_t x = 0; x < kWidth; ++x, out += 3) {
      const uint8_t blue = x & 0xFF, green = row & 0xFF, red = (x * 7 + row * 3) & 0xFF;
      file.U8(blue).U8(green).U8(red);
      out[0] = red;
      out[1] = green;
      out[2] = blue;
    }
    file.Fill(1, 0xEE);
  }
  WriteFileBytes(path, file.data);
  const ReadResult whole = Read(path);
  ASSERT_EQ(whole.errorText, "OK");
  EXPECT_EQ(whole.bytesRead, static_cast<int32_t>(file.data.size()));
  EXPECT_TRUE(whole.pixels == expected) << "a row is out of place or its pixels out of order";

  for (const size_t kept : {54 + 43 * kFileRow, 54 + 44 * kFileRow, 54 + 44 * kFileRow + 1, 54 + 100 * kFileRow - 1,
                            54 + 100 * kFileRow + 1500, file.data.size() - 1}) {
    SCOPED_TRACE("cut after " + std::to_string(kept) + " bytes");
    WriteFileBytes(path,
                   std::vector<uint8_t>(file.data.begin(), file.data.begin() + static_cast<std::ptrdiff_t>(kept)));
    const ReadResult result = Read(path);
    EXPECT_FALSE(result.nonNull);
    EXPECT_EQ(result.errorText, "Read Error");
    EXPECT_EQ(result.bytesRead, static_cast<int32_t>(kept + 1));
  }
}

// ReadBmpRows reads every file as ReadBmp does: the same texts, counts,
// sizes and pixels, on the table's files, on every malformed file kept, on
// 24-bit files of every row padding and on each of them cut short anywhere,
// and on a file of more rows than one read takes.
// A 24-bit file's rows are the file's own, blue first, padded, top row
// first; an indexed file's are ReadBmp's picture.
TEST(BmpReader, ReadsRowsAsStoredAsReadBmpReadsThem) {
  TempFolder folder;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const BmpCase& c : Cases()) files.emplace_back(c.name, c.file);
  for (const auto& entry : fs::directory_iterator(kMalformed))
    if (entry.path().filename().string().rfind("bmp_", 0) == 0)
      files.emplace_back(entry.path().filename().string(), ReadFileBytes(entry.path()));
  for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 17u}) {
    Bytes file = Header({.offBits = 54, .width = width, .height = 3, .bitCount = 24});
    const size_t stride = (size_t{width} * 3 + 3) / 4 * 4;
    for (size_t i = 0; i < stride * 3; ++i) file.U8(static_cast<uint8_t>(i * 37 + 11));
    for (size_t kept = 54; kept <= file.data.size(); ++kept)
      files.emplace_back(
          "24 bits, width " + std::to_string(width) + ", " + std::to_string(kept) + " bytes",
          std::vector<uint8_t>(file.data.begin(), file.data.begin() + static_cast<std::ptrdiff_t>(kept)));
  }
  {
    // More rows than one read takes (1024), whole and cut short in the
    // first read's rows, at the second's first row and inside it.
    constexpr uint32_t kTall = 2100;
    Bytes file = Header({.offBits = 54, .width = 3, .height = kTall, .bitCount = 24});
    for (size_t i = 0; i < size_t{12} * kTall; ++i) file.U8(static_cast<uint8_t>(i * 13 + i / 12));
    for (const size_t kept : {file.data.size(), size_t{54 + 12 * 1000 + 5}, size_t{54 + 12 * 1024},
                              size_t{54 + 12 * 1500 + 11}, file.data.size() - 1})
      files.emplace_back(
          "24 bits, 2100 rows, " + std::to_string(kept) + " bytes",
          std::vector<uint8_t>(file.data.begin(), file.data.begin() + static_cast<std::ptrdiff_t>(kept)));
  }
  const fs::path path = folder.path() / "stored.bmp";
  int stored = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    WriteFileBytes(path, bytes);
    PictureRows rows;
    std::vector<uint8_t> bottom;
    const ReadResult asStored = ReadStored(path, rows, bottom);
    ExpectSameRead(asStored, Read(path));
    if (!asStored.nonNull) {
      EXPECT_EQ(rows.top, nullptr);
      continue;
    }
    const bool truecolour = bytes[28] == 24;
    EXPECT_EQ(rows.order, truecolour ? PixelOrder::Bgr : PixelOrder::Rgb);
    if (truecolour && asStored.width > 0 && asStored.height > 0) {
      // Each row its padded stride below the one above, the bottom row
      // being the first one stored, as stored.
      EXPECT_EQ(rows.step, static_cast<ptrdiff_t>((size_t(asStored.width) * 3 + 3) / 4 * 4));
      const uint32_t offBits = bytes[10] | bytes[11] << 8;
      EXPECT_TRUE(std::equal(bottom.begin(), bottom.end(), bytes.begin() + offBits));
      ++stored;
    }
  }
  EXPECT_GT(stored, 10);
}

}  // namespace
