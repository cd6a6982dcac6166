// "Convert all colors to black": only pure white stays white, in a DIB and
// on a whole page; without it light grey becomes a dither pattern.
#include "plugin/engine/black_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "conversion_support.h"
#include "plugin/engine/convert_page.h"

namespace {

using velquin_test::Picture;

// A 24-bit DIB of one row holding the pixels (blue, green, red each), the
// row padding marked.
HGLOBAL RowDib(const std::vector<std::array<uint8_t, 3>>& bgr, WORD bitCount = 24) {
  const size_t stride = (bgr.size() * bitCount + 31) / 32 * 4;
  HGLOBAL dib = ::GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + stride);
  auto* block = static_cast<uint8_t*>(::GlobalLock(dib));
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = static_cast<LONG>(bgr.size());
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  std::memcpy(block, &h, sizeof h);
  uint8_t* row = block + sizeof h;
  std::memset(row, 0xA5, stride);
  if (bitCount == 24)
    for (size_t i = 0; i < bgr.size(); ++i) std::memcpy(row + 3 * i, bgr[i].data(), 3);
  ::GlobalUnlock(dib);
  return dib;
}

std::vector<uint8_t> RowBytes(HGLOBAL dib) {
  const auto* block = static_cast<const uint8_t*>(::GlobalLock(dib));
  std::vector<uint8_t> bytes(block + sizeof(BITMAPINFOHEADER), block + ::GlobalSize(dib));
  ::GlobalUnlock(dib);
  return bytes;
}

TEST(BlackConversion, OnlyPureWhiteStaysWhite) {
  // Blue, green, red: (254, 255, 255) is red 254.
  HGLOBAL dib = RowDib({{255, 255, 254},
                        {255, 255, 255},
                        {254, 255, 255},
                        {255, 254, 255},
                        {0, 0, 0},
                        {200, 200, 200},
                        {255, 255, 255}});
  ASSERT_TRUE(BlackConversion(dib));
  const std::vector<uint8_t> bytes = RowBytes(dib);
  const std::vector<uint8_t> expected = {0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 21), expected);
  // Three padding bytes, untouched.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 21, bytes.end()), (std::vector<uint8_t>{0xA5, 0xA5, 0xA5}));
  ::GlobalFree(dib);
}

// Rows of white, four pixels told at once, each broken by one pixel a step
// from white (each channel in turn) at every place of the row and of its
// groups: that pixel alone becomes black, the white around it and the row
// padding stay, whatever the row's width.
TEST(BlackConversion, OneOffWhitePixelInAWhiteRowBecomesBlack) {
  for (size_t width : {1, 3, 4, 5, 8, 11, 13}) {
    for (size_t at = 0; at < width; ++at) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", pixel " << at);
      std::vector<std::array<uint8_t, 3>> row(width, {255, 255, 255});
      row[at][at % 3] = 254;
      HGLOBAL dib = RowDib(row);
      ASSERT_TRUE(BlackConversion(dib));
      const std::vector<uint8_t> bytes = RowBytes(dib);
      for (size_t i = 0; i < width; ++i) {
        const uint8_t expected = i == at ? 0 : 255;
        EXPECT_EQ(bytes[3 * i], expected) << i;
        EXPECT_EQ(bytes[3 * i + 1], expected) << i;
        EXPECT_EQ(bytes[3 * i + 2], expected) << i;
      }
      for (size_t b = 3 * width; b < bytes.size(); ++b) EXPECT_EQ(bytes[b], 0xA5) << "padding byte " << b;
      ::GlobalFree(dib);
    }
  }
}

TEST(BlackConversion, RefusesAnythingButA24BitDib) {
  HGLOBAL dib = RowDib({{1, 2, 3}, {4, 5, 6}}, 8);
  const std::vector<uint8_t> before = RowBytes(dib);
  EXPECT_FALSE(BlackConversion(dib));
  EXPECT_EQ(RowBytes(dib), before);
  ::GlobalFree(dib);
  EXPECT_FALSE(BlackConversion(nullptr));
}

// A DIB whose header claims more rows than its block holds is not touched
// beyond the block.
TEST(BlackConversion, RefusesRowsBeyondTheBlock) {
  HGLOBAL dib = RowDib({{1, 2, 3}});
  auto* h = static_cast<BITMAPINFOHEADER*>(::GlobalLock(dib));
  h->biHeight = 1000;
  ::GlobalUnlock(dib);
  EXPECT_FALSE(BlackConversion(dib));
  ::GlobalFree(dib);
}

