#include <gtest/gtest.h>

#include "plugin/engine/tiff_output.h"

// The worked cases: a letter page at 200 dpi in black and white and in
// colour, a colour page so wide that one row outgrows a strip, and the
// edges of the rule.
TEST(PlanTiffStrips, FollowsTheWorkedCases) {
  struct Case {
    int width;
    int height;
    bool colour;
    uint64_t imageBytes;
    uint64_t stripCount;
    uint32_t rowsPerStrip;
  };
  const Case cases[] = {
      {1700, 2200, false, 467'500, 28, 78},
      {1700, 2200, true, 11'220'000, 684, 3},
      {6000, 2200, true, 39'600'000, 2416, 10},  // one row: 18,000 bytes, more strips than rows
      {6000, 1, true, 18'000, 1, 1},             // a row over 16 KB, but one strip for one row
      {10, 10, false, 12, 1, 10},                // less than a strip: one strip of all rows
      {1700, 2200 * 1000, false, 467'500'000, 28'533, 77},
      {0, 0, false, 0, 1, 10},
      {-5, 100, true, 0, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.colour ? " colour" : " black and white"));
    const TiffStripPlan plan = PlanTiffStrips(c.width, c.height, c.colour);
    EXPECT_EQ(plan.imageBytes, c.imageBytes);
    EXPECT_EQ(plan.stripCount, c.stripCount);
    EXPECT_EQ(plan.rowsPerStrip, c.rowsPerStrip);
  }
}

// Every format text in both colour modes, texts outside the list, and texts
// that differ from a listed one only in case or spacing (compared exactly),
// as the text is read once and its coding tagged.
TEST(TiffCompression, FollowsTheTableByTextAndColourMode) {
  struct Case {
    const char* text;
    bool colour;
    uint16_t compression;
  };
  const Case cases[] = {
      {"TIFF None", false, COMPRESSION_NONE},
      {"TIFF None", true, COMPRESSION_NONE},
      {"TIFF PackBits", false, COMPRESSION_PACKBITS},
      {"TIFF PackBits", true, COMPRESSION_PACKBITS},
      {"TIFF Huffman's", false, COMPRESSION_CCITTRLE},
      {"TIFF Huffman's", true, COMPRESSION_NONE},
      {"TIFF Group 3", false, COMPRESSION_CCITTFAX3},
      {"TIFF Group 3", true, COMPRESSION_NONE},
      {"TIFF Group 4", false, COMPRESSION_CCITTFAX4},
      {"TIFF Group 4", true, COMPRESSION_NONE},
      {"TIFF LZW", false, COMPRESSION_LZW},
      {"TIFF LZW", true, COMPRESSION_NONE},
      {"TIFF Deflate", false, COMPRESSION_CCITTFAX4},
      {"TIFF Deflate", true, COMPRESSION_NONE},
      {"tiff packbits", false, COMPRESSION_CCITTFAX4},
      {"tiff packbits", true, COMPRESSION_NONE},
      {"TIFF None ", false, COMPRESSION_CCITTFAX4},
      {"", false, COMPRESSION_CCITTFAX4},
      {"", true, COMPRESSION_NONE},
      {"Group 4", false, COMPRESSION_CCITTFAX4},
      {"bmp", false, COMPRESSION_CCITTFAX4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"' << (c.colour ? " colour" : " b/w"));
    EXPECT_EQ(TiffCompression(ParseOutputFormat(c.text).tiffCoding, c.colour), c.compression);
  }
}
