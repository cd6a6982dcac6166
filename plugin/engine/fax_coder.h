// The CCITT bilevel codings of black-and-white TIFF pages (TIFF 6.0
// sections 10 and 11, ITU-T T.4 and T.6), strip by strip, with exactly the
// bits libtiff's own coder writes for the tags the engine sets (FillOrder 1,
// no Group 3 or Group 4 options, libtiff's default fax mode):
//
//  - ModifiedHuffman (compression 2): each row one-dimensionally coded,
//    without an EOL, padded to a byte.
//  - Group3 (compression 3, one-dimensional): each row an EOL and its runs,
//    rows not padded; no RTC.
//  - Group4 (compression 4): each row two-dimensionally coded against the
//    row above, the strip's first row against a white row; the strip ends
//    with an EOFB (two EOLs).
//
// Every strip is coded on its own and ends padded with 0 bits to a whole
// byte. A row's colour changes are found 64 pixels at a time (count of
// trailing zeros of a word), not pixel by pixel, and both codings work on
// the list of them; a row like the one above (the strip's first like a
// white row) takes that row's list without a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum class FaxCoding { ModifiedHuffman, Group3, Group4 };

class FaxStripCoder {
 public:
  // For rows of `width` pixels. Ready() tells whether its memory was had.
  // Never raises.
  FaxStripCoder(FaxCoding coding, uint32_t width);
  bool Ready() const { return changes_ != nullptr; }

  // Codes one row of the strip: `width` pixels, leftmost in the most
  // significant bit of row[0], 1 black; (width + 7) / 8 bytes are read.
  // False when memory for the coded bytes cannot be had (the strip is then
  // unusable). Never raises.
  bool AddRow(const uint8_t* row);

  // Rows coded since the strip began.
  uint32_t Rows() const { return rows_; }

  // Ends the strip (EOFB, padding) and gives its bytes, valid until the
  // next AddRow or Restart. False when memory cannot be had. Never raises.
  bool EndStrip(const uint8_t*& bytes, size_t& size);

  // Forgets the strip's rows and bytes: the next row begins a new strip.
  // Never raises.
  void Restart();

 private:
  // Finds the changes of `row` into changes_; their count.
  uint32_t FindChanges(const uint8_t* row);
  bool SameAsReference(const uint8_t* row) const;
  size_t RowBytes() const;
  bool Reserve(size_t bytes);

  FaxCoding coding_;
  uint32_t width_;
  // The changing elements (T.4 4.2.1.3.1) of the row being coded and of
  // the row above it: a 0, then the pixels whose colour differs from the
  // one before (white before the first), in order, the first a change to
  // black, the next to white and so on, then the width a few times over.
  std::unique_ptr<uint32_t[]> changes_;
  std::unique_ptr<uint32_t[]> referenceChanges_;
  uint32_t referenceCount_ = 0;
  // The row above's pixels, as AddRow had them (a white row before the
  // strip's first).
  std::unique_ptr<uint8_t[]> referenceRow_;
  uint32_t rows_ = 0;
  // Coded bytes of the strip and the bits not yet whole bytes: the first
  // `pending_` bits of `bits_` from its most significant one.
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  uint64_t bits_ = 0;
  uint32_t pending_ = 0;
};
