// ConvertPage against the real viewer host and real PDF files: every
// rotation drawn as MuPDF itself draws the page, every row of the path
// table in every format read back by independent readers (libtiff,
// tiffinfo, ImageMagick, file, djpeg), multi-page TIFF files and the
// resolution tags of a limited page.
#include "plugin/engine/convert_page.h"

#include <regex>

#include "conversion_support.h"
#include "tests/support/child_process.h"
#include "tests/support/corpus.h"

namespace {

using velquin_test::Picture;

constexpr int kDpi = 90;  // letter pages fall on whole pixels: 765 × 990
// Antialiased edges may differ by a few levels, and band and page edges
// move content by less than a pixel; nothing else may differ.
constexpr int kColourThreshold = 40;
constexpr double kColourFraction = 0.001;
// JPEG blurs edges and shifts colours a little.
constexpr int kJpegThreshold = 60;
constexpr double kJpegFraction = 0.02;

// A page whose every quarter looks different, so that a wrong turn or flip
// shows: a red square at the top left, a blue bar along the bottom, a green
// square right of the centre, a light grey panel, a heading and grey text.
velquin_test::PdfPage ShapesPage(int rotate = 0) {
  velquin_test::PdfPage page = velquin_test::LetterPage("Top left heading");
  page.rotate = rotate;
  page.rects = {{36, 648, 108, 108, velquin_test::kRed},
                {36, 36, 540, 36, velquin_test::kBlue},
                {400, 300, 150, 150, velquin_test::kGreen},
                {72, 420, 200, 120, {0.8, 0.8, 0.8}}};
  page.texts.push_back({72, 200, 18, "A grey line near the bottom", 0.5});
  return page;
}

std::string ShapesPdf(const velquin_test::ScratchDir& dir) {
  const std::string path = dir.File("shapes.pdf");
  velquin_test::WriteFile(path,
                          velquin_test::MakePdf({ShapesPage(0), ShapesPage(90), ShapesPage(180), ShapesPage(270)}));
  return path;
}

// The reference with every pixel that is not pure white turned black, as
// "Convert all colors to black" does.
Picture AllColoursBlack(Picture p) {
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    const bool white = p.rgb[i] == 255 && p.rgb[i + 1] == 255 && p.rgb[i + 2] == 255;
    if (!white) p.rgb[i] = p.rgb[i + 1] = p.rgb[i + 2] = 0;
  }
  return p;
}

class ConvertPageTest : public engine_test::ConversionTest {
 protected:
  // Converts page `index` (from 0) of the file into `output` and reads it
  // back; the result of ConvertPage must be 1.
  Picture ConvertAndRead(const std::string& pdf, int index, PageConversionRequest r, const std::string& output) {
    AVDoc view = OpenView(pdf);
    EXPECT_EQ(ConvertToFile(view, index, r), 1) << (messages_.empty() ? "" : messages_.front());
    host_.CloseDocumentView(view);
    return ReadOutput(r.format.kind, output);
  }

  Picture ReadOutput(FormatKind kind, const std::string& output) {
    if (kind == FormatKind::Bmp) return engine_test::ReadBmpFile(output, dir_);
    if (kind == FormatKind::Jpeg) return engine_test::ReadJpegFile(output, dir_);
    return engine_test::ReadTiffPage(output);
  }
};

// Rotations: the picture of a page with /Rotate 0, 90, 180 or 270 is the
// page as MuPDF shows it, in size within one pixel and in content.
struct RotationCase {
  const char* what;
  const char* file;  // null: the fixture
  int page;          // from 1
  const char* format;
  int dpi;
};
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.what; }

