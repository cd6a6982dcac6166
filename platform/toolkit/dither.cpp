#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/toolkit/dither_impl.h"

namespace toolkit {

namespace {

// ITU-R BT.601 luma weights in 256ths: 0.299, 0.587, 0.114. They add up to
// 256, so black stays 0 and white stays 255.
constexpr int kRedWeight = 77;
constexpr int kGreenWeight = 150;
constexpr int kBlueWeight = 29;
// Floyd-Steinberg: 7/16 ahead, 3/16 below behind, 5/16 below, 1/16 below
// ahead. Errors are carried in sixteenths of a grey level.
constexpr int kAhead = 7;
constexpr int kBelowBehind = 3;
constexpr int kBelow = 5;
constexpr int kBelowAhead = 1;
constexpr int kWeightShift = 4;
constexpr int kThreshold = 128;
// A strong edge: the window's lightest pixel at least this light, and this
// much lighter than its darkest. Measured on text, scanned and grey pages
// drawn at 200 and 300 dpi: a smaller contrast gives flat greys touching
// white a solid rim; a larger one leaves light hairlines dotted. Asking for
// near white keeps edges inside dark pictures diffused.
constexpr int kNearWhite = 192;
constexpr int kEdgeContrast = 80;
// Passes over the first row before it is given out; even, so that the
// first row given out still runs left to right.
constexpr int kSettlingPasses = 4;

// Every row buffer holds the row's pixels in whole vector blocks (loops
// over whole blocks are what the compiler turns into vector code here) and
// kPad more bytes on either side: a word read from any pixel of the row,
// either way, a neighbour of any pixel in the blocks, and a 64-byte vector
// read or written from any block stay inside it.
// The bytes past the row's width stay 0: a grey of 0 there settles as
// black, so those pixels are neither white nor diffused.
constexpr int32_t kBlock = 16;
constexpr size_t kPad = 64;
constexpr uint64_t kEveryByte = 0x0101010101010101;
// The unit in which the processor's caches fetch memory.
constexpr uint32_t kCacheLine = 64;

// A row of errors: an entry per pixel in whole bytes of eight, and one
// spare at either end.
size_t ErrorEntries(int32_t width) { return (static_cast<size_t>(width) + 7) / 8 * 8 + 2; }

// One flag per byte of eight pixels, in whole words.
size_t DirtyFlags(int32_t width) { return (static_cast<size_t>(width) + 63) / 64 * 8; }

int32_t Blocks(int32_t width) { return (width + kBlock - 1) / kBlock; }

std::vector<uint8_t> RowBuffer(int32_t width) {
  return std::vector<uint8_t>(kPad + static_cast<size_t>(Blocks(width)) * kBlock + kPad, 0);
}

uint8_t* Pixels(std::vector<uint8_t>& buffer) { return buffer.data() + kPad; }

uint8_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint8_t>((kRedWeight * red + kGreenWeight * green + kBlueWeight * blue + 128) >> 8);
}

uint64_t Word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Eight bytes of 0 or 1 as the bits of one byte, the first byte in the top
// bit. Each byte's bit lands alone in the top byte of the product.
uint8_t PackEight(const uint8_t* bytes) {
  uint64_t firstLowest = Word(bytes);
  if constexpr (std::endian::native == std::endian::big) firstLowest = __builtin_bswap64(firstLowest);
  return static_cast<uint8_t>((firstLowest * 0x8040201008040201) >> 56);
}

// Writes a packed row of width white pixels; the bytes past them, which
// no row writes, stay 0.
void PackAllWhite(uint8_t* packed, int32_t width) {
  std::memset(packed, 0xFF, static_cast<size_t>(width >> 3));
  if (width & 7) packed[width >> 3] = static_cast<uint8_t>(0xFF << (8 - (width & 7)));
}

// Whether kWords words of bytes are each the byte of eight.
template <int kWords>
inline bool EveryByteIs(const uint8_t* bytes, uint64_t eight) {
  uint64_t differ = 0;
  for (int i = 0; i < kWords; ++i) differ |= Word(bytes + 8 * i) ^ eight;
  return differ == 0;
}

bool AllWhite(const uint8_t* __restrict grey, int32_t width) {
  // No early exit: whole blocks are a few vector steps.
  const int32_t whole = width / kBlock * kBlock;
  uint8_t all = 0xFF;
  for (int32_t x = 0; x < whole; ++x) all &= grey[x];
  for (int32_t x = whole; x < width; ++x) all &= grey[x];
  return all == 0xFF;
}

// Each pixel with its left and right neighbours, over whole blocks; the
// row's end pixels have one neighbour only, so they are redone after. A
// copy for processors with 32-byte vectors is picked at load time.
__attribute__((target_clones("avx2", "default"))) void RowWindow(const uint8_t* __restrict grey,
                                                                 uint8_t* __restrict low, uint8_t* __restrict high,
                                                                 int32_t width) {
  const int32_t span = Blocks(width) * kBlock;
  for (int32_t x = 0; x < span; ++x) {
    low[x] = std::min(std::min(grey[x - 1], grey[x]), grey[x + 1]);
    high[x] = std::max(std::max(grey[x - 1], grey[x]), grey[x + 1]);
  }
  const int32_t last = width - 1;
  low[0] = std::min(grey[0], grey[std::min(1, last)]);
  high[0] = std::max(grey[0], grey[std::min(1, last)]);
  low[last] = std::min(grey[std::max(last - 1, 0)], grey[last]);
  high[last] = std::max(grey[std::max(last - 1, 0)], grey[last]);
}

// Clears what a row's diffusion wrote to its row of errors: the eight
// pixels of each dirty byte and one on either side (entries 8 b to 8 b + 9
// of the row of errors, whose entry x + 1 holds pixel x).
void ClearErrors(int32_t* errors, uint8_t* dirty, int32_t width) {
  const int32_t bytes = (width + 7) >> 3;
  for (int32_t b = 0; b < bytes; b += 8) {
    if (Word(dirty + b) == 0) continue;
    for (int32_t k = b; k < b + 8; ++k)
      if (dirty[k]) std::memset(errors + 8 * k, 0, 10 * sizeof *errors);
    std::memset(dirty + b, 0, 8);
  }
}

// The rows' windows, one per picture row: the one being dithered and its
// neighbours above and below.
struct Window {
  const uint8_t* __restrict lowAbove;
  const uint8_t* __restrict lowHere;
  const uint8_t* __restrict lowBelow;
  const uint8_t* __restrict highAbove;
  const uint8_t* __restrict highHere;
  const uint8_t* __restrict highBelow;
};

// Settles every pixel of the row that takes no error, over whole blocks
// with no branch, so that it runs as vector code: white is 1 where such a
// pixel is white, diffused 1 where the pixel takes the error instead, and
// edge 1 where it is cut on an edge and is neither pure black nor white.
void Classify(const uint8_t* __restrict grey, const Window& w, uint8_t* __restrict white, uint8_t* __restrict diffused,
              uint8_t* __restrict edges, int32_t width) {
  const int32_t span = Blocks(width) * kBlock;
  for (int32_t x = 0; x < span; ++x) {
    const uint8_t low = std::min(std::min(w.lowAbove[x], w.lowHere[x]), w.lowBelow[x]);
    const uint8_t high = std::max(std::max(w.highAbove[x], w.highHere[x]), w.highBelow[x]);
    const uint8_t g = grey[x];
    // All in bytes, so that a vector step takes 16 pixels: high is at
    // least low, and the level is the bytes' rounded average.
    const bool edge = high >= kNearWhite && static_cast<uint8_t>(high - low) >= kEdgeContrast;
    // An edge's level lies between 96 and 215: pure black and white
    // compare as they are.
    const bool aboveLevel = g >= static_cast<uint8_t>((low + high + 1) >> 1);
    const bool pure = g == 0 || g == 255;
    white[x] = edge ? aboveLevel : g == 255;
    diffused[x] = !edge && !pure;
    edges[x] = edge && !pure;
  }
}

#if defined(__x86_64__)
// Classify's rule in 32-byte vectors, the white, diffused and edge pixels
// packed straight from the comparisons (the leftmost pixel in each byte's
// top bit): 32 pixels in a few dozen instructions. Reads whole vectors, up
// to 16 bytes past the blocks (into the row buffers' pad), and writes up
// to 4 bytes past the packed row's last byte (into the packed buffers'
// whole words); the pixels past the width come out black, not diffused.
__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// a >= b for unsigned bytes.
__attribute__((target("avx2"))) inline __m256i AtLeast(__m256i a, __m256i b) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a);
}