// A page of light grey text and a panel of (254, 255, 255) beside a white
// one: with black conversion the text is solid black and so is the panel;
// the white panel stays white. Without it, the grey text is a pattern.
class LightGrey : public engine_test::ConversionTest {
 protected:
  static constexpr int kDpi = 100;
  AVDoc OpenLightGreyPage() {
    velquin_test::PdfPage page = velquin_test::LetterPage("");
    page.texts = {{72, 600, 72, "MMMMMMM", 0.85}};
    page.rects = {{72, 300, 144, 144, {254.0 / 255, 1, 1}}, {300, 300, 144, 144, velquin_test::kWhite}};
    pdf_ = File("grey.pdf");
    velquin_test::WriteFile(pdf_, velquin_test::MakePdf({page}));
    return OpenView(pdf_);
  }
  // The text's area: seven 72-point capitals from 72 points right and 600
  // points up; the panels' insides, 144 points square from 300 points up.
  static constexpr int kTextLeft = 100, kTextTop = 180, kTextWidth = 600, kTextHeight = 90;
  static constexpr int kPanelTop = 500, kPanelSize = 170, kOffWhiteLeft = 110, kWhiteLeft = 426;
  std::string pdf_;
};

TEST_F(LightGrey, BlackConversionMakesItSolidBlack) {
  AVDoc view = OpenLightGreyPage();
  const Picture reference = velquin_test::ReferenceRender(pdf_, 1, kDpi, dir_);
  // The reference's text really is light grey.
  EXPECT_GT(engine_test::MeanLuminance(reference, kTextLeft, kTextTop, kTextWidth, kTextHeight), 200);
  const struct {
    const char* format;
    const char* extension;
    int colour;
  } cases[] = {{"TIFF Group 4", ".tif", 0}, {"BMP", ".bmp", 0}, {"BMP", ".bmp", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " colour " << c.colour);
    const std::string output = File(std::string("black") + c.extension);
    PageConversionRequest r = Request(nullptr, output, c.format, kDpi);
    r.black = 1;
    r.colorOutput = c.colour;
    ASSERT_EQ(ConvertToFile(view, 0, r), 1);
    const Picture picture =
        std::string(c.extension) == ".tif" ? engine_test::ReadTiffPage(output) : engine_test::ReadBmpFile(output, dir_);
    ASSERT_EQ(picture.width, 850);
    EXPECT_TRUE(engine_test::OnlyBlackAndWhite(picture));
    // Every pixel of the text that is not pure white is black.
    size_t text = 0, black = 0;
    for (int y = kTextTop; y < kTextTop + kTextHeight; ++y)
      for (int x = kTextLeft; x < kTextLeft + kTextWidth; ++x) {
        const uint8_t* p = reference.At(x, y);
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
        ++text;
        black += picture.At(x, y)[0] == 0 ? 1 : 0;
      }
    EXPECT_GT(text, 5000u);
    // (The faintest antialiased edge pixels may fall either way.)
    EXPECT_GE(black, text * 98 / 100);
    // (254, 255, 255) is black, (255, 255, 255) white.
    EXPECT_EQ(engine_test::MeanLuminance(picture, kOffWhiteLeft, kPanelTop, kPanelSize, kPanelSize), 0);
    EXPECT_EQ(engine_test::MeanLuminance(picture, kWhiteLeft, kPanelTop, kPanelSize, kPanelSize), 255);
  }
}

TEST_F(LightGrey, WithoutBlackConversionItIsADitherPattern) {
  AVDoc view = OpenLightGreyPage();
  const std::string output = File("dithered.tif");
  PageConversionRequest r = Request(nullptr, output, "TIFF Group 4", kDpi);
  r.colorOutput = 0;
  ASSERT_EQ(ConvertToFile(view, 0, r), 1);
  const Picture picture = engine_test::ReadTiffPage(output);
  ASSERT_EQ(picture.width, 850);
  EXPECT_TRUE(engine_test::OnlyBlackAndWhite(picture));
  // Inside the capitals' strokes (solid grey 0.85, about 217): some black
  // pixels, most white.
  const Picture reference = velquin_test::ReferenceRender(pdf_, 1, kDpi, dir_);
  size_t grey = 0, black = 0;
  for (int y = kTextTop; y < kTextTop + kTextHeight; ++y)
    for (int x = kTextLeft; x < kTextLeft + kTextWidth; ++x) {
      const uint8_t* p = reference.At(x, y);
      if (p[0] < 210 || p[0] > 225) continue;
      ++grey;
      black += picture.At(x, y)[0] == 0 ? 1 : 0;
    }
  EXPECT_GT(grey, 2000u);
  EXPECT_GT(black, grey / 20);
  EXPECT_LT(black, grey / 3);
  // The (254, 255, 255) panel is as good as white: (nearly) no black.
  EXPECT_GT(engine_test::MeanLuminance(picture, kOffWhiteLeft, kPanelTop, kPanelSize, kPanelSize), 250);
}

}  // namespace
