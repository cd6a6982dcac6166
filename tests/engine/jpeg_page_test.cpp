// The JPEG page against the picture it must code: a JPEG file of a page
// holds exactly the bytes that the page's BMP file, read back red first and
// top row first and handed to WriteJpegFile, gives. The engine reads its
// temporary bitmap back as the file stores its rows; this is where any
// difference between the two ways would show.
#include <string>
#include <vector>

#include "conversion_support.h"
#include "plugin/engine/convert_page.h"
#include "plugin/imaging/bmp_reader.h"
#include "plugin/imaging/jpeg_writer.h"

namespace {

struct JpegPageCase {
  const char* what;
  double pageWidth, pageHeight;  // points
  float dpi;
  int black, colour, bits;
  int quality;
  int32_t width, height;  // pixels, as the page is drawn
};
void PrintTo(const JpegPageCase& c, std::ostream* os) { *os << c.what; }

// A page with colour everywhere: bands of colours across it, a heading and
// grey text, so that every mode (16 and 256 colours, the dither, all black)
// has something to do.
velquin_test::PdfPage ColourPage(double width, double height) {
  velquin_test::PdfPage page;
  page.width = width;
  page.height = height;
  const velquin_test::Rgb colours[] = {velquin_test::kRed, velquin_test::kGreen, velquin_test::kBlue,
                                       {0.9, 0.6, 0.2},    {0.3, 0.3, 0.3},      {0.7, 0.9, 1.0}};
  const int bands = 6;
  for (int i = 0; i < bands; ++i)
    page.rects.push_back({width * i / bands, height * (i % 3) / 4, width / (bands + 1), height / 3, colours[i]});
  page.texts.push_back({width / 10, height * 0.8, height / 12, "Heading", 0});
  page.texts.push_back({width / 10, height * 0.7, height / 20, "grey words", 0.5});
  return page;
}

class JpegPageTable : public engine_test::ConversionTest, public testing::WithParamInterface<JpegPageCase> {};

TEST_P(JpegPageTable, HoldsTheBytesOfTheBmpPagesPictureCoded) {
  const JpegPageCase& c = GetParam();
  AVDoc view = OpenPages({ColourPage(c.pageWidth, c.pageHeight)});
  auto convert = [&](const char* format, const std::string& output) {
    PageConversionRequest r = Request(nullptr, output, format, c.dpi);
    r.black = c.black;
    r.colorOutput = c.colour;
    r.colorBits = c.bits;
    r.jpegQuality = c.quality;
    EXPECT_EQ(ConvertToFile(view, 0, r), 1) << (messages_.empty() ? "" : messages_.front());
  };
  const std::string bmp = File("page.bmp"), jpeg = File("page.jpg"), expected = File("expected.jpg");
  convert("BMP", bmp);
  convert("JPEG", jpeg);
  host_.CloseDocumentView(view);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{});

  BmpReader reader;
  int32_t width = 0, height = 0;
  RgbImage* picture = reader.ReadBmp(bmp.c_str(), width, height);
  ASSERT_NE(picture, nullptr) << reader.errorText;
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  const bool written = WriteJpegFile(expected.c_str(), picture, width, height, c.quality);
  FreeRgbImage(picture);
  ASSERT_TRUE(written);
  const std::string bytes = velquin_test::ReadFile(jpeg);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(bytes == velquin_test::ReadFile(expected))
      << width << " x " << height << ": the JPEG page is not the BMP page's picture coded";
}

// Widths of every remainder by 4 (the bitmap file's row padding) and by 16
// (the coder's blocks), heights likewise; every colour mode of the JPEG
// path; the lowest, the usual and the highest quality.
INSTANTIATE_TEST_SUITE_P(JpegPage, JpegPageTable,
                         testing::Values(JpegPageCase{"Letter90Dpi24Bits", 612, 792, 90, 0, 1, 24, 75, 765, 990},
                                         JpegPageCase{"Width313Quality0", 300, 211, 75, 0, 1, 24, 0, 313, 220},
                                         JpegPageCase{"Width202Quality100", 97, 53, 150, 0, 1, 24, 100, 202, 110},
                                         JpegPageCase{"Width557Height51", 401, 37, 100, 0, 1, 24, 75, 557, 51},
                                         JpegPageCase{"OneColumn", 1.2, 300, 60, 0, 1, 24, 75, 1, 250},
                                         JpegPageCase{"Width237Colours256", 171, 131, 100, 0, 1, 8, 75, 237, 182},
                                         JpegPageCase{"Width239Colours16", 172, 131, 100, 0, 1, 4, 50, 239, 182},
                                         JpegPageCase{"Width241Dithered", 173.5, 131, 100, 0, 0, 24, 75, 241, 182},
                                         JpegPageCase{"Width242AllBlack", 174.5, 131, 100, 1, 1, 24, 90, 242, 182},
                                         JpegPageCase{"Width244Dithered", 176, 131, 100, 0, 0, 24, 30, 244, 182}),
                         [](const testing::TestParamInfo<JpegPageCase>& info) { return std::string(info.param.what); });

}  // namespace