__attribute__((target("avx2"))) void ClassifyPacked(const uint8_t* __restrict grey, const Window& w,
                                                    uint8_t* __restrict packedWhite, uint8_t* __restrict packedDiffused,
                                                    uint8_t* __restrict packedEdges, int32_t width) {
  const int32_t span = Blocks(width) * kBlock;
  const __m256i nearWhite = _mm256_set1_epi8(static_cast<char>(kNearWhite));
  const __m256i contrast = _mm256_set1_epi8(static_cast<char>(kEdgeContrast));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi8(-1);
  // Each group of eight bytes reversed: the mask's bits come out with
  // the first pixel of a byte on top.
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8);
  for (int32_t x = 0; x < span; x += 32) {
    const __m256i low =
        _mm256_min_epu8(_mm256_min_epu8(Load32(w.lowAbove + x), Load32(w.lowHere + x)), Load32(w.lowBelow + x));
    const __m256i high =
        _mm256_max_epu8(_mm256_max_epu8(Load32(w.highAbove + x), Load32(w.highHere + x)), Load32(w.highBelow + x));
    const __m256i g = Load32(grey + x);
    const __m256i edge = _mm256_and_si256(AtLeast(high, nearWhite), AtLeast(_mm256_sub_epi8(high, low), contrast));
    const __m256i aboveLevel = AtLeast(g, _mm256_avg_epu8(low, high));
    const __m256i isWhite = _mm256_cmpeq_epi8(g, ones);
    const __m256i pure = _mm256_or_si256(_mm256_cmpeq_epi8(g, zero), isWhite);
    const __m256i white = _mm256_blendv_epi8(isWhite, aboveLevel, edge);
    const auto whiteBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(white, reverse)));
    const auto edgeBits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(_mm256_andnot_si256(pure, edge), reverse)));
    std::memcpy(packedWhite + x / 8, &whiteBits, sizeof whiteBits);
    const auto diffusedBits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(_mm256_or_si256(edge, pure), reverse))) ^
        0xFFFFFFFF;
    std::memcpy(packedEdges + x / 8, &edgeBits, sizeof edgeBits);
    std::memcpy(packedDiffused + x / 8, &diffusedBits, sizeof diffusedBits);
  }
}

