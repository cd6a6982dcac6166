// The toolkit's one dither from a record's picture to black and white,
// shared by the file and the memory writers. Private to platform/toolkit.
//
// Text and line art keep sharp edges, flat greys keep their tone:
// - a pixel on a strong edge (within its 3 x 3 window the lightest pixel is
//   near white and at least kEdgeContrast lighter than the darkest) is
//   thresholded at the window's middle level, takes no error and passes
//   none on, so the anti-aliased rim of a glyph or a rule becomes a clean
//   edge instead of a fringe of dots, and a thin grey stroke stays whole;
// - every other pixel is error-diffused (Floyd-Steinberg weights, scanned
//   serpentine), so a smooth grey becomes a pattern whose share of black is
//   the grey's darkness;
// - pure black and pure white pixels stay as they are and swallow the
//   error that reaches them;
// - the pixels cut on edges are then straightened against their cut
//   neighbours (dither_edges.h): lone pixels standing out of an edge and
//   one-pixel notches in it go, a stroke's cut-off tip joins it again.
// Each pixel costs a few operations, most of them in vector code (the
// kernel picked at run time, dither_kernel.h): a blank 8-bit row is found
// from its indexes and never looked up, the window's minimum and maximum
// come from one row-wise pass per row (with byte permutes the same pass
// as the greys' lookup) and three lookups, the fate
// of every pixel that takes no error (white, black, edge) is settled and
// packed for a whole row at once, and only the pixels that do are visited
// one by one, in scan order, skipping the others up to 64 at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/toolkit/bitmap.h"
#include "platform/toolkit/dither_edges.h"
#include "platform/toolkit/dither_kernel.h"

namespace toolkit {

// Dithers a record row by row, the bottom row first (the order a bitmap
// file stores its rows). Memory: a few rows whatever the picture's height.
class OneBitDither {
 public:
  // The record must hold a picture of 1, 4, 8 or 24 bits with rows long
  // enough for its width. A kernel that this processor does not run gives
  // way to kPlain. May throw std::bad_alloc; nothing else.
  explicit OneBitDither(const TkBitmap& bitmap, DitherKernel kernel = FastestDitherKernel());

  // Bytes of one packed row, padded to a multiple of 4.
  size_t RowBytes() const { return rowBytes_; }

  // The next row, packed: the leftmost pixel in the top bit, 0 black and
  // 1 white, padding bits 0. Called once per row of the picture.
  const uint8_t* NextRow();

 private:
  // One picture row's luminance and its minimum and maximum over each
  // pixel and its left and right neighbours, each in a padded row buffer
  // (see RowBuffer in dither.cpp).
  struct WindowRow {
    std::vector<uint8_t> grey;
    std::vector<uint8_t> low;
    std::vector<uint8_t> high;
    bool allWhite = false;  // every pixel 255: grey, low and high are not filled in
    // Buffers trade places: no copy, no allocation.
    void Swap(WindowRow& other) {
      grey.swap(other.grey);
      low.swap(other.low);
      high.swap(other.high);
      std::swap(allWhite, other.allWhite);
    }
  };

  // Dithers the next picture row (nextRow_) into its cut pixels and moves
  // the window on.
  void CutNextRow(EdgeRow& into);
  void Fetch(int32_t row, WindowRow& into) const;
  bool Greys(const uint8_t* src, uint8_t* grey) const;
  void IndexedGreys(const uint8_t* src, uint8_t* grey, int32_t from) const;
  void Settle();
  void DitherRow(bool forward);
  void SwapErrors();
  template <int kStep>
  void Diffuse();

  const TkBitmap& bitmap_;
  const DitherKernel kernel_;
  alignas(64) uint8_t greyOfIndex_[256];
  // Eight copies of a colour-table index whose grey is white, when there
  // is one: blank runs of an 8-bit picture skip the table a word at a time.
  uint64_t whiteIndexes_ = 0;
  bool haveWhiteIndex_ = false;
  int32_t nextRow_;  // the picture row NextRow dithers next (bottom first)
  // The rows above, at and below the one being dithered.
  WindowRow above_, here_, below_;
  // Per pixel of the row, 1 or 0: whether it is white when it takes no
  // error, and whether it takes the error (neither pure nor on an edge).
  // Padded row buffers, as the window's rows, used only where the
  // processor has no 32-byte vectors (else they are packed straight).
  std::vector<uint8_t> white_;
  std::vector<uint8_t> diffused_;
  std::vector<uint8_t> edges_;  // 1 where the pixel is cut on an edge, not pure
  // Carried error in sixteenths of a grey level; index x + 1 holds pixel x,
  // the spare entries at each end take what falls off the row's edges.
  std::vector<int32_t> errorHere_;
  std::vector<int32_t> errorNext_;
  // Per byte of eight pixels of a row of errors, 1 where the row's
  // diffusion wrote to it, and whether any did: what is written is
  // cleared before the buffer takes a row again.
  std::vector<uint8_t> dirtyHere_;
  std::vector<uint8_t> dirtyNext_;
  bool errorHereWritten_ = false;
  bool errorNextWritten_ = false;
  // The window's low and high of a blank row: 255 throughout.
  std::vector<uint8_t> whiteRow_;
  const size_t rowBytes_;
  // The row just dithered, packed in whole words (PackedWordBytes): its
  // pixels, its settled pixels (white where white, 0 where diffused), its
  // diffused pixels and its edge pixels.
  std::vector<uint8_t> packed_;
  std::vector<uint8_t> settled_;
  std::vector<uint8_t> packedDiffused_;
  std::vector<uint8_t> packedEdges_;
  // The row given out, in whole words too: RowBytes of them are given.
  std::vector<uint8_t> out_;
  // The cut rows around the one given out next: cut_[before_] the row
  // given out last (the row itself at the start), cut_[current_] the next.
  EdgeRow cut_[3];
  int before_ = 0;
  int current_ = 0;
};

}  // namespace toolkit
