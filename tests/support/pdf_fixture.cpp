/*
 * Builds whole PDF files as byte strings from page descriptions, and derives damaged ones from
 * them. MakePdf asks Contents for a page's drawing operators, which in turn uses Number and
 * PdfString for operands, and gathers object bodies in a list whose order fixes their numbers. It
 * then writes the bodies out, noting where each starts, and builds the cross-reference table from
 * those offsets. Truncated and WithDamagedUpdate work on finished bytes, whatever made them.
 * Nothing is kept between calls, so they may come in any order.
 */
#include "tests/support/pdf_fixture.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velquin_test {

namespace {

// Four decimals: a ten-thousandth of a point is far below a pixel.
constexpr int kDecimals = 4;

std::string Number(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, kDecimals);
  if (ec != std::errc()) throw std::runtime_error("number out of range for a PDF file");
  std::string s(text, end);
  while (s.back() == '0') s.pop_back();
  // The point stops the loop above, so the zeros of 100 survive: "100.0000" becomes "100." and
  // then "100".
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.00001 rounds to "-0.0000" and is stripped to "-0".
  return s == "-0" ? "0" : s;
}

// Brackets and backslashes are escaped because they delimit or escape inside a PDF string. Taking
// the bytes as unsigned keeps those from 128 up out of the negative range, so they reach the octal
// branch with their real value.
std::string PdfString(const std::string& text) {
  std::string out = "(";
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      // A backslash, three digits and the terminator take five of the eight bytes. The digits are
      // padded to three so that a digit following in the text is not read as part of the escape:
      // byte 7 before "1" gives \0071.
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + ")";
}

// Later operators paint over earlier ones, so the order of the three loops decides what covers
// what: text lies over images, and images over rectangles.
std::string Contents(const PdfPage& page) {
  std::string s;
  for (const FilledRect& r : page.rects) {
    s += Number(r.colour.r) + " " + Number(r.colour.g) + " " + Number(r.colour.b) + " rg " + Number(r.left) + " " +
         Number(r.bottom) + " " + Number(r.width) + " " + Number(r.height) + " re f\n";
  }
  for (size_t i = 0; i < page.images.size(); ++i) {
    const BitImage& im = page.images[i];
    // A PDF image fills the unit square, so the matrix scales it to width and height and moves it
    // to its corner. The q and Q pair confines that matrix; without it the next image and the text
    // would be scaled too. The name Im plus index must match the resource names MakePdf writes.
    s += "q " + Number(im.width) + " 0 0 " + Number(im.height) + " " + Number(im.left) + " " + Number(im.bottom) +
         " cm /Im" + std::to_string(i) + " Do Q\n";
  }
  for (const TextLine& t : page.texts) {
    // BT resets the text position, so Td's operands act as absolute page coordinates for each
    // line. The grey is set again per line because a rectangle's colour would otherwise carry
    // over.
    s += "BT /F1 " + Number(t.size) + " Tf " + Number(t.grey) + " g " + Number(t.x) + " " + Number(t.y) + " Td " +
         PdfString(t.text) + " Tj ET\n";
  }
  // Closing brackets with nothing open, and words that are no operator:
  // each is a syntax error of the content stream.
  if (page.damagedContent) s += "] ] } zork 12 frob >> ] quux\n";
  return s;
}

}  // namespace

// The heading starts 72 points from the left edge, its baseline 792 - 720 = 72 points below the
// top, at size 24 in black.
PdfPage LetterPage(const std::string& heading) {
  PdfPage page;
  page.texts.push_back({72, 720, 24, heading, 0});
  return page;
}

std::vector<PdfPage> NumberedPages(int n) {
  std::vector<PdfPage> pages;
  for (int i = 1; i <= n; ++i) pages.push_back(LetterPage("Page " + std::to_string(i)));
  return pages;
}

