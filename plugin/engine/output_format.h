// The output format of an export, read once from its `compression` text
// (the options dialog's file format, or an automation command's field):
// the kind of file, and for TIFF the coding of its pages. Every later
// decision (names, geometry limits, which writer, the TIFF tag) reads the
// parsed value, never the text again.
//
// Header only: the velquin-dde client names files by the same rules.
#pragma once

#include <string_view>

enum class FormatKind { Tiff, Bmp, Jpeg };

// The codings the TIFF format texts name.
enum class TiffCoding { None, PackBits, Huffman, Group3, Group4, Lzw };

struct OutputFormat {
  FormatKind kind = FormatKind::Tiff;
  // TIFF only. A TIFF text outside the list (the stored default "Group 4",
  // "bmp", an empty text) is coded as "TIFF Group 4" is: CCITT Group 4 for
  // black and white, uncompressed in colour.
  TiffCoding tiffCoding = TiffCoding::Group4;
  bool operator==(const OutputFormat&) const = default;
};

// Compared exactly and case-sensitively: "BMP" is Bmp, "JPEG" is Jpeg,
// every other text is Tiff, with the coding of "TIFF None", "TIFF PackBits",
// "TIFF Huffman's", "TIFF Group 3", "TIFF Group 4" or "TIFF LZW", and Group 4
// for any other. Never raises.
constexpr OutputFormat ParseOutputFormat(std::string_view compression) {
  if (compression == "BMP") return {FormatKind::Bmp, TiffCoding::Group4};
  if (compression == "JPEG") return {FormatKind::Jpeg, TiffCoding::Group4};
  struct Named {
    std::string_view text;
    TiffCoding coding;
  };
  constexpr Named kTiffTexts[] = {
      {"TIFF None", TiffCoding::None},         {"TIFF PackBits", TiffCoding::PackBits},
      {"TIFF Huffman's", TiffCoding::Huffman}, {"TIFF Group 3", TiffCoding::Group3},
      {"TIFF Group 4", TiffCoding::Group4},    {"TIFF LZW", TiffCoding::Lzw},
  };
  for (const Named& named : kTiffTexts)
    if (compression == named.text) return {FormatKind::Tiff, named.coding};
  return {FormatKind::Tiff, TiffCoding::Group4};
}

// The kind of a `compression` text, as ParseOutputFormat reads it. Never
// raises.
constexpr FormatKind FormatKindOf(std::string_view compression) { return ParseOutputFormat(compression).kind; }
