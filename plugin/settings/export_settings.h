// The options of one export run and their place in the per-user settings
// store: section "Option" of the application's profile. The store keeps the
// dialog's display texts themselves ("300", "256 colors"), not codes.
#pragma once

#include <string>
#include <string_view>

// The values of pageRange. Any other value (the options dialog reads back
// -1 when no page button is checked) is read as all pages.
constexpr int kPageSetAll = 0;
constexpr int kPageSetCurrent = 1;
constexpr int kPageSetRange = 2;

// A new record holds the built-in defaults, which also stand for every value
// missing from the store.
struct ExportSettings {
  // "Same resolution as source", or dots per inch: "100" ... "600".
  std::string resolution = "100";
  // A file format text ("TIFF Group 4", "BMP", "JPEG", ...); the default is
  // not one of the dialog's list items.
  std::string compression = "Group 4";
  // Nonzero: "Convert all colors to black".
  int black = 0;
  // 0 one page per TIFF file, 1 all pages in one multi-page TIFF file.
  int outputPage = 1;
  // kPageSetAll, kPageSetCurrent or kPageSetRange (fromPage to toPage).
  int pageRange = kPageSetAll;
  // The page range, 1-based; not stored.
  int fromPage = 1;
  int toPage = 1;
  // 0 colour output, 1 black-and-white output.
  int color = 0;
  // "16 colors", "256 colors" or "16 million colors".
  std::string colorDepth = "16 million colors";
  // True when the options dialog was left with Process Batch; not stored.
  bool batch = false;
  // 0 to 100; stored only through SaveJpegQuality.
  int jpegQuality = 100;
};

// The settings of the store, each missing one (an empty text, a number
// stored as -10, or none at all) as its default. Never raises.
ExportSettings LoadExportSettings();

// The stored file format text as it is, empty when none is stored (no
// default stands in). The options dialog reads it afresh when it opens for
// colour output. Never raises.
std::string LoadStoredCompression();

// Stores resolution, compression, black (as 0 or 1), outputPage,
// pageRange, color and colorDepth; failed writes are ignored. Never raises.
void SaveExportDefaults(const ExportSettings& settings);

// The stored JPEG quality, or 75 when it is missing. Never raises.
int LoadJpegQuality();

// Stores the JPEG quality; a failed write is ignored. Never raises.
void SaveJpegQuality(int quality);

// Dots per inch of a resolution text: 0 for "Same resolution as source"
// (the page view's own), otherwise the decimal number at the start of the
// text as the C library's atoi reads it (leading white space, a sign,
// digits; 0 without digits), held to the int range. Never raises.
int DpiFromResolution(std::string_view resolution);

// Bits per pixel of a colour depth text: 4, 8 or 24 for the three list
// texts, compared exactly; 0 for any other text. Never raises.
int BitsFromColorDepth(std::string_view colorDepth);
