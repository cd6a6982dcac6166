// Makes samples/sample.pdf, the small document the demo opens: three pages
// with colour shapes, black and grey text, pure black and white areas, and
// one page turned by /Rotate 90.
//
//   velquin_make_sample OUTPUT.pdf
#include <cstdio>
#include <exception>

#include "tests/support/pdf_fixture.h"

using namespace velquin_test;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velquin_make_sample OUTPUT.pdf\n");
    // A wrong call answers 2, a failure while making or writing the file answers 1.
    return 2;
  }
  PdfPage first = LetterPage("Velquin sample document");
  first.rects = {{72, 480, 144, 144, kRed}, {234, 480, 144, 144, kGreen}, {396, 480, 144, 144, kBlue}};
  first.texts.push_back({72, 680, 14, "Page 1 of 3: colour shapes, black and grey text.", 0});
  first.texts.push_back({72, 440, 12, "This line is mid grey.", 0.5});
  first.texts.push_back({72, 420, 12, "This line is light grey.", 0.8});

  PdfPage second = LetterPage("Page 2 of 3: turned by /Rotate 90");
  // /Rotate turns the page clockwise when it is shown, so the upper edge of these coordinates
  // appears on the right, as the text on the page says.
  second.rotate = 90;
  second.rects = {{72, 72, 468, 200, {1, 0.5, 0}}, {72, 300, 100, 300, {0.5, 0, 0.5}}};
  second.texts.push_back({200, 400, 18, "The top of this page is on the right.", 0});

  PdfPage third = LetterPage("Page 3 of 3: black and white areas");
  // The texts below depend on these areas: the one at x 40, y 200 lies in the black area (x 0 to
  // 306), the one at x 330 in the white area (306 to 612), and the one at y 500 in the grey band
  // (396 to 596).
  third.rects = {{0, 0, 306, 396, kBlack}, {306, 0, 306, 396, kWhite}, {0, 396, 612, 200, {0.9, 0.9, 0.9}}};
  third.texts.push_back({72, 500, 16, "Black text on light grey.", 0});
  third.texts.push_back({330, 200, 16, "Grey text on white.", 0.6});
  third.texts.push_back({40, 200, 16, "White text on black.", 1});

  try {
    WriteFile(argv[1], MakePdf({first, second, third}));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velquin_make_sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
