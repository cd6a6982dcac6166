#include "page_layout.h"

#include <sstream>

namespace make_help {

namespace {

constexpr double kMargin = 72;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kTop = kPageHeight - kMargin;
constexpr double kBottom = kMargin;
// A list item's text stands right of its bullet.
constexpr double kItemIndent = 18;
// The bullet of the fonts' standard encoding.
constexpr char kBullet[] = "\267";

struct Style {
  Font font;
  double size;
  double leading;      // baseline to baseline
  double spaceBefore;  // above the block's first line
};

constexpr Style kTitle{Font::Bold, 20, 26, 0};
constexpr Style kHeading{Font::Bold, 14, 18, 14};
constexpr Style kBody{Font::Regular, 11, 14.5, 7};
constexpr Style kCode{Font::Fixed, 9, 11.5, 2};
constexpr Style kFolio{Font::Regular, 9, 0, 0};

// A heading keeps at least three lines of what follows on its page.
constexpr double kKeepWithHeading = 3 * kBody.leading;

// Advance widths of the characters 32 to 126, in thousandths of the size:
// the metrics of the standard sans-serif fonts (the width table any
// reader's substitute for them matches); the fixed font is 600 throughout.
constexpr short kRegularWidths[95] = {278,  278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,
                                      556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
                                      1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
                                      667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
                                      222,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
                                      556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
constexpr short kBoldWidths[95] = {278, 333, 474, 556, 556, 889, 722, 278, 333, 333, 389, 584, 278, 333, 278, 278,
                                   556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
                                   975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
                                   667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
                                   278, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
                                   611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};
constexpr short kFixedWidth = 600;
constexpr short kBulletWidth = 350;

class Setter {
 public:
  explicit Setter(std::vector<Page>* pages) : pages_(pages) {}

  // Starts a block: its space before, or a new page when it does not fit
  // with what it keeps (its first line and, for a heading, more).
  void Begin(const Style& style, double keep) {
    if (!pages_->empty() && y_ != kTop) y_ -= style.spaceBefore;
    if (pages_->empty() || y_ - style.leading - keep < kBottom) NewPage();
  }

  void Line(const Style& style, double x, std::string text) {
    if (y_ - style.leading < kBottom) NewPage();
    y_ -= style.leading;
    pages_->back().lines.push_back({style.font, style.size, x, y_, std::move(text)});
  }

  // Breaks a text at blanks into lines of at most the width; false for a
  // word wider than the width.
  bool Wrapped(const Style& style, double x, double width, const std::string& text, std::string* error,
               const char* lead = nullptr) {
    std::istringstream words(text);
    std::string word;
    std::string line;
    bool first = true;
    while (words >> word) {
      if (TextWidth(style.font, style.size, word) > width) {
        *error = "a word wider than the line: " + word;
        return false;
      }
      const std::string longer = line.empty() ? word : line + " " + word;
      if (TextWidth(style.font, style.size, longer) <= width) {
        line = longer;
        continue;
      }
      Emit(style, x, line, first ? lead : nullptr);
      first = false;
      line = word;
    }
    if (!line.empty()) Emit(style, x, line, first ? lead : nullptr);
    return true;
  }

  void Finish() {
    for (size_t i = 0; i < pages_->size(); ++i) {
      const std::string folio = std::to_string(i + 1);
      const double x = (kPageWidth - TextWidth(kFolio.font, kFolio.size, folio)) / 2;
      (*pages_)[i].lines.push_back({kFolio.font, kFolio.size, x, kBottom / 2, folio});
    }
  }

 private:
  void NewPage() {
    pages_->emplace_back();
    y_ = kTop;
  }

  // A line, with a list item's bullet before its first line.
  void Emit(const Style& style, double x, const std::string& line, const char* lead) {
    Line(style, x, line);
    if (lead) {
      PlacedLine bullet = pages_->back().lines.back();
      bullet.x = x - kItemIndent;
      bullet.text = lead;
      pages_->back().lines.push_back(bullet);
    }
  }

  std::vector<Page>* pages_;
  double y_ = kTop;
};

}  // namespace

double TextWidth(Font font, double size, const std::string& text) {
  double thousandths = 0;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (font == Font::Fixed)
      thousandths += kFixedWidth;
    else if (u == static_cast<unsigned char>(kBullet[0]))
      thousandths += kBulletWidth;
    else if (u >= 32 && u <= 126)
      thousandths += (font == Font::Bold ? kBoldWidths : kRegularWidths)[u - 32];
  }
  return thousandths * size / 1000;
}

bool LayOut(const std::vector<Block>& blocks, std::vector<Page>* pages, std::string* error) {
  Setter setter(pages);
  for (const Block& block : blocks) {
    switch (block.kind) {
      case BlockKind::Title:
        setter.Begin(kTitle, 0);
        if (!setter.Wrapped(kTitle, kMargin, kTextWidth, block.text, error)) return false;
        break;
      case BlockKind::Heading:
        setter.Begin(kHeading, kKeepWithHeading);
        if (!setter.Wrapped(kHeading, kMargin, kTextWidth, block.text, error)) return false;
        break;
      case BlockKind::Paragraph:
        setter.Begin(kBody, 0);
        if (!setter.Wrapped(kBody, kMargin, kTextWidth, block.text, error)) return false;
        break;
      case BlockKind::Item:
        setter.Begin(kBody, 0);
        if (!setter.Wrapped(kBody, kMargin + kItemIndent, kTextWidth - kItemIndent, block.text, error, kBullet))
          return false;
        break;
      case BlockKind::Code:
        if (TextWidth(kCode.font, kCode.size, block.text) > kTextWidth - kItemIndent) {
          *error = "a code line wider than the page: " + block.text;
          return false;
        }
        setter.Begin(kCode, 0);
        setter.Line(kCode, kMargin + kItemIndent, block.text);
        break;
    }
  }
  setter.Finish();
  return true;
}

}  // namespace make_help
