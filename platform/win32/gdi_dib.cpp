// Transfers between device-dependent bitmaps and DIBs: GetDIBits (the size
// query and the fetch) and CreateDIBitmap. They run over every pixel of
// every page, so each works row by row on the bitmap's memory, maps colours
// through a lookup grid (color_match_impl.h) and calls nothing per pixel
// through a handle. A large fetch maps its rows in bands on a few threads
// (gdi_row_bands.h) and joins them before it returns.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "dib_stride.h"
#include "gdi_impl.h"
#include "gdi_index_rows.h"
#include "gdi_row_bands.h"
#include "pack_bgr.h"

using namespace win32;

namespace {

// biSizeImage is a 32-bit field: no DIB may hold more pixel bytes.
constexpr uint64_t kMaxDibImageBytes = 0xFFFFFFFFu;

// The 16 colours of a 4-bit DIB, in the standard VGA order.
const std::vector<Rgb> kVgaColors = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// A DIB format the transfers know; bitCount 0 for any other.
struct DibFormat {
  int bitCount = 0;
  DWORD compression = BI_RGB;
  bool Rle() const { return compression != BI_RGB; }
};

DibFormat FormatOf(const BITMAPINFOHEADER& h) {
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return {};
  bool rgb = h.biCompression == BI_RGB;
  switch (h.biBitCount) {
    case 1:
    case 24:
      return rgb ? DibFormat{h.biBitCount, BI_RGB} : DibFormat{};
    case 4:
      return rgb || h.biCompression == BI_RLE4 ? DibFormat{4, h.biCompression} : DibFormat{};
    case 8:
      return rgb || h.biCompression == BI_RLE8 ? DibFormat{8, h.biCompression} : DibFormat{};
    default:
      return {};
  }
}

// Entries of an indexed DIB's colour table: biClrUsed when it is set and
// below the bit count's full table, else the full table.
uint32_t TableEntries(const BITMAPINFOHEADER& h) {
  uint32_t full = 1u << h.biBitCount;
  return h.biClrUsed != 0 && h.biClrUsed < full ? h.biClrUsed : full;
}

// The colour table of a fetch at an indexed depth, and how many of its
// entries pixels map to (a selected palette shorter than the table leaves
// black filler at the end, which no pixel takes).
struct FetchTable {
  std::vector<Rgb> colors;
  size_t matched = 0;
};

FetchTable TableFor(const DeviceContext& dc, int bitCount, uint32_t entries) {
  const std::vector<Rgb>* source = &HalftoneColors();
  std::vector<Rgb> palette;
  if (bitCount == 1) {
    source = &MonochromeMatcher().Table();
  } else if (bitCount == 4) {
    source = &kVgaColors;
  } else if (dc.palette && !dc.palette->stock && !dc.palette->entries.empty()) {
    for (const PALETTEENTRY& e : dc.palette->entries) palette.push_back({e.peRed, e.peGreen, e.peBlue});
    source = &palette;
  }
  FetchTable t;
  t.matched = std::min<size_t>(source->size(), entries);
  t.colors.assign(source->begin(), source->begin() + static_cast<std::ptrdiff_t>(t.matched));
  t.colors.resize(entries, Rgb{0, 0, 0});
  return t;
}

// One device row as blue-green-red triplets.
void LoadBgrRow(const Bitmap& b, const uint8_t* src, uint8_t* out) {
  const int w = b.width;
  switch (b.bitsPerPixel) {
    case 32:
      if (b.greys.get())
        WidenGreys(src, out, w);
      else
        PackBgr(src, out, w);
      break;
    case 24:
      std::memcpy(out, src, static_cast<size_t>(w) * 3);
      break;
    case 16:
      for (int i = 0; i < w; ++i, src += 2, out += 3) {
        Rgb c = ExpandRgb565(static_cast<uint16_t>(src[0] | src[1] << 8));
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
      }
      break;
    case 8: {
      const std::vector<Rgb>& halftone = HalftoneColors();
      for (int i = 0; i < w; ++i, out += 3) {
        const Rgb& c = halftone[src[i]];
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
      }
      break;
    }
    case 1:
      for (int i = 0; i < w; ++i, out += 3) {
        uint8_t v = (src[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0;
        out[0] = out[1] = out[2] = v;
      }
      break;
    default:
      break;
  }
}

// Maps device pixels to table indices. Device formats with few values
// (8-bit, monochrome) go through a table of their values; 32-bit pixels,
// and the greys that stand for them, through TrueColourRows
// (gdi_index_rows.h).
class IndexMapper {
 public:
  IndexMapper(const Bitmap& b, const ColorMatcher& m) : bitmap_(b), matcher_(m) {
    if (b.bitsPerPixel == 8) {
      const std::vector<Rgb>& halftone = HalftoneColors();
      for (int i = 0; i < 256; ++i) values_[i] = m.Index(halftone[i].r, halftone[i].g, halftone[i].b);
    } else if (b.bitsPerPixel == 1) {
      values_[0] = m.Index(0, 0, 0);
      values_[1] = m.Index(255, 255, 255);
    } else if (b.bitsPerPixel == 16) {
      rgb565_ = m.Rgb565Indices();
    } else if (b.bitsPerPixel == 32) {
      trueColour_.emplace(m);
    }
  }

  void Row(const uint8_t* src, uint8_t* out) {
    const int w = bitmap_.width;
    switch (bitmap_.bitsPerPixel) {
      case 32:
        if (bitmap_.greys.get())
          trueColour_->MapGreys(src, out, w);
        else
          trueColour_->Map(src, out, w);
        break;
      case 24: {
        // Pages are mostly runs of one colour: the last answer is kept.
        uint32_t last = 0xFFFFFFFFu;
        uint8_t index = 0;
        for (int i = 0; i < w; ++i, src += 3) {
          uint32_t v = src[0] | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
          if (v != last) {
            last = v;
            index = matcher_.Index(src[2], src[1], src[0]);
          }
          out[i] = index;
        }
        break;
      }
      case 16:
        for (int i = 0; i < w; ++i, src += 2) out[i] = rgb565_[src[0] | src[1] << 8];
        break;
      case 8:
        for (int i = 0; i < w; ++i) out[i] = values_[src[i]];
        break;
      case 1:
        for (int i = 0; i < w; ++i) out[i] = values_[(src[i >> 3] >> (7 - (i & 7))) & 1];
        break;
      default:
        break;
    }
  }

 private:
  const Bitmap& bitmap_;
  const ColorMatcher& matcher_;
  uint8_t values_[256] = {};
  const uint8_t* rgb565_ = nullptr;
  std::optional<TrueColourRows> trueColour_;
};

// The four 16-bit lanes of a little-endian word of eight indices below 16,
// each (first, second) made the byte first << 4 | second, in the word's
// low four bytes.
uint64_t PairsToBytes(uint64_t word) {
  uint64_t lanes = (word << 4 | word >> 8) & 0x00FF00FF00FF00FFu;
  lanes = (lanes | lanes >> 8) & 0x0000FFFF0000FFFFu;
  return (lanes | lanes >> 16) & 0xFFFFFFFFu;
}

// Packs a row of indices into a DIB row of `stride` bytes, padding zeroed.
void PackRow(int bitCount, const uint8_t* indices, int width, uint8_t* out, size_t stride) {
  std::memset(out, 0, stride);
  switch (bitCount) {
    case 8:
      std::memcpy(out, indices, static_cast<size_t>(width));
      break;
    case 4: {
      // Sixteen indices (each below 16) at a time, the first of each two in
      // the high nibble: each 16-bit lane of a word becomes its byte, and
      // the four bytes close up.
      int i = 0;
      for (; i + 16 <= width; i += 16) {
        const uint64_t bytes = PairsToBytes(LoadLe64(indices + i)) | PairsToBytes(LoadLe64(indices + i + 8)) << 32;
        StoreLe64(out + (i >> 1), bytes);
      }
      for (; i < width; i += 2) {
        uint8_t second = i + 1 < width ? indices[i + 1] : 0;
        out[i >> 1] = static_cast<uint8_t>(indices[i] << 4 | second);
      }
      break;
    }
    case 1: {
      // A whole byte of eight pixels at a time, the leftmost in the top bit:
      // the product gathers the low bit of byte k of the word into bit
      // 63 - k, and no two of the partial products meet.
      int i = 0;
      for (; i + 8 <= width; i += 8)
        out[i >> 3] = static_cast<uint8_t>(((LoadLe64(indices + i) & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
      for (; i < width; ++i) out[i >> 3] |= static_cast<uint8_t>((indices[i] & 1) << (7 - (i & 7)));
      break;
    }
    default:
      break;
  }
}

void UnpackRow(int bitCount, const uint8_t* row, int width, uint8_t* indices) {
  switch (bitCount) {
    case 8:
      std::memcpy(indices, row, static_cast<size_t>(width));
      break;
    case 4:
      for (int i = 0; i < width; ++i) indices[i] = (i & 1) ? row[i >> 1] & 0x0F : row[i >> 1] >> 4;
      break;
    case 1:
      for (int i = 0; i < width; ++i) indices[i] = (row[i >> 3] >> (7 - (i & 7))) & 1;
      break;
    default:
      break;
  }
}

// A device row, or the row of greys that stands for it.
const uint8_t* DeviceRow(const Bitmap& b, uint32_t dibRow) {
  const auto deviceRow = static_cast<size_t>(b.height - 1 - static_cast<int>(dibRow));
  if (b.greys.get()) return b.greys.get() + deviceRow * static_cast<size_t>(b.width);
  return b.bits.get() + deviceRow * b.stride;
}

// RLE codes rows [first, first + lines) of the bitmap into the sink.
void EncodeRows(const Bitmap& b, IndexMapper& mapper, int bitCount, uint32_t first, uint32_t lines, uint8_t* indices,
                RleSink& sink) {
  for (uint32_t j = 0; j < lines; ++j) {
    mapper.Row(DeviceRow(b, first + j), indices);
    EncodeRleRow(bitCount, indices, b.width, j + 1 == lines, sink);
  }
}

// Where CreateDIBitmap puts a DIB's rows. Rows of table indices take each
// index's device pixel, made once per table; 24-bit rows are converted.
class DeviceWriter {
 public:
  // tableBgr: 256 entries of blue, green, red.
  DeviceWriter(Bitmap* bitmap, const uint8_t* tableBgr) : bitmap_(bitmap) {
    const int bpp = bitmap->bitsPerPixel;
    for (int i = 0; i < 256; ++i) {
      uint8_t pixel[4] = {};
      StoreDeviceRow(bpp, pixel, 0, 1, tableBgr + 3 * i, 3);
      if (bpp == 1) pixel[0] >>= 7;  // the bit itself
      std::memcpy(&devicePixels_[i], pixel, 4);
    }
  }

  void IndexRow(int dibRow, const uint8_t* indices) {
    uint8_t* dst = RowOf(dibRow);
    const int w = bitmap_->width;
    switch (bitmap_->bitsPerPixel) {
      case 32:
        for (int i = 0; i < w; ++i) std::memcpy(dst + 4 * i, &devicePixels_[indices[i]], 4);
        break;
      case 24:
        for (int i = 0; i < w; ++i) std::memcpy(dst + 3 * i, &devicePixels_[indices[i]], 3);
        break;
      case 16:
        for (int i = 0; i < w; ++i) std::memcpy(dst + 2 * i, &devicePixels_[indices[i]], 2);
        break;
      case 8:
        for (int i = 0; i < w; ++i) dst[i] = static_cast<uint8_t>(devicePixels_[indices[i]]);
        break;
      case 1:
        std::memset(dst, 0, bitmap_->stride);
        for (int i = 0; i < w; ++i)
          dst[i >> 3] |= static_cast<uint8_t>((devicePixels_[indices[i]] & 1) << (7 - (i & 7)));
        break;
      default:
        break;
    }
  }

  void BgrRow(int dibRow, const uint8_t* row) {
    StoreDeviceRow(bitmap_->bitsPerPixel, RowOf(dibRow), 0, bitmap_->width, row, 3);
  }

 private:
  uint8_t* RowOf(int dibRow) {
    return bitmap_->bits.get() + static_cast<size_t>(bitmap_->height - 1 - dibRow) * bitmap_->stride;
  }
  Bitmap* bitmap_;
  uint32_t devicePixels_[256];  // little-endian bytes of each index's device pixel
};

void DecodedRow(void* context, int y, const uint8_t* indices) {
  static_cast<DeviceWriter*>(context)->IndexRow(y, indices);
}

}  // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits, BITMAPINFO* info, UINT usage) {
  DeviceContext* d = LookupDC(dc);
  Bitmap* b = LookupBitmap(bitmap);
  if (!d || !b || !info || usage != DIB_RGB_COLORS) return 0;
  if (b->selectedInto) {
    std::fprintf(stderr, "win32: GetDIBits of a bitmap still selected into a device context\n");
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  DibFormat f = FormatOf(h);
  if (!f.bitCount || h.biWidth != b->width || h.biHeight != b->height) return 0;
  const uint64_t stride = DibRowStride(b->width, f.bitCount);
  const uint64_t imageBytes = stride * static_cast<uint64_t>(b->height);
  if (imageBytes > kMaxDibImageBytes) return 0;
  const uint32_t height = static_cast<uint32_t>(b->height);
  if (bits && startScan >= height) return 0;
  const uint32_t first = bits ? startScan : 0;
  const uint32_t lines = bits ? std::min<uint32_t>(scanLines, height - startScan) : height;
  if (lines == 0) return 0;

  std::shared_ptr<const ColorMatcher> matcher;
  std::vector<uint8_t> indices;
  std::vector<Rgb> tableColors;
  try {
    if (f.bitCount <= 8) {
      FetchTable table = TableFor(*d, f.bitCount, TableEntries(h));
      matcher = MatcherFor(std::vector<Rgb>(table.colors.begin(), table.colors.begin() + table.matched));
      if (!matcher) return 0;
      tableColors = std::move(table.colors);
      indices.resize(static_cast<size_t>(b->width));
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The colour table follows the header; a byte pointer, since it is longer
  // than the one entry that BITMAPINFO declares.
  uint8_t* quads = reinterpret_cast<uint8_t*>(info) + h.biSize;
  for (size_t i = 0; i < tableColors.size(); ++i) {
    quads[4 * i] = tableColors[i].b;
    quads[4 * i + 1] = tableColors[i].g;
    quads[4 * i + 2] = tableColors[i].r;
    quads[4 * i + 3] = 0;
  }

  if (f.Rle()) {
    IndexMapper mapper(*b, *matcher);
    RleSink sink(static_cast<uint8_t*>(bits), bits ? h.biSizeImage : SIZE_MAX);
    EncodeRows(*b, mapper, f.bitCount, first, lines, indices.data(), sink);
    if (sink.Overflowed() || sink.Size() > kMaxDibImageBytes) return 0;
    h.biSizeImage = static_cast<DWORD>(sink.Size());
    return static_cast<int>(lines);
  }
  h.biSizeImage = static_cast<DWORD>(imageBytes);
  if (!bits) return static_cast<int>(lines);

  // Rows are mapped in bands, each with a mapper (its cache of recent
  // colours) and a row of indices of its own.
  auto* out = static_cast<uint8_t*>(bits);
  const uint64_t pixels = static_cast<uint64_t>(b->width) * lines;
  if (f.bitCount == 24) {
    const size_t used = static_cast<size_t>(b->width) * 3;
    ForEachRowBand(lines, pixels, [&](int, uint32_t begin, uint32_t end) {
      // The band's last DIB row first: it is the topmost device row, so the
      // device rows are read in the order they lie in memory, which the
      // processor's prefetching follows across rows (read bottom row first,
      // each row jumps back, and the packing waits on memory far longer).
      for (uint32_t j = end; j-- > begin;) {
        uint8_t* row = out + j * stride;
        LoadBgrRow(*b, DeviceRow(*b, first + j), row);
        std::memset(row + used, 0, stride - used);
      }
    });
    return static_cast<int>(lines);
  }
  std::optional<IndexMapper> prototype;
  std::vector<uint8_t> bandIndices;
  try {
    prototype.emplace(*b, *matcher);  // may make the matcher's 16-bit table
    if (f.bitCount != 8) bandIndices.resize(static_cast<size_t>(b->width) * kMaxRowBands);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ForEachRowBand(lines, pixels, [&](int band, uint32_t begin, uint32_t end) {
    IndexMapper mapper = *prototype;
    uint8_t* bandRow = f.bitCount == 8 ? nullptr : bandIndices.data() + static_cast<size_t>(b->width) * band;
    for (uint32_t j = begin; j < end; ++j) {
      uint8_t* row = out + j * stride;
      if (f.bitCount == 8) {
        mapper.Row(DeviceRow(*b, first + j), row);
        std::memset(row + b->width, 0, stride - static_cast<size_t>(b->width));
      } else {
        mapper.Row(DeviceRow(*b, first + j), bandRow);
        PackRow(f.bitCount, bandRow, b->width, row, stride);
      }
    }
  });
  return static_cast<int>(lines);
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  DeviceContext* d = LookupDC(dc);
  if (!d || !header || header->biSize != sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight <= 0)
    return nullptr;
  const bool fill = (init & CBM_INIT) != 0;
  DibFormat f;
  uint64_t stride = 0;
  // Everything that can fail comes before the bitmap is made.
  std::array<uint8_t, 256 * 3> tableBgr{};
  std::vector<uint8_t> indices;
  if (fill) {
    if (!bits || !info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& s = info->bmiHeader;
    f = FormatOf(s);
    if (!f.bitCount || s.biWidth != header->biWidth || s.biHeight != header->biHeight) return nullptr;
    stride = DibRowStride(s.biWidth, f.bitCount);
    if (stride * static_cast<uint64_t>(s.biHeight) > kMaxDibImageBytes) return nullptr;
    if (f.Rle() && s.biSizeImage == 0) return nullptr;  // an RLE stream needs its length
    if (f.bitCount <= 8) {
      // Indices past the table are black.
      const uint8_t* quads = reinterpret_cast<const uint8_t*>(info) + s.biSize;
      uint32_t entries = TableEntries(s);
      for (uint32_t i = 0; i < entries; ++i) std::memcpy(&tableBgr[3 * i], quads + 4 * i, 3);
    }
    try {
      if (f.bitCount <= 8) indices.resize(static_cast<size_t>(s.biWidth));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  // A 32-bit row has no padding, and every pixel of it is written below:
  // zeroing it first would be work thrown away.
  const int depth = CompatibleDepth(*d);
  Bitmap* bm = NewBitmap(header->biWidth, header->biHeight, depth,
                         fill && depth == 32 ? NewPixels::Overwritten : NewPixels::Black);
  if (!bm) return nullptr;
  if (!fill) return AsHandle(bm);

  DeviceWriter writer(bm, tableBgr.data());
  const auto* in = static_cast<const uint8_t*>(bits);
  const int height = bm->height;
  if (f.Rle()) {
    DecodeRle(f.bitCount, in, info->bmiHeader.biSizeImage, bm->width, height, indices.data(), DecodedRow, &writer);
  } else if (f.bitCount == 24) {
    for (int y = 0; y < height; ++y) writer.BgrRow(y, in + static_cast<size_t>(y) * stride);
  } else {
    for (int y = 0; y < height; ++y) {
      UnpackRow(f.bitCount, in + static_cast<size_t>(y) * stride, bm->width, indices.data());
      writer.IndexRow(y, indices.data());
    }
  }
  return AsHandle(bm);
}