// The length of the run of index from the row's start, 32 pixels at a
// time; a run that reaches the last whole 32 is finished by the caller.
__attribute__((target("avx2"))) int32_t IndexRun(const uint8_t* src, int32_t width, uint8_t index) {
  const __m256i indexes = _mm256_set1_epi8(static_cast<char>(index));
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const auto same = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Load32(src + x), indexes)));
    if (same != 0xFFFFFFFF) return x + std::countr_one(same);
  }
  return x;
}
#endif

#if defined(__x86_64__)
#define VELQUIN_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The lanes of a 64-pixel step from x that lie inside a row of width.
VELQUIN_PERMUTES inline __mmask64 LanesBefore(int32_t x, int32_t width) {
  return width - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (width - x)) - 1;
}

// The greys of 64 indexes from the colour table held in four registers:
// each permute looks up 128 entries, the index's top bit picks between them.
struct GreyTable {
  __m512i first, second, third, fourth;
};

VELQUIN_PERMUTES inline __m512i GreysOf(const GreyTable& t, __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(t.first, index, t.second);
  const __m512i high = _mm512_permutex2var_epi8(t.third, index, t.fourth);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// The greys of the 64 pixels from x, 0 past the width (and all 0 from a
// step past the row's end, which reads nothing).
VELQUIN_PERMUTES inline __m512i GreysFrom(const GreyTable& t, const uint8_t* src, int32_t x, int32_t width) {
  const __mmask64 lanes = x < width ? LanesBefore(x, width) : 0;
  return _mm512_maskz_mov_epi8(lanes, GreysOf(t, _mm512_maskz_loadu_epi8(lanes, src + x)));
}

// Lane i of the pair (a, b) read as one vector of 128 bytes at 63 + i: each
// pixel's left neighbour, a the step before.
alignas(64) constexpr uint8_t kLeftOf[64] = {
    63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,
    85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106,
    107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126};
// At 1 + i: each pixel's right neighbour, b the step after.
alignas(64) constexpr uint8_t kRightOf[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                              33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                                              49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};

// An 8-bit row's greys and its row-wise window (each pixel with its left
// and right neighbours; past the row's ends the end pixel again) in one
// pass, 64 pixels a step: the greys are looked up a step ahead, so that
// each step's neighbours are two permutes of its greys and those of the
// steps on either side. whiteIndex: an index whose grey is white, or -1.
// Returns true, with the buffers unwritten, when the row is blank (every
// index whiteIndex, or with none such every grey white), as Greys does.
// Greys past the width are 0; the window past the width is left as it
// falls.
VELQUIN_PERMUTES bool GreyWindowSixtyFours(const uint8_t* table, const uint8_t* __restrict src, int32_t width,
                                           int whiteIndex, uint8_t* __restrict grey, uint8_t* __restrict low,
                                           uint8_t* __restrict high) {
  int32_t start = 0;
  if (whiteIndex >= 0) {
    // Blank 64s are found from their indexes; the step before the first
    // with ink is the first whose window may see it.
    const __m512i white = _mm512_set1_epi8(static_cast<char>(whiteIndex));
    while (start < width) {
      const __mmask64 lanes = LanesBefore(start, width);
      if (_mm512_mask_cmpneq_epi8_mask(lanes, _mm512_maskz_loadu_epi8(lanes, src + start), white)) break;
      start += 64;
    }
    if (start >= width) return true;
    start = std::max(start - 64, 0);
    std::memset(grey, 255, static_cast<size_t>(start));
    std::memset(low, 255, static_cast<size_t>(start));
    std::memset(high, 255, static_cast<size_t>(start));
  }
  const GreyTable t{_mm512_load_si512(table), _mm512_load_si512(table + 64), _mm512_load_si512(table + 128),
                    _mm512_load_si512(table + 192)};
  const __m512i leftOf = _mm512_load_si512(kLeftOf), rightOf = _mm512_load_si512(kRightOf);
  __m512i lightest = _mm512_set1_epi8(-1);  // the lowest grey of the row, where no index is white
  __m512i here = GreysFrom(t, src, start, width);
  // Left of the first pixel the first pixel again.
  __m512i before =
      start > 0 ? GreysFrom(t, src, start - 64, width) : _mm512_permutex2var_epi8(here, _mm512_setzero_si512(), here);
  for (int32_t x = start; x < width; x += 64) {
    const __m512i after = GreysFrom(t, src, x + 64, width);
    const __m512i left = _mm512_permutex2var_epi8(before, leftOf, here);
    __m512i right = _mm512_permutex2var_epi8(here, rightOf, after);
    // Right of the last pixel the last pixel again.
    if (width - x <= 64) right = _mm512_mask_mov_epi8(right, __mmask64{1} << (width - 1 - x), here);
    lightest = _mm512_mask_min_epu8(lightest, LanesBefore(x, width), lightest, here);
    _mm512_storeu_si512(grey + x, here);
    _mm512_storeu_si512(low + x, _mm512_min_epu8(_mm512_min_epu8(left, here), right));
    _mm512_storeu_si512(high + x, _mm512_max_epu8(_mm512_max_epu8(left, here), right));
    before = here;
    here = after;
  }
  // A row of another index that is white too is dithered as any other:
  // every pixel settles as white, as in a blank row.
  return whiteIndex < 0 && _mm512_cmpneq_epi8_mask(lightest, _mm512_set1_epi8(-1)) == 0;
}

VELQUIN_PERMUTES inline __m512i Load64(const uint8_t* bytes) { return _mm512_loadu_si512(bytes); }

// Classify's rule 64 pixels a step, the white, diffused and edge pixels
// packed straight from the comparisons' masks: each group of eight bytes
// of the window and the greys is reversed first, so that the first pixel of a byte lands in its top
// bit. Reads whole vectors from the blocks (into the row buffers' pad) and
// writes whole words of the packed rows; the pixels past the width come
// out black, not diffused.
VELQUIN_PERMUTES void ClassifySixtyFours(const uint8_t* __restrict grey, const Window& w,
                                         uint8_t* __restrict packedWhite, uint8_t* __restrict packedDiffused,
                                         uint8_t* __restrict packedEdges, int32_t width) {
  const int32_t span = Blocks(width) * kBlock;
  const __m512i nearWhite = _mm512_set1_epi8(static_cast<char>(kNearWhite));
  const __m512i contrast = _mm512_set1_epi8(static_cast<char>(kEdgeContrast));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi8(-1);
  const __m512i reverse =
      _mm512_set_epi64(0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                       0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607);
  for (int32_t x = 0; x < span; x += 64) {
    const __m512i low = _mm512_shuffle_epi8(
        _mm512_min_epu8(_mm512_min_epu8(Load64(w.lowAbove + x), Load64(w.lowHere + x)), Load64(w.lowBelow + x)),
        reverse);
    const __m512i high = _mm512_shuffle_epi8(
        _mm512_max_epu8(_mm512_max_epu8(Load64(w.highAbove + x), Load64(w.highHere + x)), Load64(w.highBelow + x)),
        reverse);
    const __m512i g = _mm512_shuffle_epi8(Load64(grey + x), reverse);
    const __mmask64 edge =
        _mm512_cmpge_epu8_mask(high, nearWhite) & _mm512_cmpge_epu8_mask(_mm512_sub_epi8(high, low), contrast);
    const __mmask64 aboveLevel = _mm512_cmpge_epu8_mask(g, _mm512_avg_epu8(low, high));
    const __mmask64 isWhite = _mm512_cmpeq_epi8_mask(g, ones);
    const __mmask64 pure = _mm512_cmpeq_epi8_mask(g, zero) | isWhite;
    const uint64_t white = (edge & aboveLevel) | (~edge & isWhite);
    const uint64_t edges = edge & ~pure;
    const uint64_t diffused = ~(edge | pure);
    std::memcpy(packedWhite + x / 8, &white, sizeof white);
    std::memcpy(packedEdges + x / 8, &edges, sizeof edges);
    std::memcpy(packedDiffused + x / 8, &diffused, sizeof diffused);
  }
}
#endif

}  // namespace

