#include "plugin/engine/fax_coder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// A code word: its bits, the first one sent in the most significant place.
struct Code {
  uint32_t bits;
  uint32_t length;
};

// A code word written as the standard prints it.
constexpr Code C(std::string_view digits) {
  Code code{0, static_cast<uint32_t>(digits.size())};
  for (char digit : digits) code.bits = code.bits << 1 | (digit == '1' ? 1u : 0u);
  return code;
}

// T.4 table 2: terminating codes, runs 0 to 63.
constexpr Code kWhiteTerminating[64] = {
    C("00110101"), C("000111"),   C("0111"),     C("1000"),     C("1011"),     C("1100"),     C("1110"),
    C("1111"),     C("10011"),    C("10100"),    C("00111"),    C("01000"),    C("001000"),   C("000011"),
    C("110100"),   C("110101"),   C("101010"),   C("101011"),   C("0100111"),  C("0001100"),  C("0001000"),
    C("0010111"),  C("0000011"),  C("0000100"),  C("0101000"),  C("0101011"),  C("0010011"),  C("0100100"),
    C("0011000"),  C("00000010"), C("00000011"), C("00011010"), C("00011011"), C("00010010"), C("00010011"),
    C("00010100"), C("00010101"), C("00010110"), C("00010111"), C("00101000"), C("00101001"), C("00101010"),
    C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"), C("00001011"),
    C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"), C("00100101"), C("01011000"),
    C("01011001"), C("01011010"), C("01011011"), C("01001010"), C("01001011"), C("00110010"), C("00110011"),
    C("00110100"),
};
constexpr Code kBlackTerminating[64] = {
    C("0000110111"),   C("010"),          C("11"),           C("10"),           C("011"),          C("0011"),
    C("0010"),         C("00011"),        C("000101"),       C("000100"),       C("0000100"),      C("0000101"),
    C("0000111"),      C("00000100"),     C("00000111"),     C("000011000"),    C("0000010111"),   C("0000011000"),
    C("0000001000"),   C("00001100111"),  C("00001101000"),  C("00001101100"),  C("00000110111"),  C("00000101000"),
    C("00000010111"),  C("00000011000"),  C("000011001010"), C("000011001011"), C("000011001100"), C("000011001101"),
    C("000001101000"), C("000001101001"), C("000001101010"), C("000001101011"), C("000011010010"), C("000011010011"),
    C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"), C("000001101100"), C("000001101101"),
    C("000011011010"), C("000011011011"), C("000001010100"), C("000001010101"), C("000001010110"), C("000001010111"),
    C("000001100100"), C("000001100101"), C("000001010010"), C("000001010011"), C("000000100100"), C("000000110111"),
    C("000000111000"), C("000000100111"), C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"),
    C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111"),
};

// T.4 tables 3a and 3b: make-up codes, runs of 64 to 2560 in steps of 64
// (index run / 64 - 1); from 1792 on both colours share them.
constexpr Code kWhiteMakeUp[40] = {
    C("11011"),        C("10010"),        C("010111"),       C("0110111"),      C("00110110"),     C("00110111"),
    C("01100100"),     C("01100101"),     C("01101000"),     C("01100111"),     C("011001100"),    C("011001101"),
    C("011010010"),    C("011010011"),    C("011010100"),    C("011010101"),    C("011010110"),    C("011010111"),
    C("011011000"),    C("011011001"),    C("011011010"),    C("011011011"),    C("010011000"),    C("010011001"),
    C("010011010"),    C("011000"),       C("010011011"),    C("00000001000"),  C("00000001100"),  C("00000001101"),
    C("000000010010"), C("000000010011"), C("000000010100"), C("000000010101"), C("000000010110"), C("000000010111"),
    C("000000011100"), C("000000011101"), C("000000011110"), C("000000011111"),
};
constexpr Code kBlackMakeUp[40] = {
    C("0000001111"),    C("000011001000"),  C("000011001001"),  C("000001011011"),  C("000000110011"),
    C("000000110100"),  C("000000110101"),  C("0000001101100"), C("0000001101101"), C("0000001001010"),
    C("0000001001011"), C("0000001001100"), C("0000001001101"), C("0000001110010"), C("0000001110011"),
    C("0000001110100"), C("0000001110101"), C("0000001110110"), C("0000001110111"), C("0000001010010"),
    C("0000001010011"), C("0000001010100"), C("0000001010101"), C("0000001011010"), C("0000001011011"),
    C("0000001100100"), C("0000001100101"), C("00000001000"),   C("00000001100"),   C("00000001101"),
    C("000000010010"),  C("000000010011"),  C("000000010100"),  C("000000010101"),  C("000000010110"),
    C("000000010111"),  C("000000011100"),  C("000000011101"),  C("000000011110"),  C("000000011111"),
};