std::string MakePdf(const std::vector<PdfPage>& pages) {
  // Object numbers: the font 1, page i's contents 2 + 2i and the page
  // 3 + 2i, then the page tree and the catalogue, then the images (so a
  // file without images reads as it always did).
  const int n = static_cast<int>(pages.size());
  // Two pages give contents 2 and 4, pages 3 and 5, the page tree 6, the catalogue 7 and images
  // from 8 on. The numbers are needed before the objects exist, since pages name their parent.
  const int pagesObject = 2 + 2 * n;
  const int catalogObject = pagesObject + 1;
  // The body at index k becomes object k + 1, so the order of the push_back calls must agree with
  // the numbers computed above.
  std::vector<std::string> objects;
  std::vector<std::string> images;
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (int i = 0; i < n; ++i) {
    const PdfPage& p = pages[i];
    const std::string contents = Contents(p);
    // The length counts the contents alone. Non-empty contents end in a line feed, which puts
    // endstream on its own line; for images below that line feed is added outside the length.
    objects.push_back("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "endstream");
    std::string page = "<< /Type /Page /Parent " + std::to_string(pagesObject) + " 0 R /MediaBox [0 0 " +
                       Number(p.width) + " " + Number(p.height) + "]";
    if (p.cropBox) {
      const auto& c = *p.cropBox;
      page += " /CropBox [" + Number(c[0]) + " " + Number(c[1]) + " " + Number(c[2]) + " " + Number(c[3]) + "]";
    }
    if (p.rotate != 0) page += " /Rotate " + std::to_string(p.rotate);
    page += " /Resources << /Font << /F1 1 0 R >>";
    if (!p.images.empty()) {
      page += " /XObject <<";
      for (size_t k = 0; k < p.images.size(); ++k) {
        const BitImage& im = p.images[k];
        // images.size() is the count gathered so far over the whole document, so numbering runs on
        // from page to page. It must be read before the push_back below: in a one-page file the
        // catalogue is 5 and the first image 6.
        page += " /Im" + std::to_string(k) + " " + std::to_string(catalogObject + 1 + images.size()) + " 0 R";
        images.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(im.columns) + " /Height " +
                         std::to_string(im.rows) + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Length " +
                         std::to_string(im.bits.size()) + " >>\nstream\n" + im.bits + "\nendstream");
      }
      page += " >>";
    }
    page += " >> /Contents " + std::to_string(2 + 2 * i) + " 0 R >>";
    objects.push_back(page);
    kids += (i ? " " : "") + std::to_string(3 + 2 * i) + " 0 R";
  }
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Catalog /Pages " + std::to_string(pagesObject) + " 0 R >>");
  objects.insert(objects.end(), images.begin(), images.end());

  // The header's second line marks the file as binary for transfer tools.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object's header is appended, because a cross-reference entry points at the
    // object number itself.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 heads the list of free objects and belongs to no body, hence one entry more than there
  // are objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    // Each entry is exactly 20 bytes: offset, generation, kind, blank, LF.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(catalogObject) +
         " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Truncated(const std::string& pdf) { return pdf.substr(0, pdf.size() / 2); }

// The given bytes stay untouched at the front. The offsets in the appended trailer are fixed
// numbers, not computed from the file.
std::string WithDamagedUpdate(const std::string& pdf) {
  // Without images MakePdf's catalogue is object 3 + 2n, so 64 reaches it for files of up to 30
  // pages (object 63).
  constexpr int kRedefined = 64;
  std::string out = pdf;
  out += "1 0 obj\n<< /Type /Catalog /Pages 999 0 R >>\nendobj\n";
  for (int i = 2; i <= kRedefined; ++i) out += std::to_string(i) + " 0 obj\n(overwritten)\nendobj\n";
  out +=
      "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1000 /Root 1 0 R /Prev 999999 >>\nstartxref\n123456\n%%EOF\n";
  return out;
}

std::string Garbage(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps, which gives the same sequence on each run. The byte is taken from
    // bit 16 up because the low bits of such a generator repeat quickly; seed 1 yields 0xC6 first.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  // Never by chance the start of a PDF header.
  if (!bytes.empty() && bytes[0] == '%') bytes[0] = 'G';
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in a failed state, so this one check after the flush
  // covers those steps as well.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators hand over raw bytes; formatted reading would skip white space.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velquin_test
