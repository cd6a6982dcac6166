// Nearest-colour matching for the GDI transfers: the entry of a colour
// table nearest to any RGB colour, found through a lookup grid that is kept
// per distinct table and cached, so that a transfer never searches the
// table per pixel. The grid is filled a coarse cell at a time when a colour
// of that cell is first asked for: a page of text and greys needs a few
// cells, and the whole grid would cost tens of milliseconds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace win32 {

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  bool operator==(const Rgb&) const = default;
};

// The answer is exact: the entry at the least squared RGB distance, the
// lowest index among equals, as a search over the whole table would give.
// The grid's cells of 4 x 4 x 4 colours hold that entry when it is the same
// for every colour of the cell, or else a block of the 64 answers of its
// colours. Only for tables crowded into a small corner of the colour space
// may a cell instead hold a list of the entries that can be nearest in it,
// searched per colour.
class ColorMatcher {
 public:
  // table: 1 to 256 colours. May raise std::bad_alloc.
  explicit ColorMatcher(const std::vector<Rgb>& table);

  // Never raises. Safe to call from several threads at once.
  uint8_t Index(uint8_t r, uint8_t g, uint8_t b) const {
    const uint32_t coarse = (uint32_t{r} >> 4) << 8 | (uint32_t{g} >> 4) << 4 | (uint32_t{b} >> 4);
    if (!filled_[coarse].load(std::memory_order_acquire)) Fill(coarse);
    uint32_t cell = grid_[(uint32_t{r} >> 2) << 12 | (uint32_t{g} >> 2) << 6 | (uint32_t{b} >> 2)];
    if (cell < 256) return static_cast<uint8_t>(cell);
    if (cell & kBlockFlag) return blocks_[(cell & kOffsetMask) | (r & 3u) << 4 | (g & 3u) << 2 | (b & 3u)];
    return Resolve(cell & kOffsetMask, r, g, b);
  }

  // The index of every 16-bit device pixel (RGB 5-6-5, expanded to 8 bits
  // per channel as the 16-bit display shows it); made on first use.
  const uint8_t* Rgb565Indices() const;

  // The index of every grey (r == g == b), by its level: most pixels of a
  // page of text; made on first use.
  const uint8_t* GreyIndices() const;

  const std::vector<Rgb>& Table() const { return table_; }

 private:
  static constexpr uint32_t kListFlag = 0x80000000u;
  static constexpr uint32_t kBlockFlag = 0x40000000u;
  static constexpr uint32_t kOffsetMask = 0x3FFFFFFFu;
  uint8_t Resolve(uint32_t list, uint8_t r, uint8_t g, uint8_t b) const;
  // Fills the grid's cells of one coarse cell of 16 x 16 x 16 colours, once.
  void Fill(uint32_t coarse) const;

  std::vector<Rgb> table_;
  std::vector<uint8_t> distinct_;  // the entries that can be answers: the first of equal colours
  // Each coarse cell's grid cells, blocks and list have places of their own,
  // so that filling one never moves what another reads; the memory of
  // cells never filled is never touched.
  std::unique_ptr<uint32_t[]> grid_;             // 64 x 64 x 64 cells: an index, a block or a list
  std::unique_ptr<uint8_t[]> blocks_;            // 64 answers per block, red, green, blue low bits
  std::unique_ptr<uint16_t[]> lists_;            // per coarse cell: a count, then that many ascending indices
  std::unique_ptr<std::atomic<bool>[]> filled_;  // per coarse cell
  mutable std::mutex fillMutex_;
  mutable std::once_flag rgb565Once_;
  mutable std::vector<uint8_t> rgb565_;
  mutable std::once_flag greyOnce_;
  mutable uint8_t greys_[256] = {};
};

// The matcher of a table of 1 to 256 colours; equal tables share one.
// Never raises (null only when memory is short).
std::shared_ptr<const ColorMatcher> MatcherFor(const std::vector<Rgb>& table);

// The matchers of the two fixed tables of the display: the halftone system
// palette of an 8-bit display, and black and white of monochrome bitmaps.
const ColorMatcher& HalftoneMatcher();
const ColorMatcher& MonochromeMatcher();

// The halftone palette's colours, indexed by 8-bit device pixel.
const std::vector<Rgb>& HalftoneColors();

}  // namespace win32