// T.4 table 4 and T.6 table 1.
constexpr Code kEol = C("000000000001");
constexpr Code kPass = C("0001");
constexpr Code kHorizontal = C("001");
// Vertical modes by b1 - a1 + 3: a1 three to the right of b1 first.
constexpr Code kVertical[7] = {C("0000011"), C("000011"), C("011"), C("1"), C("010"), C("000010"), C("0000010")};

constexpr uint32_t kLongestMakeUp = 2560;

// The codes of whole runs below 2624 (past those a make-up code of 2560
// comes first): the make-up code of the run's multiple of 64, if any,
// then the terminating code of the rest, as one code word of at most 25
// bits, so that a run is one table look-up and no branch.
constexpr uint32_t kWholeRuns = kLongestMakeUp + 64;
using RunCodes = std::array<Code, kWholeRuns>;
constexpr RunCodes WholeRunCodes(const Code (&makeUp)[40], const Code (&terminating)[64]) {
  RunCodes codes{};
  for (uint32_t run = 0; run < kWholeRuns; ++run) {
    const Code& end = terminating[run % 64];
    codes[run] = end;
    if (run >= 64) {
      const Code& first = makeUp[run / 64 - 1];
      codes[run] = {first.bits << end.length | end.bits, first.length + end.length};
    }
  }
  return codes;
}
constexpr RunCodes kWhiteRuns = WholeRunCodes(kWhiteMakeUp, kWhiteTerminating);
constexpr RunCodes kBlackRuns = WholeRunCodes(kBlackMakeUp, kBlackTerminating);

// The most bytes one row can add: a coding step per pixel and one more,
// each at most a mode code and two runs' codes (56 bits), plus the EOL or
// EOFB, the padding, the bits still held and the 8 bytes BitSink stores
// past them.
size_t RowBound(uint32_t width) { return 7 * (static_cast<size_t>(width) + 1) + 16; }

// Copies of the width after a row's changes, so that the codings may look
// up to three places past the last one.
constexpr uint32_t kEndMarks = 4;
// One place before a row's changes holds 0, so that the two-dimensional
// coding may look one place before the first: no change is ever left of a
// pixel.
constexpr uint32_t kStartMarks = 1;

// Where the codes go: whole bytes to `out`, the first `pending` bits of
// `bits` (from its most significant one) held. Used as a local value, so
// that it lives in registers while a row is coded (every byte stored could
// otherwise be taken to change it).
struct BitSink {
  uint64_t bits;
  uint32_t pending;
  uint8_t* out;

  // `length` from 1 to 32. The eight bytes of `bits` are stored every
  // time and `out` moves past the whole ones, so that no branch waits on
  // the codes' lengths; at most 7 bits are held after. The 8 bytes at `out`
  // must be free.
  void Put(uint32_t code, uint32_t length) {
    pending += length;
    bits |= uint64_t{code} << (64 - pending);
    const uint64_t bytes = __builtin_bswap64(bits);
    std::memcpy(out, &bytes, 8);
    const uint32_t whole = pending / 8;
    out += whole;
    bits <<= 8 * whole;
    pending %= 8;
  }
  void Put(const Code& code) { Put(code.bits, code.length); }

  // `count` 1 bits.
  void PutOnes(uint32_t count) {
    for (; count >= 32; count -= 32) Put(~uint32_t{0}, 32);
    if (count > 0) Put((uint32_t{1} << count) - 1, count);
  }

  // A run: make-up codes of 2560 while what is left is 2624 or more (so
  // that a make-up code always follows), then the whole-run code of the
  // rest (a make-up code for its multiple of 64, then the terminating code).
  template <bool kBlack>
  void PutRun(uint32_t run) {
    if (run >= kWholeRuns) [[unlikely]] {
      const Code& longest = (kBlack ? kBlackMakeUp : kWhiteMakeUp)[39];
      for (; run >= kWholeRuns; run -= kLongestMakeUp) Put(longest);
    }
    Put((kBlack ? kBlackRuns : kWhiteRuns)[run]);
  }
  void PutRuns(uint32_t first, uint32_t second, bool firstBlack) {
    if (firstBlack) {
      PutRun<true>(first);
      PutRun<false>(second);
    } else {
      PutRun<false>(first);
      PutRun<true>(second);
    }
  }

