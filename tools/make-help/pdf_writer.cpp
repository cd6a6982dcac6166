/*
 * Builds the PDF as one string in memory. WritePdf hands numbered object bodies to PdfFile, which
 * records the byte offset of each as it is appended; Finish turns the offsets into the
 * cross-reference table and adds the trailer. Object numbers are computed from the page index, so
 * an object can refer to one that is written later.
 */
#include "pdf_writer.h"

#include <cstdio>

namespace make_help {

namespace {

// Objects 1 to 5 come first; each page then takes two: itself and its
// contents.
constexpr int kCatalog = 1;
constexpr int kPageTree = 2;
constexpr int kFonts = 3;  // three objects: regular, bold, fixed
// Comes after fonts 3, 4 and 5.
constexpr int kInfo = 6;
// Page i, counted from 0, is object 7 + 2i and its contents 8 + 2i: the third page takes 11 and
// 12.
constexpr int kFirstPage = 7;

// These names must match the resource dictionary that WritePdf builds.
const char* FontName(Font font) {
  switch (font) {
    case Font::Bold:
      return "F2";
    case Font::Fixed:
      return "F3";
    case Font::Regular:
      break;
  }
  return "F1";
}

// A literal string: backslash and both parentheses escaped.
std::string Literal(const std::string& text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string Number(double value) {
  char buffer[32];
  // Fixed notation, because PDF has no exponent form for numbers: 14.5 becomes 14.50.
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Objects may be added in any order, but their numbers must run from 1 without gaps before Finish,
// since a skipped one would be listed as in use at offset 0. Finish moves the string out, so it is
// the last call.
class PdfFile {
 public:
  // The second line is a comment of four bytes above 127, which marks the file as binary for
  // transfer programs.
  PdfFile() { out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

  void Object(int number, const std::string& body) {
    if (offsets_.size() < static_cast<size_t>(number)) offsets_.resize(number);
    offsets_[number - 1] = out_.size();
    out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }

  std::string Finish() {
    const size_t xref = out_.size();
    // The extra entry is object 0, the head of the free list.
    out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets_) {
      char entry[24];
      // The format demands exactly 20 bytes an entry: 10 digits, a blank, 5 digits, a blank, the
      // letter and a two-byte line end, here blank and newline.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out_ += entry;
    }
    out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(kCatalog) +
            " 0 R /Info " + std::to_string(kInfo) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  std::string out_;
  std::vector<size_t> offsets_;
};

std::string Reference(int number) { return std::to_string(number) + " 0 R"; }

}  // namespace

std::string WritePdf(const std::vector<Page>& pages, const std::string& title) {
  PdfFile file;
  file.Object(kCatalog, "<< /Type /Catalog /Pages " + Reference(kPageTree) + " >>");
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += Reference(kFirstPage + 2 * static_cast<int>(i)) + " ";
  file.Object(kPageTree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                             " /MediaBox [0 0 " + Number(kPageWidth) + " " + Number(kPageHeight) + "] >>");
  // In the order of F1, F2 and F3.
  const char* baseFonts[] = {"Helvetica", "Helvetica-Bold", "Courier"};
  for (int i = 0; i < 3; ++i)
    file.Object(kFonts + i, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + baseFonts[i] + " >>");
  file.Object(kInfo, "<< /Title " + Literal(title) + " /Creator (velquin-make-help) >>");
  const std::string resources = "<< /Font << /F1 " + Reference(kFonts) + " /F2 " + Reference(kFonts + 1) + " /F3 " +
                                Reference(kFonts + 2) + " >> >>";
  for (size_t i = 0; i < pages.size(); ++i) {
    const int page = kFirstPage + 2 * static_cast<int>(i);
    std::string contents;
    for (const PlacedLine& line : pages[i].lines) {
      // Tm sets an absolute position, so no line depends on the one before it.
      contents += std::string("BT /") + FontName(line.font) + " " + Number(line.size) + " Tf 1 0 0 1 " +
                  Number(line.x) + " " + Number(line.y) + " Tm " + Literal(line.text) + " Tj ET\n";
    }
    file.Object(page, "<< /Type /Page /Parent " + Reference(kPageTree) + " /Resources " + resources + " /Contents " +
                          Reference(page + 1) + " >>");
    // The length includes the newline that ends the last text line.
    file.Object(page + 1, "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "endstream");
  }
  return file.Finish();
}

}  // namespace make_help
