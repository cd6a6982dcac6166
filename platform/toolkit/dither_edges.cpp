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

// Words of 64 pixels' 3 x 3 windows in the cut picture, black 1: a the
// row before, b the row, c the row after; l and r the left and right
// neighbours (past either end of the row the end pixel). W is one word, or
// four in a 32-byte vector: the rule is the same bitwise logic on either.
template <typename W>
struct Around {
  W a, al, ar, b, bl, br, c, cl, cr;
};

// Four words in one vector, for processors with 32-byte vectors.
using FourWords = uint64_t __attribute__((vector_size(32)));

// One word, or four, from x on (the rows hold a word before their first
// and after their last, so x may point one word either side).
template <typename W>
[[gnu::always_inline]] inline void Fill(W& into, const uint64_t* x) {
  std::memcpy(&into, x, sizeof into);
}

// The windows of the word or words from i on.
template <typename W>
[[gnu::always_inline]] inline void AroundOf(const uint64_t* before, const uint64_t* row, const uint64_t* after,
                                            int32_t i, Around<W>& w) {
  auto fill = [i](const uint64_t* x, W& at, W& left, W& right) {
    W previous, next;
    Fill(at, x + i);
    Fill(previous, x + i - 1);
    Fill(next, x + i + 1);
    left = (at >> 1) | (previous << 63);
    right = (at << 1) | (next >> 63);
  };
  fill(before, w.a, w.al, w.ar);
  fill(row, w.b, w.bl, w.br);
  fill(after, w.c, w.cl, w.cr);
}

// The black pixels with no black neighbour.
template <typename W>
[[gnu::always_inline]] inline void Alone(const Around<W>& w, W& alone) {
  alone = w.b & ~(w.a | w.al | w.ar | w.bl | w.br | w.c | w.cl | w.cr);
}

// The pixels whose window is one of the rule's patterns: black pixels that
// stand out of a straight edge, white ones in a notch.
template <typename W>
[[gnu::always_inline]] inline void Flips(const Around<W>& w, W& flips) {
  const W leftBlack = w.al & w.bl & w.cl, rightBlack = w.ar & w.br & w.cr;
  const W leftWhite = ~(w.al | w.bl | w.cl), rightWhite = ~(w.ar | w.br | w.cr);
  const W topBlack = w.al & w.a & w.ar, bottomBlack = w.cl & w.c & w.cr;
  const W topWhite = ~(w.al | w.a | w.ar), bottomWhite = ~(w.cl | w.c | w.cr);
  // One side black, the other five white.
  const W standsOut = (~w.a & ~w.c & ((leftBlack & rightWhite) | (rightBlack & leftWhite))) |
                      (~w.bl & ~w.br & ((topBlack & bottomWhite) | (bottomBlack & topWhite)));
  // Three sides black, the fourth white with a white neighbour of its own
  // across.
  const W notch = (w.a & w.c & ((~w.bl & (~w.al | ~w.cl) & w.br) | (~w.br & (~w.ar | ~w.cr) & w.bl))) |
                  (w.bl & w.br & ((~w.a & (~w.al | ~w.ar) & w.c) | (~w.c & (~w.cl | ~w.cr) & w.a)));
  flips = (w.b & standsOut) | (~w.b & notch);
}

// One word straightened, from its window and the lone pixels of it and
// its neighbours (alone: the row's, with a word of none on either side).
template <typename W>
[[gnu::always_inline]] inline void Straighten(const Around<W>& here, const uint64_t* alone, int32_t i, const W& edge,
                                              W& black) {
  W flips, at, before, after;
  Flips(here, flips);
  Fill(at, alone + i);
  Fill(before, alone + i - 1);
  Fill(after, alone + i + 1);
  const W besideAlone = (at >> 1) | (before << 63) | (at << 1) | (after >> 63);
  black = here.b ^ ((flips & edge) | (besideAlone & ~here.b & edge));
}

int32_t Padded(int32_t words) { return (words + 3) / 4 * 4; }