OneBitDither::OneBitDither(const TkBitmap& b, DitherKernel kernel)
    : bitmap_(b),
      kernel_(DitherKernelRuns(kernel) ? kernel : DitherKernel::kPlain),
      nextRow_(b.height - 1),
      white_(RowBuffer(b.width)),
      diffused_(RowBuffer(b.width)),
      edges_(RowBuffer(b.width)),
      errorHere_(ErrorEntries(b.width), 0),
      errorNext_(ErrorEntries(b.width), 0),
      dirtyHere_(DirtyFlags(b.width), 0),
      dirtyNext_(DirtyFlags(b.width), 0),
      whiteRow_(RowBuffer(b.width)),
      // "Each scan line is zero-padded to the nearest 4-byte boundary."
      rowBytes_((static_cast<size_t>(b.width) + 31) / 32 * 4),
      packed_(PackedWordBytes(b.width), 0),
      settled_(packed_.size(), 0),
      packedDiffused_(packed_.size(), 0),
      packedEdges_(packed_.size(), 0),
      out_(packed_.size(), 0),
      cut_{MakeEdgeRow(b.width), MakeEdgeRow(b.width), MakeEdgeRow(b.width)} {
  // Entries past colorCount are black, as in the record.
  for (int i = 0; i < 256; ++i) greyOfIndex_[i] = Luminance(b.palette[i].red, b.palette[i].green, b.palette[i].blue);
  const uint8_t* white = std::find(greyOfIndex_, greyOfIndex_ + 256, uint8_t{255});
  haveWhiteIndex_ = white != greyOfIndex_ + 256;
  whiteIndexes_ = haveWhiteIndex_ ? kEveryByte * static_cast<uint64_t>(white - greyOfIndex_) : 0;
  std::fill(whiteRow_.begin(), whiteRow_.end(), uint8_t{255});
  for (WindowRow* row : {&above_, &here_, &below_}) {
    row->grey = RowBuffer(b.width);
    row->low = RowBuffer(b.width);
    row->high = RowBuffer(b.width);
  }
  // Past the picture's edges the window sees the edge row again.
  Fetch(nextRow_, below_);
  Fetch(nextRow_, here_);
  Fetch(std::max(nextRow_ - 1, 0), above_);
  // The engine dithers a page band by band. A scan that starts with no
  // error carried in draws its first rows differently from the steady
  // state, which shows as a line where two bands meet: run over the first
  // row a few times (output dropped) so that it starts with a settled error.
  Settle();
  for (int pass = 0; pass < kSettlingPasses; ++pass) {
    DitherRow((pass & 1) == 0);
    SwapErrors();
  }
  // A row's edges are straightened against the cut rows on either side:
  // the cut runs a row ahead of what is given out. Below the bottom row
  // the window sees the bottom row again.
  CutNextRow(cut_[current_]);
  before_ = current_;
}