class Rotations : public ConvertPageTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(Rotations, MatchMuPdfsOwnRender) {
  const RotationCase& c = GetParam();
  if (c.file) VELQUIN_REQUIRE_CORPUS();
  const std::string pdf = c.file ? velquin_test::CorpusFile(c.file) : ShapesPdf(dir_);
  const std::string format = c.format;
  const std::string output = File(format == "BMP" ? "page.bmp" : format == "JPEG" ? "page.jpg" : "page.tif");
  const Picture picture =
      ConvertAndRead(pdf, c.page - 1, Request(nullptr, output, c.format, static_cast<float>(c.dpi)), output);
  ASSERT_FALSE(picture.Empty());
  // A TIFF page drawn in bands is the page drawn whole: images cut by a
  // band are decoded and placed as on the whole page.
  const Picture reference = velquin_test::ReferenceRender(pdf, c.page, c.dpi, dir_);
  EXPECT_NEAR(picture.width, reference.width, 1);
  EXPECT_NEAR(picture.height, reference.height, 1);
  const bool jpeg = format == "JPEG";
  EXPECT_LE(velquin_test::FractionUnlike(picture, reference, jpeg ? kJpegThreshold : kColourThreshold),
            jpeg ? kJpegFraction : kColourFraction);
  // And no part of the page is out of place: 8-pixel blocks keep their
  // mean shade.
  EXPECT_LE(engine_test::BlocksUnlike(picture, reference, 8, 16), 0.002);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

INSTANTIATE_TEST_SUITE_P(
    EveryRotation, Rotations,
    testing::Values(RotationCase{"FixtureTiff0", nullptr, 1, "TIFF None", kDpi},
                    RotationCase{"FixtureTiff90", nullptr, 2, "TIFF None", kDpi},
                    RotationCase{"FixtureTiff180", nullptr, 3, "TIFF PackBits", kDpi},
                    RotationCase{"FixtureTiff270", nullptr, 4, "TIFF None", kDpi},
                    RotationCase{"FixtureBmp0", nullptr, 1, "BMP", kDpi},
                    RotationCase{"FixtureBmp90", nullptr, 2, "BMP", kDpi},
                    RotationCase{"FixtureBmp180", nullptr, 3, "BMP", kDpi},
                    RotationCase{"FixtureBmp270", nullptr, 4, "BMP", kDpi},
                    RotationCase{"FixtureJpeg90", nullptr, 2, "JPEG", kDpi},
                    RotationCase{"FixtureJpeg270", nullptr, 4, "JPEG", kDpi},
                    // Four bands and a remainder at 300 dpi.
                    RotationCase{"FixtureTiff90ManyBands", nullptr, 2, "TIFF None", 300},
                    RotationCase{"FixtureTiff270ManyBands", nullptr, 4, "TIFF None", 300},
                    RotationCase{"CropBoxTiff0", "qpdf-boxes-rotate.pdf", 1, "TIFF None", kDpi},
                    RotationCase{"CropBoxTiff90", "qpdf-boxes-rotate.pdf", 2, "TIFF None", kDpi},
                    RotationCase{"CropBoxTiff180", "qpdf-boxes-rotate.pdf", 3, "TIFF None", kDpi},
                    RotationCase{"CropBoxTiff270", "qpdf-boxes-rotate.pdf", 4, "TIFF None", kDpi},
                    RotationCase{"CropBoxBmp90", "qpdf-boxes-rotate.pdf", 2, "BMP", kDpi},
                    RotationCase{"CropBoxBmp270", "qpdf-boxes-rotate.pdf", 4, "BMP", kDpi},
                    RotationCase{"AppearancesTiff90", "qpdf-manual-appearances.pdf", 2, "TIFF None", kDpi},
                    RotationCase{"AppearancesTiff180", "qpdf-manual-appearances.pdf", 5, "TIFF None", kDpi},
                    RotationCase{"AppearancesBmp270", "qpdf-manual-appearances.pdf", 8, "BMP", kDpi},
                    RotationCase{"ScanTiff270", "pdfcpu-hl1396-scan-rotated.pdf", 1, "TIFF None", kDpi},
                    RotationCase{"ScanBmp270", "pdfcpu-hl1396-scan-rotated.pdf", 1, "BMP", kDpi}),
    [](const testing::TestParamInfo<RotationCase>& info) { return std::string(info.param.what); });

// The scanned page with /Rotate 270 exported in colour at 100 dpi, whole
// (BMP) and in bands (TIFF): MuPDF's own render of the page, smooth.
class ScanExport : public ConvertPageTest, public testing::WithParamInterface<const char*> {};

TEST_P(ScanExport, IsMuPdfsOwnRender) {
  VELQUIN_REQUIRE_CORPUS();
  const std::string pdf = velquin_test::CorpusFile("pdfcpu-hl1396-scan-rotated.pdf");
  const std::string format = GetParam();
  const std::string output = File(format == "BMP" ? "page.bmp" : "page.tif");
  const Picture picture = ConvertAndRead(pdf, 5, Request(nullptr, output, GetParam(), 100), output);
  EXPECT_GE(velquin_test::Psnr(picture, velquin_test::ReferenceRender(pdf, 6, 100, dir_)), 30);
  EXPECT_GE(engine_test::DistinctColours(picture), 200u);
}

INSTANTIATE_TEST_SUITE_P(Colour, ScanExport, testing::Values("BMP", "TIFF None"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'B' ? "Bmp" : "TiffNone");
                         });

