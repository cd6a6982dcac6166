#include "platform/toolkit/dither_edges.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace toolkit {

namespace {

constexpr int32_t kWordBits = 64;
constexpr uint64_t kTopBit = uint64_t{1} << 63;

int32_t Words(int32_t width) { return (width + kWordBits - 1) / kWordBits; }

// Eight bytes of a packed row as one word, the first byte on top.
uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

void StoreWord(uint64_t word, uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, sizeof word);
}

// A word of 64 pixels' 3 x 3 windows in the cut picture, black 1: a the
// row before, b the row, c the row after; l and r the left and right
// neighbours (past either end of the row the end pixel).
struct Around {
  uint64_t a, al, ar, b, bl, br, c, cl, cr;
};

// Inlined: it is most of the work on a word with edge pixels.
[[gnu::always_inline]] inline Around AroundOf(const uint64_t* before, const uint64_t* row, const uint64_t* after,
                                              int32_t i) {
  auto left = [i](const uint64_t* x) { return (x[i] >> 1) | (i > 0 ? x[i - 1] << 63 : x[0] & kTopBit); };
  auto right = [i](const uint64_t* x) { return (x[i] << 1) | (x[i + 1] >> 63); };
  return {before[i], left(before), right(before), row[i], left(row), right(row), after[i], left(after), right(after)};
}

// The black pixels with no black neighbour.
uint64_t Alone(const Around& w) { return w.b & ~(w.a | w.al | w.ar | w.bl | w.br | w.c | w.cl | w.cr); }

// The pixels whose window is one of the rule's patterns: black pixels that
// stand out of a straight edge, white ones in a notch.
uint64_t Flips(const Around& w) {
  const uint64_t leftBlack = w.al & w.bl & w.cl, rightBlack = w.ar & w.br & w.cr;
  const uint64_t leftWhite = ~(w.al | w.bl | w.cl), rightWhite = ~(w.ar | w.br | w.cr);
  const uint64_t topBlack = w.al & w.a & w.ar, bottomBlack = w.cl & w.c & w.cr;
  const uint64_t topWhite = ~(w.al | w.a | w.ar), bottomWhite = ~(w.cl | w.c | w.cr);
  // One side black, the other five white.
  const uint64_t standsOut = (~w.a & ~w.c & ((leftBlack & rightWhite) | (rightBlack & leftWhite))) |
                             (~w.bl & ~w.br & ((topBlack & bottomWhite) | (bottomBlack & topWhite)));
  // Three sides black, the fourth white with a white neighbour of its own
  // across.
  const uint64_t notch = (w.a & w.c & ((~w.bl & (~w.al | ~w.cl) & w.br) | (~w.br & (~w.ar | ~w.cr) & w.bl))) |
                         (w.bl & w.br & ((~w.a & (~w.al | ~w.ar) & w.c) | (~w.c & (~w.cl | ~w.cr) & w.a)));
  return (w.b & standsOut) | (~w.b & notch);
}

}  // namespace

size_t PackedWordBytes(int32_t width) { return static_cast<size_t>(Words(width)) * sizeof(uint64_t); }

EdgeRow MakeEdgeRow(int32_t width) {
  EdgeRow row;
  row.black.assign(static_cast<size_t>(Words(width)) + 1, 0);
  row.edge.assign(static_cast<size_t>(Words(width)) + 1, 0);
  return row;
}

void LoadEdgeRow(const uint8_t* white, const uint8_t* edges, int32_t width, EdgeRow& into) {
  const int32_t words = Words(width);
  for (int32_t i = 0; i < words; ++i) {
    into.black[i] = ~LoadWord(white + 8 * i);
    into.edge[i] = edges ? LoadWord(edges + 8 * i) : 0;
  }
  // Past the width the last pixel again.
  const int32_t last = width - 1;
  const bool lastBlack = (into.black[last / kWordBits] >> (63 - last % kWordBits)) & 1;
  const uint64_t fill = lastBlack ? ~uint64_t{0} : 0;
  const int32_t used = width % kWordBits;
  if (used) {
    const uint64_t past = ~uint64_t{0} >> used;
    into.black[words - 1] = (into.black[words - 1] & ~past) | (fill & past);
    into.edge[words - 1] &= ~past;
  }
  into.black[words] = fill;
}

void StraightenEdges(const EdgeRow& before, const EdgeRow& row, const EdgeRow& after, int32_t width, uint8_t* packed) {
  const int32_t words = Words(width);
  const uint64_t *a = before.black.data(), *b = row.black.data(), *c = after.black.data();
  for (int32_t i = 0; i < words; ++i) {
    uint64_t black = b[i];
    // Most words hold no edge pixel: they are given out as cut. A word's
    // lone black pixels are wanted for its edge pixels and, at its ends,
    // for the edge pixels of the words on either side.
    if (const uint64_t edge = row.edge[i]) {
      const Around here = AroundOf(a, b, c, i);
      const uint64_t alone = Alone(here);
      const uint64_t whiteEdge = ~black & edge;
      // Past the row's ends no pixel is alone.
      const uint64_t aloneBefore = (whiteEdge & kTopBit) && i > 0 ? Alone(AroundOf(a, b, c, i - 1)) & 1 : 0;
      const uint64_t aloneAfter = (whiteEdge & 1) && i + 1 < words ? Alone(AroundOf(a, b, c, i + 1)) & kTopBit : 0;
      const uint64_t besideAlone = (alone >> 1) | (aloneBefore << 63) | (alone << 1) | (aloneAfter >> 63);
      black ^= (Flips(here) & edge) | (besideAlone & whiteEdge);
    }
    StoreWord(~black, packed + 8 * i);
  }
  // Padding bits 0.
  uint8_t* last = packed + 8 * (words - 1);
  if (width % kWordBits) StoreWord(LoadWord(last) & ~(~uint64_t{0} >> (width % kWordBits)), last);
}

}  // namespace toolkit
