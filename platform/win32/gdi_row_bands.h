// Large transfers between bitmaps and DIBs cut their rows into bands and
// map them on a few threads at once; the call joins them before it returns,
// so callers stay single-threaded. Rows are independent, so the bytes out
// are the same as from one thread.
#pragma once

#include <cstdint>
#include <functional>

namespace win32 {

// The most bands, and so threads, of one transfer.
constexpr int kMaxRowBands = 4;

// Runs work(band, first, last) over bands of rows that together cover
// [0, rows) once each, band counting from 0 below kMaxRowBands, on as many threads as the usable cores allow (at most
// kMaxRowBands), or on the caller's thread alone for fewer than about 256 K pixels. The work must not raise.
void ForEachRowBand(uint32_t rows, uint64_t pixels, const std::function<void(int, uint32_t, uint32_t)>& work);

// The most bands a transfer uses: 1 for one thread, 0 (the start) for as
// many as the cores allow. For tests that compare the two.
void SetRowBandLimit(int limit);

}  // namespace win32