  void PadToByte() {
    if (pending > 0) *out++ = static_cast<uint8_t>(bits >> 56);
    bits = 0;
    pending = 0;
  }
};

// One-dimensional coding: the runs between the changes, white first (of
// length 0 when the row begins black), the last one up to the width.
void CodeRuns(const uint32_t* change, uint32_t width, BitSink& to) {
  BitSink sink = to;
  for (uint32_t x = 0;;) {
    sink.PutRun<false>(*change - x);
    x = *change++;
    if (x >= width) break;
    sink.PutRun<true>(*change - x);
    x = *change++;
    if (x >= width) break;
  }
  to = sink;
}

// Two-dimensional coding (T.6 2.2) over the changes of a row and of the
// row above, as libtiff takes its steps: a1 is the first change of the row
// after a0 (at the row's start, at or after its first pixel), b1 the first
// change of the row above after a0 to the colour other than a0's, b2 the
// change after b1. Both are followed as places in the lists: the colour at
// a0 is black after an odd number of the row's changes, and a change to
// black has an even place.
void CodeAgainstReference(const uint32_t* row, const uint32_t* above, uint32_t width, BitSink& to) {
  BitSink sink = to;
  const uint32_t* a = row;    // a1
  const uint32_t* b = above;  // b1
  uint32_t a0 = 0;
  for (;;) {
    const uint32_t a1 = a[0];
    const uint32_t b1 = b[0];
    const uint32_t b2 = b[1];
    if (b2 < a1) {
      // Pass: a0 moves under b2 and keeps its colour; the next b1 of that
      // colour is two places on.
      sink.Put(kPass);
      a0 = b2;
      b += 2;
    } else if (a1 + 3 - b1 > 6) {  // as unsigned: b1 + 3 < a1 or a1 + 3 < b1
      const uint32_t a2 = a[1];
      sink.Put(kHorizontal);
      sink.PutRuns(a1 - a0, a2 - a1, (a - row) & 1);
      if (a2 >= width) break;
      // a0 keeps its colour: b1 is the first change of it past a2 (the one
      // two places back is at or before the old a0).
      a0 = a2;
      a += 2;
      while (*b <= a0) b += 2;
    } else {
      sink.Put(kVertical[static_cast<int>(b1) - static_cast<int>(a1) + 3]);
      if (a1 >= width) break;
      // a0 moves to a1 and takes the other colour. The first change above
      // of the colour then wanted, past a1: one place back when that one
      // lies between a1 and b1, else b2 when it is past a1, else (b2 at
      // a1) three places on. Two places before those is at or before the
      // old a0.
      a0 = a1;
      ++a;
      b = b[-1] > a1 ? b - 1 : b[1] > a1 ? b + 1 : b + 3;
    }
  }
  to = sink;
}

}  // namespace

FaxStripCoder::FaxStripCoder(FaxCoding coding, uint32_t width) : coding_(coding), width_(width) {
  const size_t entries = kStartMarks + static_cast<size_t>(width) + kEndMarks;
  changes_.reset(new (std::nothrow) uint32_t[entries]);
  referenceChanges_.reset(new (std::nothrow) uint32_t[entries]);
  referenceRow_.reset(new (std::nothrow) uint8_t[RowBytes()]);
  if (!referenceChanges_ || !referenceRow_) changes_.reset();
  if (!Ready()) return;
  changes_[0] = 0;
  referenceChanges_[0] = 0;
  Restart();
}

void FaxStripCoder::Restart() {
  // The row above the first is white: no changes.
  std::memset(referenceRow_.get(), 0, RowBytes());
  std::fill_n(referenceChanges_.get() + kStartMarks, kEndMarks, width_);
  referenceCount_ = 0;
  rows_ = 0;
  size_ = 0;
  bits_ = 0;
  pending_ = 0;
}

bool FaxStripCoder::Reserve(size_t bytes) {
  if (size_ + bytes <= capacity_) return true;
  const size_t capacity = std::max(size_ + bytes, capacity_ * 2);
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
  if (!grown) return false;
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
  return true;
}

size_t FaxStripCoder::RowBytes() const { return (static_cast<size_t>(width_) + 7) / 8; }

bool FaxStripCoder::SameAsReference(const uint8_t* row) const {
  const size_t whole = width_ / 8;
  const uint8_t* reference = referenceRow_.get();
  if (std::memcmp(row, reference, whole) != 0) return false;
  // Only the row's own pixels count, not the bits past its width.
  const uint32_t rest = width_ % 8;
  return rest == 0 || ((row[whole] ^ reference[whole]) & (0xFF00u >> rest) & 0xFF) == 0;
}