const uint8_t* OneBitDither::NextRow() {
  const bool lastRow = nextRow_ < 0;
  // Above the top row the window sees the top row again.
  int after = current_;
  if (!lastRow)
    while (after == current_ || after == before_) after = (after + 1) % 3;
  if (!lastRow) CutNextRow(cut_[after]);
  StraightenEdges(cut_[before_], cut_[current_], cut_[after], bitmap_.width, out_.data(), kernel_);
  before_ = current_;
  current_ = after;
  return out_.data();
}

void OneBitDither::CutNextRow(EdgeRow& into) {
  const int32_t rowsDone = bitmap_.height - 1 - nextRow_;
  Settle();
  DitherRow((rowsDone & 1) == 0);
  SwapErrors();
  LoadEdgeRow(packed_.data(), here_.allWhite ? nullptr : packedEdges_.data(), bitmap_.width, into);
  // The window moves up one row.
  --nextRow_;
  if (nextRow_ >= 0) {
    below_.Swap(here_);
    here_.Swap(above_);
    Fetch(std::max(nextRow_ - 1, 0), above_);
  }
}

void OneBitDither::SwapErrors() {
  errorHere_.swap(errorNext_);
  dirtyHere_.swap(dirtyNext_);
  std::swap(errorHereWritten_, errorNextWritten_);
}

