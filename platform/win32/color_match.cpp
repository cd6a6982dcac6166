#include "color_match_impl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <list>
#include <new>

#include "gdi_impl.h"

namespace win32 {

namespace {

// Distinct tables kept matched besides the display's own two (halftone,
// black and white), which live for the whole process. A run needs one or
// two more (the 16 VGA colours, perhaps a DIB's own table); the bound keeps
// the memory of many different DIB tables in check (at most about 20 MB
// each, when every cell of the grid has been filled).
constexpr size_t kCachedTables = 4;

// A fine cell with up to this many candidates gets a block of its 64
// answers; one with more (only tables crowded into a small corner of the
// colour space have them) shares its coarse cell's list and is searched
// per colour. Coarse lists longer than kMaxRefinedCoarse are shared by all
// their fine cells unrefined. The bounds keep a whole grid's making near a
// tenth of a second for any table.
constexpr size_t kMaxBlockCandidates = 16;
constexpr size_t kMaxRefinedCoarse = 48;

constexpr int kFineShift = 2;    // fine cells of 4 x 4 x 4 colours
constexpr int kCoarseShift = 4;  // coarse cells of 16 x 16 x 16 colours
constexpr int kFinePerAxis = 256 >> kFineShift;
constexpr int kFinePerCoarse = 1 << (kCoarseShift - kFineShift);
constexpr size_t kCoarseCells = size_t{1} << (3 * (8 - kCoarseShift));
// Room of one coarse cell: a block for each of its fine cells, and a list
// of all 256 entries with its count.
constexpr size_t kBlockBytesPerCoarse = size_t{64} * kFinePerCoarse * kFinePerCoarse * kFinePerCoarse;
constexpr size_t kListSlotsPerCoarse = 1 + 256;

struct Box {
  int lo[3];
  int hi[3];
};

// Least and greatest squared distance from a colour to any colour of a box.
int MinDistance(const Rgb& c, const Box& box) {
  const int v[3] = {c.r, c.g, c.b};
  int sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    int d = v[axis] < box.lo[axis] ? box.lo[axis] - v[axis] : (v[axis] > box.hi[axis] ? v[axis] - box.hi[axis] : 0);
    sum += d * d;
  }
  return sum;
}

int MaxDistance(const Rgb& c, const Box& box) {
  const int v[3] = {c.r, c.g, c.b};
  int sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    int d = std::max(std::abs(v[axis] - box.lo[axis]), std::abs(v[axis] - box.hi[axis]));
    sum += d * d;
  }
  return sum;
}

int Distance(const Rgb& c, int r, int g, int b) {
  int dr = c.r - r;
  int dg = c.g - g;
  int db = c.b - b;
  return dr * dr + dg * dg + db * db;
}

// The entries of `from` that can be nearest to some colour of the box: no
// entry whose least distance exceeds the smallest greatest distance can be.
// Keeps the order of `from`.
void Candidates(const std::vector<Rgb>& table, const std::vector<uint8_t>& from, const Box& box,
                std::vector<uint8_t>& out) {
  int bound = INT32_MAX;
  for (uint8_t i : from) bound = std::min(bound, MaxDistance(table[i], box));
  out.clear();
  for (uint8_t i : from)
    if (MinDistance(table[i], box) <= bound) out.push_back(i);
}

Box CellBox(int r, int g, int b, int shift) {
  int size = 1 << shift;
  return {{r << shift, g << shift, b << shift},
          {(r << shift) + size - 1, (g << shift) + size - 1, (b << shift) + size - 1}};
}

}  // namespace

ColorMatcher::ColorMatcher(const std::vector<Rgb>& table)
    : table_(table),
      grid_(new uint32_t[size_t{1} << (3 * (8 - kFineShift))]),
      blocks_(new uint8_t[kCoarseCells * kBlockBytesPerCoarse]),
      lists_(new uint16_t[kCoarseCells * kListSlotsPerCoarse]),
      filled_(new std::atomic<bool>[kCoarseCells]()) {
  // Of equal colours only the first can be the answer.
  for (size_t i = 0; i < table_.size(); ++i) {
    bool seen = false;
    for (uint8_t j : distinct_) seen = seen || table_[j] == table_[i];
    if (!seen) distinct_.push_back(static_cast<uint8_t>(i));
  }
}

