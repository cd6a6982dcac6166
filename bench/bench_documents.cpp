// The documents that bench/run measures besides the shared corpus, made
// here so that a run needs nothing but this project:
//
//   bench_documents FOLDER
//
// writes into FOLDER
//   text-manual.pdf   120 US-letter pages of body text, as a manual holds
//                     them: a heading, 54 lines of words, a page number
//   colour-report.pdf 100 US-letter pages of text with coloured panels,
//                     bars and grey shades
//   shapes.pdf        6 US-letter pages of filled shapes in many colours
//   poster.pdf        one 36 x 48 in page of text and shapes
// The words are pseudo-random but the same in every run, so every run
// measures the same pages.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pdf_fixture.h"

namespace {

using velquin_test::FilledRect;
using velquin_test::PdfPage;
using velquin_test::Rgb;
using velquin_test::TextLine;

constexpr int kManualPages = 120;
constexpr int kReportPages = 100;
constexpr int kShapePages = 6;
constexpr int kLinesPerPage = 54;

// A small linear congruential generator: the same numbers on every machine.
class Numbers {
 public:
  unsigned Next(unsigned below) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % below;
  }

 private:
  unsigned state_ = 20261224u;
};

const char* const kWords[] = {
    "the",     "page",   "export", "viewer",   "colour",  "band",   "resolution", "bitmap", "of",
    "and",     "to",     "a",      "in",       "file",    "black",  "white",      "pixel",  "which",
    "options", "dialog", "each",   "document", "printer", "select", "output",     "value",  "is",
    "with",    "for",    "when",   "settings", "format",  "menu",   "command",    "run",    "user",
};

std::string Sentence(Numbers& numbers, size_t length) {
  std::string line;
  while (line.size() < length) {
    if (!line.empty()) line += ' ';
    line += kWords[numbers.Next(sizeof kWords / sizeof kWords[0])];
  }
  return line;
}

PdfPage ManualPage(Numbers& numbers, int number) {
  PdfPage page;
  page.texts.push_back({72, 730, 16, "Chapter " + std::to_string(1 + number / 12) + ": " + Sentence(numbers, 30), 0});
  for (int i = 0; i < kLinesPerPage; ++i) {
    // Paragraphs end short; every ninth line is a grey note.
    const size_t length = i % 9 == 8 ? 40 : 95;
    page.texts.push_back({72, 700 - i * 11.5, 10, Sentence(numbers, length), i % 9 == 4 ? 0.4 : 0});
  }
  page.texts.push_back({300, 40, 9, std::to_string(number), 0});
  return page;
}

Rgb Colour(Numbers& numbers) {
  return {numbers.Next(256) / 255.0, numbers.Next(256) / 255.0, numbers.Next(256) / 255.0};
}

PdfPage ReportPage(Numbers& numbers, int number) {
  PdfPage page;
  page.rects.push_back({60, 680, 492, 70, Colour(numbers)});
  for (int bar = 0; bar < 8; ++bar)
    page.rects.push_back({330 + bar * 28.0, 380, 20, 40.0 + numbers.Next(220), Colour(numbers)});
  for (int shade = 0; shade < 10; ++shade) {
    const double grey = shade / 10.0;
    page.rects.push_back({72 + shade * 48.0, 80, 46, 40, {grey, grey, grey}});
  }
  page.texts.push_back({72, 705, 20, "Report " + std::to_string(number) + ": " + Sentence(numbers, 24), 1});
  for (int i = 0; i < 24; ++i) page.texts.push_back({72, 650 - i * 11.5, 10, Sentence(numbers, 50), 0});
  for (int i = 0; i < 20; ++i) page.texts.push_back({72, 360 - i * 11.5, 9, Sentence(numbers, 45), 0.3});
  return page;
}

PdfPage ShapesPage(Numbers& numbers) {
  PdfPage page;
  for (int i = 0; i < 60; ++i)
    page.rects.push_back({20.0 + numbers.Next(520), 20.0 + numbers.Next(700), 10.0 + numbers.Next(200),
                          10.0 + numbers.Next(200), Colour(numbers)});
  return page;
}

PdfPage Poster(Numbers& numbers) {
  PdfPage page;
  page.width = 36 * 72;
  page.height = 48 * 72;
  for (int i = 0; i < 40; ++i)
    page.rects.push_back({72.0 + numbers.Next(2300), 72.0 + numbers.Next(3100), 50.0 + numbers.Next(600),
                          50.0 + numbers.Next(600), Colour(numbers)});
  page.texts.push_back({144, 3300, 96, "Poster: " + Sentence(numbers, 20), 0});
  for (int i = 0; i < 120; ++i) page.texts.push_back({144, 3100 - i * 24.0, 18, Sentence(numbers, 150), 0});
  return page;
}

template <typename Make>
std::vector<PdfPage> Pages(int count, Make make) {
  std::vector<PdfPage> pages;
  for (int i = 1; i <= count; ++i) pages.push_back(make(i));
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: bench_documents FOLDER\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    Numbers numbers;
    velquin_test::WriteFile(folder / "text-manual.pdf",
                            velquin_test::MakePdf(Pages(kManualPages, [&](int i) { return ManualPage(numbers, i); })));
    velquin_test::WriteFile(folder / "colour-report.pdf",
                            velquin_test::MakePdf(Pages(kReportPages, [&](int i) { return ReportPage(numbers, i); })));
    velquin_test::WriteFile(folder / "shapes.pdf",
                            velquin_test::MakePdf(Pages(kShapePages, [&](int) { return ShapesPage(numbers); })));
    velquin_test::WriteFile(folder / "poster.pdf", velquin_test::MakePdf({Poster(numbers)}));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_documents: %s\n", e.what());
    return 1;
  }
  return 0;
}
