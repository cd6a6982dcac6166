// The guide's blocks set on pages: lines broken at blanks to the text
// width, in three of the fonts every PDF reader has.
#pragma once

#include <string>
#include <vector>

#include "guide_text.h"

namespace make_help {

enum class Font { Regular, Bold, Fixed };

// One line of text at a place on its page, in points from the page's
// bottom-left corner (the baseline's start).
struct PlacedLine {
  Font font;
  double size;
  double x;
  double y;
  std::string text;
};

struct Page {
  std::vector<PlacedLine> lines;
};

// A4, in points.
constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;

// The width of a text in a font at a size, in points (printable ASCII).
double TextWidth(Font font, double size, const std::string& text);

// Sets the blocks on pages, each page numbered at its foot. False with
// *error for a word or a code line wider than the text width.
bool LayOut(const std::vector<Block>& blocks, std::vector<Page>* pages, std::string* error);

}  // namespace make_help
