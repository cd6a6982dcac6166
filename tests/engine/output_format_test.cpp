// The compression text is read once into the output format that every
// later decision uses: exact, case-sensitive matches only.
#include "plugin/engine/output_format.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputFormat, ReadsTheTextExactlyOnce) {
  struct Case {
    const char* text;
    OutputFormat format;
  };
  const Case cases[] = {
      {"BMP", {FormatKind::Bmp, TiffCoding::Group4}},
      {"JPEG", {FormatKind::Jpeg, TiffCoding::Group4}},
      {"TIFF None", {FormatKind::Tiff, TiffCoding::None}},
      {"TIFF PackBits", {FormatKind::Tiff, TiffCoding::PackBits}},
      {"TIFF Huffman's", {FormatKind::Tiff, TiffCoding::Huffman}},
      {"TIFF Group 3", {FormatKind::Tiff, TiffCoding::Group3}},
      {"TIFF Group 4", {FormatKind::Tiff, TiffCoding::Group4}},
      {"TIFF LZW", {FormatKind::Tiff, TiffCoding::Lzw}},
      // Not exactly one of the texts: TIFF, coded as Group 4.
      {"bmp", {FormatKind::Tiff, TiffCoding::Group4}},
      {"Jpeg", {FormatKind::Tiff, TiffCoding::Group4}},
      {"BMP ", {FormatKind::Tiff, TiffCoding::Group4}},
      {" JPEG", {FormatKind::Tiff, TiffCoding::Group4}},
      {"TIFF none", {FormatKind::Tiff, TiffCoding::Group4}},
      {"TIFF LZW ", {FormatKind::Tiff, TiffCoding::Group4}},
      {"Group 4", {FormatKind::Tiff, TiffCoding::Group4}},
      {"", {FormatKind::Tiff, TiffCoding::Group4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ParseOutputFormat(c.text), c.format);
    EXPECT_EQ(FormatKindOf(c.text), c.format.kind);
  }
}

}  // namespace