// The path table: every combination of format, "Convert all colors to
// black", colour output and colour depth, read back by independent readers.
enum class Pixels {
  AsDrawn,   // the reference's colours
  Reduced,   // at most maxColours colours, near the reference's
  Dithered,  // black and white, shades kept as patterns
  AllBlack,  // black and white, everything but white black
};

struct PathCase {
  const char* what;
  const char* format;
  int black;
  int colour;
  int bits;
  // What the file holds.
  int fileBits;  // TIFF: bits per sample; BMP: bits per pixel; JPEG: 0
  int samples;   // TIFF only
  int photometric;
  int compression;
  Pixels pixels;
  size_t maxColours;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.what; }

class PathTable : public ConvertPageTest, public testing::WithParamInterface<PathCase> {};

TEST_P(PathTable, WritesWhatTheTableSays) {
  const PathCase& c = GetParam();
  const std::string format = c.format;
  const bool tiff = format != "BMP" && format != "JPEG";
  const std::string pdf = ShapesPdf(dir_);
  const std::string output = File(format == "BMP" ? "page.bmp" : format == "JPEG" ? "page.jpg" : "page.tif");
  PageConversionRequest r = Request(nullptr, output, c.format, kDpi);
  r.black = c.black;
  r.colorOutput = c.colour;
  r.colorBits = c.bits;
  r.pageIndex = 2;
  r.pageCount = 5;
  const Picture picture = ConvertAndRead(pdf, 0, r, output);
  ASSERT_EQ(picture.width, 765);
  ASSERT_EQ(picture.height, 990);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});

  if (tiff) {
    TIFF* t = TIFFOpen(output.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint16_t bits = 0, samples = 0, photometric = 99, compression = 0, page = 0, pages = 0;
    float xres = 0, yres = 0;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_PAGENUMBER, &page, &pages);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    EXPECT_EQ(bits, c.fileBits);
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(photometric, c.photometric);
    EXPECT_EQ(compression, c.compression);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(pages, 5);
    EXPECT_EQ(xres, kDpi);
    EXPECT_EQ(yres, kDpi);
    EXPECT_EQ(TIFFNumberOfDirectories(t), 1);
    TIFFClose(t);
    std::string info;
    EXPECT_EQ(velquin_test::RunProgram({"tiffinfo", output}, &info), 0) << info;
    EXPECT_NE(info.find("Image Width: 765 Image Length: 990"), std::string::npos) << info;
    EXPECT_NE(info.find("Page Number: 2-5"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
  } else if (format == "BMP") {
    std::string described;
    EXPECT_EQ(velquin_test::RunProgram({"file", "-b", output}, &described), 0);
    EXPECT_NE(described.find("PC bitmap"), std::string::npos) << described;
    EXPECT_NE(described.find("765 x 990 x " + std::to_string(c.fileBits)), std::string::npos) << described;
  } else {
    std::string described;
    EXPECT_EQ(velquin_test::RunProgram({"identify", "-format", "%m %w %h %[colorspace]", output}, &described), 0);
    EXPECT_EQ(described, "JPEG 765 990 sRGB");
  }

  const Picture reference = velquin_test::ReferenceRender(pdf, 1, kDpi, dir_);
  const bool jpeg = format == "JPEG";
  switch (c.pixels) {
    case Pixels::AsDrawn:
      EXPECT_LE(velquin_test::FractionUnlike(picture, reference, jpeg ? kJpegThreshold : kColourThreshold),
                jpeg ? kJpegFraction : kColourFraction);
      break;
    case Pixels::Reduced:
      if (!jpeg) {
        EXPECT_LE(engine_test::DistinctColours(picture), c.maxColours);
      }
      // The page's own colours are among the 16 and the 256: only
      // antialiased edges and the greys change.
      EXPECT_LE(velquin_test::FractionUnlike(picture, reference, 100), 0.03);
      EXPECT_GT(engine_test::DistinctColours(picture), 4u);
      break;
    case Pixels::Dithered: {
      if (!jpeg) {
        EXPECT_TRUE(engine_test::OnlyBlackAndWhite(picture));
      }
      EXPECT_LE(engine_test::BlocksUnlike(picture, reference, 16, 40), 0.02);
      // The light grey panel (grey 0.8, 204) is a pattern: about a fifth
      // black.
      const double panel = engine_test::MeanLuminance(picture, 100, 330, 180, 90);
      EXPECT_GT(panel, 150);
      EXPECT_LT(panel, 240);
      break;
    }
    case Pixels::AllBlack: {
      if (!jpeg) {
        EXPECT_TRUE(engine_test::OnlyBlackAndWhite(picture));
      }
      EXPECT_LE(velquin_test::FractionUnlike(picture, AllColoursBlack(reference), jpeg ? 100 : 0), 0.005);
      EXPECT_LT(engine_test::MeanLuminance(picture, 100, 330, 180, 90), jpeg ? 10 : 0.5);
      break;
    }
  }
}

constexpr int kNone = COMPRESSION_NONE;
constexpr int kMinIsWhite = PHOTOMETRIC_MINISWHITE;
constexpr int kRgb = PHOTOMETRIC_RGB;

// TIFF pages of every coding: black and white (dithered, or everything
// black) in 1 bit, and colour in 24-bit RGB whatever the depth.
std::vector<PathCase> TiffCases() {
  struct Coding {
    const char* name;
    const char* format;
    int blackAndWhite;
    int colour;
  };
  const Coding codings[] = {
      {"None", "TIFF None", kNone, kNone},
      {"Huffman", "TIFF Huffman's", COMPRESSION_CCITTRLE, kNone},
      {"Group3", "TIFF Group 3", COMPRESSION_CCITTFAX3, kNone},
      {"Group4", "TIFF Group 4", COMPRESSION_CCITTFAX4, kNone},
      {"PackBits", "TIFF PackBits", COMPRESSION_PACKBITS, COMPRESSION_PACKBITS},
      {"Lzw", "TIFF LZW", COMPRESSION_LZW, kNone},
  };
  static std::vector<std::string> names;
  std::vector<PathCase> cases;
  names.reserve(std::size(codings) * 6);
  for (const Coding& k : codings) {
    auto add = [&](const std::string& what, int black, int colour, int bits, int fileBits, int samples, int photometric,
                   int compression, Pixels pixels, size_t colours) {
      names.push_back(std::string("Tiff") + k.name + what);
      cases.push_back({names.back().c_str(), k.format, black, colour, bits, fileBits, samples, photometric, compression,
                       pixels, colours});
    };
    add("Dithered", 0, 0, 24, 1, 1, kMinIsWhite, k.blackAndWhite, Pixels::Dithered, 2);
    add("AllBlack", 1, 0, 24, 1, 1, kMinIsWhite, k.blackAndWhite, Pixels::AllBlack, 2);
    add("Colour24", 0, 1, 24, 8, 3, kRgb, k.colour, Pixels::AsDrawn, 0);
    add("Colour256", 0, 1, 8, 8, 3, kRgb, k.colour, Pixels::Reduced, 256);
    add("Colour16", 0, 1, 4, 8, 3, kRgb, k.colour, Pixels::Reduced, 16);
    // Colour output and black together: a colour page, as its tags say.
    add("ColourIgnoresBlack", 1, 1, 24, 8, 3, kRgb, k.colour, Pixels::AsDrawn, 0);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Tiff, PathTable, testing::ValuesIn(TiffCases()),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(
    BmpAndJpeg, PathTable,
    testing::Values(PathCase{"Bmp24", "BMP", 0, 1, 24, 24, 0, 0, 0, Pixels::AsDrawn, 0},
                    PathCase{"Bmp8", "BMP", 0, 1, 8, 8, 0, 0, 0, Pixels::Reduced, 256},
                    PathCase{"Bmp4", "BMP", 0, 1, 4, 4, 0, 0, 0, Pixels::Reduced, 16},
                    PathCase{"BmpDithered", "BMP", 0, 0, 24, 1, 0, 0, 0, Pixels::Dithered, 2},
                    PathCase{"BmpAllBlack", "BMP", 1, 0, 24, 24, 0, 0, 0, Pixels::AllBlack, 2},
                    PathCase{"BmpColourAllBlack", "BMP", 1, 1, 8, 24, 0, 0, 0, Pixels::AllBlack, 2},
                    PathCase{"Jpeg24", "JPEG", 0, 1, 24, 0, 0, 0, 0, Pixels::AsDrawn, 0},
                    PathCase{"Jpeg256", "JPEG", 0, 1, 8, 0, 0, 0, 0, Pixels::Reduced, 256},
                    PathCase{"JpegDithered", "JPEG", 0, 0, 24, 0, 0, 0, 0, Pixels::Dithered, 2},
                    PathCase{"JpegAllBlack", "JPEG", 1, 0, 24, 0, 0, 0, 0, Pixels::AllBlack, 2},
                    PathCase{"JpegColourAllBlack", "JPEG", 1, 1, 24, 0, 0, 0, 0, Pixels::AllBlack, 2}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.what); });

// Two calls on one handle: a two-page file, pages numbered 0 and 1 of 2,
// each its own picture.
TEST_F(ConvertPageTest, TwoCallsOnOneHandleMakeATwoPageFile) {
  const std::string pdf = ShapesPdf(dir_);
  const std::string output = File("both.tif");
  AVDoc view = OpenView(pdf);
  TIFF* tiff = TIFFOpen(output.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  for (int i = 0; i < 2; ++i) {
    PageConversionRequest r = Request(nullptr, output, "TIFF Group 4", kDpi, tiff);
    r.colorOutput = 0;
    r.black = 1;
    r.pageIndex = i;
    r.pageCount = 2;
    EXPECT_EQ(ConvertToFile(view, i, r), 1);
  }
  TIFFClose(tiff);
  std::string info;
  EXPECT_EQ(velquin_test::RunProgram({"tiffinfo", output}, &info), 0) << info;
  EXPECT_NE(info.find("Page Number: 0-2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page Number: 1-2"), std::string::npos) << info;
  const Picture first = engine_test::ReadTiffPage(output, 0);
  const Picture second = engine_test::ReadTiffPage(output, 1);
  EXPECT_EQ(first.width, 765);
  EXPECT_EQ(first.height, 990);
  // The second page is turned a quarter: 990 wide.
  EXPECT_NEAR(second.width, 990, 1);
  EXPECT_NEAR(second.height, 765, 1);
  EXPECT_LE(velquin_test::FractionUnlike(first, AllColoursBlack(velquin_test::ReferenceRender(pdf, 1, kDpi, dir_)), 0),
            0.005);
  EXPECT_LE(velquin_test::FractionUnlike(second, AllColoursBlack(velquin_test::ReferenceRender(pdf, 2, kDpi, dir_)), 0),
            0.005);
  EXPECT_TRUE(messages_.empty());
}

// A page 30 inches wide asked for at 600 dpi is drawn at 400 dpi, and its
// resolution tags say so.
TEST_F(ConvertPageTest, AWidePageIsLimitedTo400DpiAndItsTagsSaySo) {
  velquin_test::PdfPage wide = ShapesPage();
  wide.width = 2160;
  wide.height = 72;
  wide.rects = {{0, 0, 1080, 72, velquin_test::kBlack}};
  wide.texts.clear();
  AVDoc view = OpenPages({wide});
  const std::string output = File("wide.tif");
  PageConversionRequest r = Request(nullptr, output, "TIFF Group 4", 600);
  r.colorOutput = 0;
  r.black = 1;
  EXPECT_EQ(ConvertToFile(view, 0, r), 1);
  std::string info;
  EXPECT_EQ(velquin_test::RunProgram({"tiffinfo", output}, &info), 0) << info;
  EXPECT_NE(info.find("Image Width: 12000 Image Length: 400"), std::string::npos) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Resolution: 400, 400"))) << info;
  const Picture picture = engine_test::ReadTiffPage(output);
  ASSERT_EQ(picture.width, 12000);
  // The left half black, the right half white.
  EXPECT_EQ(engine_test::MeanLuminance(picture, 0, 0, 5990, 400), 0);
  EXPECT_EQ(engine_test::MeanLuminance(picture, 6010, 0, 5990, 400), 255);
}

}  // namespace