void ColorMatcher::Fill(uint32_t coarseCell) const {
  std::lock_guard<std::mutex> lock(fillMutex_);
  if (filled_[coarseCell].load(std::memory_order_relaxed)) return;
  const int cr = static_cast<int>(coarseCell >> 8);
  const int cg = static_cast<int>(coarseCell >> 4 & 15);
  const int cb = static_cast<int>(coarseCell & 15);
  std::vector<uint8_t> coarse;
  std::vector<uint8_t> fine;
  uint8_t answers[64];
  Candidates(table_, distinct_, CellBox(cr, cg, cb, kCoarseShift), coarse);
  uint32_t coarseList = 0;
  if (coarse.size() > 1) {
    const size_t at = coarseCell * kListSlotsPerCoarse;
    coarseList = kListFlag | static_cast<uint32_t>(at);
    lists_[at] = static_cast<uint16_t>(coarse.size());
    std::copy(coarse.begin(), coarse.end(), lists_.get() + at + 1);
  }
  uint32_t nextBlock = coarseCell * kBlockBytesPerCoarse;
  for (int fr = cr * kFinePerCoarse; fr < (cr + 1) * kFinePerCoarse; ++fr)
    for (int fg = cg * kFinePerCoarse; fg < (cg + 1) * kFinePerCoarse; ++fg)
      for (int fb = cb * kFinePerCoarse; fb < (cb + 1) * kFinePerCoarse; ++fb) {
        uint32_t& cell = grid_[static_cast<size_t>(fr) * kFinePerAxis * kFinePerAxis +
                               static_cast<size_t>(fg) * kFinePerAxis + static_cast<size_t>(fb)];
        if (coarse.size() == 1) {
          cell = coarse[0];
          continue;
        }
        if (coarse.size() > kMaxRefinedCoarse) {
          cell = coarseList;
          continue;
        }
        Candidates(table_, coarse, CellBox(fr, fg, fb, kFineShift), fine);
        if (fine.size() == 1) {
          cell = fine[0];
          continue;
        }
        if (fine.size() > kMaxBlockCandidates) {
          cell = coarseList;
          continue;
        }
        // The answer of each of the cell's 64 colours.
        bool same = true;
        for (int k = 0; k < 64; ++k) {
          int r = fr << kFineShift | k >> 4;
          int g = fg << kFineShift | (k >> 2 & 3);
          int b = fb << kFineShift | (k & 3);
          uint8_t best = fine[0];
          int bestDistance = Distance(table_[best], r, g, b);
          for (size_t c = 1; c < fine.size(); ++c) {
            int d = Distance(table_[fine[c]], r, g, b);
            if (d < bestDistance) {  // ascending indices: the lowest of equals stays
              bestDistance = d;
              best = fine[c];
            }
          }
          answers[k] = best;
          same = same && best == answers[0];
        }
        if (same) {
          cell = answers[0];
        } else {
          cell = kBlockFlag | nextBlock;
          std::copy(answers, answers + 64, blocks_.get() + nextBlock);
          nextBlock += 64;
        }
      }
  filled_[coarseCell].store(true, std::memory_order_release);
}

uint8_t ColorMatcher::Resolve(uint32_t list, uint8_t r, uint8_t g, uint8_t b) const {
  const uint16_t* entries = lists_.get() + list;
  uint16_t count = *entries++;
  uint8_t best = static_cast<uint8_t>(entries[0]);
  int bestDistance = Distance(table_[best], r, g, b);
  // Ascending indices and a strict comparison keep the lowest of equals.
  for (uint16_t k = 1; k < count; ++k) {
    int d = Distance(table_[entries[k]], r, g, b);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint8_t>(entries[k]);
    }
  }
  return best;
}

const uint8_t* ColorMatcher::Rgb565Indices() const {
  std::call_once(rgb565Once_, [this] {
    rgb565_.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
      Rgb c = ExpandRgb565(static_cast<uint16_t>(v));
      rgb565_[v] = Index(c.r, c.g, c.b);
    }
  });
  return rgb565_.data();
}

// A plain search over the table for each grey, the same answers as the
// grid's: filling the grid's cells along the grey axis for them costs five
// times as much, once in every process, and a one-shot export's viewer
// asks for little else of the grid. The distance from grey v to an entry,
// 3v^2 - 2v(r + g + b) + r^2 + g^2 + b^2, is compared without the 3v^2
// that every entry shares.
const uint8_t* ColorMatcher::GreyIndices() const {
  std::call_once(greyOnce_, [this] {
    std::array<int, 256> sums, squares;  // a table has at most 256 entries
    for (size_t k = 0; k < distinct_.size(); ++k) {
      const Rgb& c = table_[distinct_[k]];
      sums[k] = 2 * (c.r + c.g + c.b);
      squares[k] = c.r * c.r + c.g * c.g + c.b * c.b;
    }
    for (int v = 0; v < 256; ++v) {
      size_t best = 0;
      int bestDistance = squares[0] - v * sums[0];
      for (size_t k = 1; k < distinct_.size(); ++k) {
        const int d = squares[k] - v * sums[k];
        if (d < bestDistance) {  // ascending indices: the lowest of equals stays
          bestDistance = d;
          best = k;
        }
      }
      greys_[v] = distinct_[best];
    }
  });
  return greys_;
}

const std::vector<Rgb>& HalftoneColors() {
  static const std::vector<Rgb> colors = [] {
    std::vector<Rgb> c;
    for (const PALETTEENTRY& e : HalftonePalette()) c.push_back({e.peRed, e.peGreen, e.peBlue});
    return c;
  }();
  return colors;
}

namespace {

const std::shared_ptr<const ColorMatcher>& HalftoneShared() {
  static const std::shared_ptr<const ColorMatcher> matcher = std::make_shared<const ColorMatcher>(HalftoneColors());
  return matcher;
}

const std::vector<Rgb>& MonochromeColors() {
  static const std::vector<Rgb> colors = {{0, 0, 0}, {255, 255, 255}};
  return colors;
}

const std::shared_ptr<const ColorMatcher>& MonochromeShared() {
  static const std::shared_ptr<const ColorMatcher> matcher = std::make_shared<const ColorMatcher>(MonochromeColors());
  return matcher;
}

}  // namespace

const ColorMatcher& HalftoneMatcher() { return *HalftoneShared(); }

const ColorMatcher& MonochromeMatcher() { return *MonochromeShared(); }

std::shared_ptr<const ColorMatcher> MatcherFor(const std::vector<Rgb>& table) {
  if (table.empty() || table.size() > 256) return nullptr;
  if (table == HalftoneColors()) return HalftoneShared();
  if (table == MonochromeColors()) return MonochromeShared();
  static std::mutex mutex;
  static std::list<std::shared_ptr<const ColorMatcher>> cache;  // most recently used first
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if ((*it)->Table() == table) {
      cache.splice(cache.begin(), cache, it);
      return cache.front();
    }
  }
  try {
    cache.push_front(std::make_shared<const ColorMatcher>(table));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (cache.size() > kCachedTables) cache.pop_back();
  return cache.front();
}

}  // namespace win32
