// A tiny PDF writer for tests: makes PDF files at test time from pages of
// a given size and /Rotate whose contents are filled rectangles in RGB
// colours, 1-bit images and lines of text in the standard font Helvetica at
// a grey level.
// Also damaged files: a page whose content stream has syntax errors (it
// draws only partly, and the host refuses to draw it), a truncated file and
// bytes that are no PDF file at all.
//
// The output is deterministic (the same pages give the same bytes), written
// with a correct cross-reference table; numbers are written without the
// locale's help, so a decimal comma never gets in.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquin_test {

// Colour components from 0 to 1.
struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kRed{1, 0, 0};
constexpr Rgb kGreen{0, 1, 0};
constexpr Rgb kBlue{0, 0, 1};

// In PDF user space (points, y upwards, origin at the MediaBox's lower left).
struct FilledRect {
  double left = 0;
  double bottom = 0;
  double width = 0;
  double height = 0;
  Rgb colour;
};

// A line of Helvetica; grey 0 is black, 1 white. Printable ASCII is written
// as it is, other bytes as octal escapes.
struct TextLine {
  double x = 0;
  double y = 0;
  double size = 12;
  std::string text;
  double grey = 0;
};

// A 1-bit grey image as a scanner makes it (bit 1 white, 0 black), rows
// top first, each row padded to a whole byte, drawn over a rectangle.
struct BitImage {
  double left = 0;  // where it is drawn, in PDF user space
  double bottom = 0;
  double width = 0;
  double height = 0;
  int columns = 0;
  int rows = 0;
  std::string bits;  // rows × ((columns + 7) / 8) bytes
};

struct PdfPage {
  double width = 612;  // MediaBox [0 0 width height]; US letter unless told
  double height = 792;
  int rotate = 0;                                // /Rotate, written as given
  std::optional<std::array<double, 4>> cropBox;  // [left bottom right top]
  std::vector<FilledRect> rects;                 // drawn first, in order
  std::vector<BitImage> images;                  // then the images
  std::vector<TextLine> texts;                   // then the text
  bool damagedContent = false;                   // syntax errors after the contents
};

// A US-letter page (612 x 792 points) with a heading in black.
PdfPage LetterPage(const std::string& heading = "Velquin test page");

// n letter pages, page i (from 1) saying "Page i".
std::vector<PdfPage> NumberedPages(int n);

// The bytes of a whole PDF file holding the pages; none gives a sound
// document with an empty page tree.
std::string MakePdf(const std::vector<PdfPage>& pages);

// The first half of a PDF file. The writer puts the page tree and the
// catalogue last, so no page survives: the file cannot be opened.
std::string Truncated(const std::string& pdf);

// A PDF file with an update appended that is damaged: it redefines the
// file's first 64 objects, the catalogue among them, as things that are no
// document, and its cross references and trailer are broken. As a whole
// the file has no page; the revision before the update is the sound file.
std::string WithDamagedUpdate(const std::string& pdf);

// Reproducible bytes that are no PDF file (no header, no objects).
std::string Garbage(size_t size, unsigned seed = 1);

// Writes bytes to a file, replacing it; throws std::runtime_error when the
// file cannot be written.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Reads a whole file; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace velquin_test