namespace {

// Eight bytes of a row as a word with its leftmost pixel in bit 0 and its
// rightmost in bit 63: a little-endian word with the bits of each byte in
// the other order. So the changes come out lowest bit first (count of
// trailing zeros, then the lowest bit cleared: the cheapest pair).
uint64_t PixelsInOrder(uint64_t bytes) {
  bytes = (bytes >> 1 & 0x5555555555555555) | (bytes & 0x5555555555555555) << 1;
  bytes = (bytes >> 2 & 0x3333333333333333) | (bytes & 0x3333333333333333) << 2;
  return (bytes >> 4 & 0x0F0F0F0F0F0F0F0F) | (bytes & 0x0F0F0F0F0F0F0F0F) << 4;
}

// The places of the set bits of `flips`, lowest first, as pixels from
// `first` (the pixel of bit 0).
uint32_t* PutChanges(uint64_t flips, uint32_t first, uint32_t* out) {
  for (; flips != 0; flips &= flips - 1) *out++ = first + static_cast<uint32_t>(__builtin_ctzll(flips));
  return out;
}

}  // namespace

// A pixel is a change when it differs from the one on its left: the bits
// of a word that differ from the word shifted by one place, the last pixel
// of the word before coming in at the first. Only the row's own pixels
// count: the bits past its width (the DIB's padding) are masked off.
uint32_t FaxStripCoder::FindChanges(const uint8_t* row) {
  uint32_t* const begin = changes_.get() + kStartMarks;
  uint32_t* out = begin;
  uint64_t before = 0;  // white before the row
  uint32_t first = 0;
  const uint32_t width = width_;  // not reloaded after every change stored
  for (; width - first >= 64; first += 64, row += 8) {
    uint64_t word;
    std::memcpy(&word, row, 8);
    word = PixelsInOrder(word);
    out = PutChanges(word ^ (word << 1 | before), first, out);
    before = word >> 63;
  }
  if (const uint32_t rest = width - first; rest > 0) {
    uint64_t word = 0;
    for (uint32_t i = 0; i < (rest + 7) / 8; ++i) word |= uint64_t{row[i]} << 8 * i;
    word = PixelsInOrder(word);
    out = PutChanges((word ^ (word << 1 | before)) & ((uint64_t{1} << rest) - 1), first, out);
  }
  std::fill_n(out, kEndMarks, width);
  return static_cast<uint32_t>(out - begin);
}

bool FaxStripCoder::AddRow(const uint8_t* row) {
  if (!Ready() || !Reserve(RowBound(width_))) return false;
  // A row like the one above (often on a text page: blank rows, the
  // middles of glyphs) has that row's changes.
  const bool repeated = SameAsReference(row);
  const uint32_t count = repeated ? referenceCount_ : FindChanges(row);
  const uint32_t* changes = (repeated ? referenceChanges_ : changes_).get() + kStartMarks;
  BitSink sink{bits_, pending_, bytes_.get() + size_};
  switch (coding_) {
    case FaxCoding::ModifiedHuffman:
      CodeRuns(changes, width_, sink);
      sink.PadToByte();
      break;
    case FaxCoding::Group3:
      sink.Put(kEol);
      CodeRuns(changes, width_, sink);
      break;
    case FaxCoding::Group4:
      // Against a row of the same changes every step is a vertical mode 0
      // (a 1 bit), one per change and one for the row's end.
      if (repeated)
        sink.PutOnes(count + 1);
      else
        CodeAgainstReference(changes, referenceChanges_.get() + kStartMarks, width_, sink);
      break;
  }
  if (!repeated) {
    changes_.swap(referenceChanges_);
    referenceCount_ = count;
    std::memcpy(referenceRow_.get(), row, RowBytes());
  }
  bits_ = sink.bits;
  pending_ = sink.pending;
  size_ = static_cast<size_t>(sink.out - bytes_.get());
  ++rows_;
  return true;
}

bool FaxStripCoder::EndStrip(const uint8_t*& bytes, size_t& size) {
  if (!Ready() || !Reserve(16)) return false;
  BitSink sink{bits_, pending_, bytes_.get() + size_};
  if (coding_ == FaxCoding::Group4) {
    sink.Put(kEol);
    sink.Put(kEol);
  }
  sink.PadToByte();
  bits_ = sink.bits;
  pending_ = sink.pending;
  size_ = static_cast<size_t>(sink.out - bytes_.get());
  bytes = bytes_.get();
  size = size_;
  return true;
}