#if defined(__x86_64__)
// Both passes four words at a time: every word's lone pixels, then every
// word straightened. Past the row's last word the lanes are thrown away.
__attribute__((target("avx2"))) void StraightenFours(const uint64_t* a, const uint64_t* b, const uint64_t* c,
                                                     const uint64_t* edge, uint64_t* alone, int32_t words,
                                                     uint64_t* black) {
  for (int32_t i = 0; i < words; i += 4) {
    Around<FourWords> w;
    AroundOf(a, b, c, i, w);
    FourWords lone;
    Alone(w, lone);
    std::memcpy(alone + i, &lone, sizeof lone);
  }
  // Past the row's ends no pixel is alone.
  std::fill(alone + words, alone + Padded(words) + 1, 0);
  for (int32_t i = 0; i < words; i += 4) {
    Around<FourWords> w;
    AroundOf(a, b, c, i, w);
    FourWords edges, straight;
    Fill(edges, edge + i);
    Straighten(w, alone, i, edges, straight);
    std::memcpy(black + i, &straight, sizeof straight);
  }
}
#endif

}  // namespace

size_t PackedWordBytes(int32_t width) { return static_cast<size_t>(Words(width)) * sizeof(uint64_t); }

EdgeRow MakeEdgeRow(int32_t width) {
  const auto padded = static_cast<size_t>(Padded(Words(width)));
  EdgeRow row;
  row.black.assign(padded + 2, 0);
  row.edge.assign(padded, 0);
  row.alone.assign(padded + 2, 0);
  row.straight.assign(padded, 0);
  return row;
}

void LoadEdgeRow(const uint8_t* white, const uint8_t* edges, int32_t width, EdgeRow& into) {
  const int32_t words = Words(width), used = width % kWordBits;
  // The pixels past the width in the last word.
  const uint64_t past = used ? ~uint64_t{0} >> used : 0;
  uint64_t* black = into.black.data() + 1;
  uint64_t anyEdge = 0;
  for (int32_t i = 0; i < words; ++i) {
    black[i] = ~LoadWord(white + 8 * i);
    into.edge[i] = edges ? LoadWord(edges + 8 * i) & ~(i == words - 1 ? past : 0) : 0;
    anyEdge |= into.edge[i];
  }
  into.anyEdge = anyEdge != 0;
  // Past either end the end pixel again.
  const int32_t last = width - 1;
  const uint64_t lastFill = (black[last / kWordBits] >> (63 - last % kWordBits)) & 1 ? ~uint64_t{0} : 0;
  black[words - 1] = (black[words - 1] & ~past) | (lastFill & past);
  black[words] = lastFill;
  black[-1] = (black[0] & kTopBit) ? ~uint64_t{0} : 0;
}

void StraightenEdges(const EdgeRow& before, EdgeRow& row, const EdgeRow& after, int32_t width, uint8_t* packed,
                     [[maybe_unused]] DitherKernel kernel) {
  const int32_t words = Words(width);
  const uint64_t *a = before.black.data() + 1, *b = row.black.data() + 1, *c = after.black.data() + 1;
  const uint64_t* black = b;
  if (row.anyEdge) {
    uint64_t* alone = row.alone.data() + 1;
    uint64_t* straight = row.straight.data();
#if defined(__x86_64__)
    if (kernel != DitherKernel::kPlain) {
      StraightenFours(a, b, c, row.edge.data(), alone, words, straight);
      black = straight;
    }
#endif
    if (black == b) {
      // Most words hold no edge pixel: they are given out as cut. A word's
      // lone pixels are wanted for its edge pixels and, at its ends, for
      // the edge pixels of the words on either side.
      for (int32_t i = 0; i < words; ++i) {
        alone[i] = 0;
        const bool wanted = row.edge[i] || (i > 0 && row.edge[i - 1]) || (i + 1 < words && row.edge[i + 1]);
        if (!wanted) continue;
        Around<uint64_t> w;
        AroundOf(a, b, c, i, w);
        Alone(w, alone[i]);
      }
      alone[-1] = alone[words] = 0;
      for (int32_t i = 0; i < words; ++i) {
        straight[i] = b[i];
        if (!row.edge[i]) continue;
        Around<uint64_t> w;
        AroundOf(a, b, c, i, w);
        Straighten(w, alone, i, row.edge[i], straight[i]);
      }
      black = straight;
    }
  }
  for (int32_t i = 0; i < words; ++i) StoreWord(~black[i], packed + 8 * i);
  // Padding bits 0.
  uint8_t* last = packed + 8 * (words - 1);
  if (width % kWordBits) StoreWord(LoadWord(last) & ~(~uint64_t{0} >> (width % kWordBits)), last);
}

}  // namespace toolkit