void OneBitDither::Fetch(int32_t row, WindowRow& into) const {
  const int32_t width = bitmap_.width;
  uint8_t* grey = Pixels(into.grey);
  const uint8_t* src = bitmap_.pixels + static_cast<size_t>(row) * bitmap_.bytesPerLine;
  // The rows are fetched upwards, one per row dithered: the row above is
  // asked for from memory now, and is in the cache by its turn. A page of
  // rows is larger than the cache, and a processor's prefetcher does not
  // follow short stretches that step backwards.
  if (row > 0)
    for (uint32_t at = 0; at < bitmap_.bytesPerLine; at += kCacheLine)
      __builtin_prefetch(src - bitmap_.bytesPerLine + at);
      // Most rows of a page are blank: nothing to look at in them, and their
      // greys are never read.
#if defined(__x86_64__)
  if (kernel_ == DitherKernel::kPermutes && bitmap_.bitsPerPixel == 8) {
    const int whiteIndex = haveWhiteIndex_ ? static_cast<uint8_t>(whiteIndexes_) : -1;
    into.allWhite =
        GreyWindowSixtyFours(greyOfIndex_, src, width, whiteIndex, grey, Pixels(into.low), Pixels(into.high));
    return;
  }
#endif
  into.allWhite = Greys(src, grey);
  if (!into.allWhite) RowWindow(grey, Pixels(into.low), Pixels(into.high), width);
}

