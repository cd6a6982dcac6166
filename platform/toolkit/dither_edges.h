// The dither's second look at its rows: the pixels it cut on strong edges
// straightened against their neighbours. Private to platform/toolkit.
//
// Cutting the anti-aliased rim of a glyph at its window's middle level
// leaves the edge a pixel out here and there: a lone pixel standing out of
// a straight stretch of edge or a notch in it, each of which a Group 4
// coder pays for twice (the edge leaves its line and comes back), and the
// tip of a stroke cut off from the stroke. With the cut picture's 3 x 3
// window around each pixel cut on an edge (never a pure black or white
// one; past the picture's edges the edge pixel repeats):
// - a black pixel turns white when its left or right column is black and
//   all of the rest is white, or the same with its top or bottom row (it
//   stands out of a straight edge by one pixel);
// - a white pixel turns black when the pixels above and below it and on
//   one side are black, and the one on the other side is white with one of
//   its own neighbours above or below, or the same turned a quarter (a
//   notch one pixel deep);
// - a white pixel turns black beside a black pixel on its left or right
//   that has no black neighbour (a stroke's tip joins the stroke again).
// Every test looks at the cut picture, not at pixels already changed: no
// change leads to another, so a thin line is never eaten away along its
// length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/toolkit/dither_kernel.h"

namespace toolkit {

// One cut row as 64-bit words, the leftmost pixel in the top bit of the
// first word, with room for four words at a time. black holds a word
// before the row's words and one after, each the row's end pixel repeated
// (and black past the width repeats the last pixel); edge is 0 past the
// width. alone and straight are the straightening's own working rows.
struct EdgeRow {
  std::vector<uint64_t> black;  // 1 black
  std::vector<uint64_t> edge;   // 1 where the pixel was cut on an edge
  bool anyEdge = false;
  std::vector<uint64_t> alone;
  std::vector<uint64_t> straight;
};

// A row able to hold width pixels.
EdgeRow MakeEdgeRow(int32_t width);

// Bytes of a packed row as these functions read and write it: whole words.
size_t PackedWordBytes(int32_t width);

// Takes a packed row (1 white, the leftmost pixel in the top bit) and its
// edge pixels packed the same way (1 edge); edges null: none. Reads
// PackedWordBytes(width) of each; the bits past width do not matter.
void LoadEdgeRow(const uint8_t* white, const uint8_t* edges, int32_t width, EdgeRow& into);

// The row's final pixels, packed (1 white, padding bits 0), from the row
// and its neighbours in the picture (either order: the rule is the same
// upside down). Writes PackedWordBytes(width) bytes, the bits past width 0.
// kernel: one that this processor runs.
void StraightenEdges(const EdgeRow& before, EdgeRow& row, const EdgeRow& after, int32_t width, uint8_t* packed,
                     DitherKernel kernel);

}  // namespace toolkit