// An 8-bit row's luminance, from its first pixel not of the white index
// (the ones before are white). Blank stretches take no lookups, 8 pixels at
// a time.
void OneBitDither::IndexedGreys(const uint8_t* __restrict src, uint8_t* __restrict grey, int32_t x) const {
  const int32_t width = bitmap_.width;
  for (; x + 8 <= width; x += 8) {
    if (haveWhiteIndex_ && EveryByteIs<1>(src + x, whiteIndexes_))
      std::memset(grey + x, 255, 8);
    else
      for (int32_t i = x; i < x + 8; ++i) grey[i] = greyOfIndex_[src[i]];
  }
  for (; x < width; ++x) grey[x] = greyOfIndex_[src[x]];
}

// One row's luminance; true, with the greys left unwritten, when every
// pixel is white.
bool OneBitDither::Greys(const uint8_t* __restrict src, uint8_t* __restrict grey) const {
  const int32_t width = bitmap_.width;
  int32_t x = 0;
  switch (bitmap_.bitsPerPixel) {
    case 24:  // blue, green, red
      for (; x < width; ++x, src += 3) grey[x] = Luminance(src[2], src[1], src[0]);
      break;
    case 8: {
      // A blank row is found by its indexes alone; a row with ink shows
      // its first within a few words.
      if (haveWhiteIndex_) {
#if defined(__x86_64__)
        if (kernel_ != DitherKernel::kPlain) x = IndexRun(src, width, static_cast<uint8_t>(whiteIndexes_));
#endif
        while (x + 32 <= width && EveryByteIs<4>(src + x, whiteIndexes_)) x += 32;
        while (x + 8 <= width && EveryByteIs<1>(src + x, whiteIndexes_)) x += 8;
        while (x < width && src[x] == static_cast<uint8_t>(whiteIndexes_)) ++x;
        if (x == width) return true;
        std::memset(grey, 255, static_cast<size_t>(x));
      }
      IndexedGreys(src, grey, x);
      // A row of another index that is white too is dithered as any
      // other: every pixel settles as white, as in a blank row.
      return !haveWhiteIndex_ && AllWhite(grey, width);
    }
    case 4:
      for (; x < width; ++x) grey[x] = greyOfIndex_[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
      break;
    default:  // 1
      for (; x < width; ++x) grey[x] = greyOfIndex_[(src[x >> 3] >> (7 - (x & 7))) & 1];
      break;
  }
  return AllWhite(grey, width);
}

// Settles the pixels of the row being dithered that take no error.
void OneBitDither::Settle() {
  // A blank row has nothing to settle: DitherRow sets it white whole.
  if (here_.allWhite) return;
  // A blank row's window is white throughout, and kept once for all.
  auto low = [this](WindowRow& row) { return Pixels(row.allWhite ? whiteRow_ : row.low); };
  auto high = [this](WindowRow& row) { return Pixels(row.allWhite ? whiteRow_ : row.high); };
  const Window window{low(above_), low(here_), low(below_), high(above_), high(here_), high(below_)};
  const int32_t width = bitmap_.width;
#if defined(__x86_64__)
  if (kernel_ == DitherKernel::kPermutes) {
    ClassifySixtyFours(Pixels(here_.grey), window, settled_.data(), packedDiffused_.data(), packedEdges_.data(), width);
    return;
  }
  if (kernel_ == DitherKernel::kVectors) {
    ClassifyPacked(Pixels(here_.grey), window, settled_.data(), packedDiffused_.data(), packedEdges_.data(), width);
    return;
  }
#endif
  const uint8_t* white = Pixels(white_);
  const uint8_t* diffused = Pixels(diffused_);
  const uint8_t* edges = Pixels(edges_);
  Classify(Pixels(here_.grey), window, Pixels(white_), Pixels(diffused_), Pixels(edges_), width);
  // Eight to a byte; the pad past the row gives the padding bits, 0.
  for (int32_t x = 0; x < width; x += 8) {
    settled_[x >> 3] = PackEight(white + x);
    packedDiffused_[x >> 3] = PackEight(diffused + x);
    packedEdges_[x >> 3] = PackEight(edges + x);
  }
}

void OneBitDither::DitherRow(bool forward) {
  // Most rows of a page pass no error on, and most of the others only
  // here and there: only what a row wrote is cleared.
  if (errorNextWritten_) ClearErrors(errorNext_.data(), dirtyNext_.data(), bitmap_.width);
  errorNextWritten_ = false;
  uint8_t* packed = packed_.data();
  const int32_t width = bitmap_.width;
  if (here_.allWhite) {
    PackAllWhite(packed, width);
    return;
  }
  // The settled pixels, over what the row before left.
  std::memcpy(packed, settled_.data(), packed_.size());
  if (forward)
    Diffuse<1>();
  else
    Diffuse<-1>();
}

// Error diffusion over the row's diffused pixels in the direction kStep (1:
// left to right). A settled pixel neither takes nor passes error, so the
// pixels between are skipped, and a byte's eight with none of them are
// skipped whole. The error passed ahead stays in a register, and a byte's
// bits are gathered in one: no pixel waits for a store of the one before.
template <int kStep>
void OneBitDither::Diffuse() {
  const int32_t lastByte = (bitmap_.width - 1) >> 3;
  const uint8_t* grey = Pixels(here_.grey);
  const uint8_t* diffused = packedDiffused_.data();
  const int32_t* current = errorHere_.data() + 1;
  int32_t* below = errorNext_.data() + 1;
  uint8_t* dirty = dirtyNext_.data();
  uint8_t* packed = packed_.data();
  int ahead = 0;  // what the pixel before in the scan passed on, if diffused
  for (int32_t i = 0; i <= lastByte; ++i) {
    const int32_t byte = kStep > 0 ? i : lastByte - i;
    // A word's 64 pixels with none diffused are passed at once, from
    // either end (the packed row is whole words, 0 past its end).
    const int32_t wordStart = kStep > 0 ? byte : byte - 7;
    if ((wordStart & 7) == 0 && wordStart >= 0 && Word(diffused + wordStart) == 0) {
      ahead = 0;
      i += 7;
      continue;
    }
    const uint8_t some = diffused[byte];
    if (some == 0) {
      ahead = 0;
      continue;
    }
    dirty[byte] = 1;
    errorNextWritten_ = true;
    const int32_t start = byte * 8;
    uint8_t bits = 0;
    auto diffuse = [&](int32_t x) {
      // The carried sixteenths, rounded to whole grey levels (the shift
      // floors, so half is added first).
      const int value = grey[x] + ((current[x] + ahead + (1 << (kWeightShift - 1))) >> kWeightShift);
      // All ones when white, with no branch: in a grey the choice follows
      // no pattern a branch predictor could learn.
      const int white = -static_cast<int>(value >= kThreshold);
      const int error = value - (white & 255);
      ahead = error * kAhead;
      below[x - kStep] += error * kBelowBehind;
      below[x] += error * kBelow;
      below[x + kStep] += error * kBelowAhead;
      bits |= static_cast<uint8_t>(white & (0x80 >> (x & 7)));
    };
    // In a smooth grey every pixel of a byte is diffused: no test for
    // each, and what falls below is summed in registers, each entry of
    // the row below written once (the same sums, in another order).
    if (some == 0xFF) {
      int32_t x = kStep > 0 ? start : start + 7;
      int here = 0, ahead2 = 0;  // below x and below the pixel after x
      unsigned byteBits = 0;     // shifted in from the scan's side
#pragma GCC unroll 8
      for (int32_t k = 0; k < 8; ++k, x += kStep) {
        const int value = grey[x] + ((current[x] + ahead + (1 << (kWeightShift - 1))) >> kWeightShift);
        const int white = -static_cast<int>(value >= kThreshold);
        const int error = value - (white & 255);
        ahead = error * kAhead;
        below[x - kStep] += here + error * kBelowBehind;
        here = ahead2 + error * kBelow;
        ahead2 = error * kBelowAhead;
        byteBits = kStep > 0 ? (byteBits << 1) | (white & 1) : (byteBits >> 1) | (white & 0x80);
      }
      bits = static_cast<uint8_t>(byteBits);
      below[x - kStep] += here;
      below[x] += ahead2;
    } else {
      for (int32_t k = 0; k < 8; ++k) {
        const int32_t x = kStep > 0 ? start + k : start + 7 - k;
        if (some & (0x80 >> (x & 7)))
          diffuse(x);
        else
          ahead = 0;
      }
    }
    packed[byte] |= bits;
  }
}

}  // namespace toolkit
