#include "plugin/engine/tiff_output.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/framework/application.h"
#include "platform/win32/memory.h"
#include "plugin/engine/fax_coder.h"
#include "plugin/engine/tiff_file.h"
#include "plugin/host/alert.h"

namespace {

// A strip holds about 16 KB of image, small enough for any reader to take
// a strip whole.
constexpr uint64_t kStripTargetBytes = 16384;
// Strips of a page whose single row is larger than the target.
constexpr uint32_t kRowsPerStripWhenWide = 10;
// TIFFTAG_PAGENUMBER holds two SHORTs.
constexpr int kMaxPageNumber = 0xFFFF;

constexpr char kPhotometricFailure[] = "Error setting photometric tag";
constexpr char kScanlineFailure[] =
    "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";

// Where a packed DIB's pixel rows lie.
struct DibRows {
  uint8_t* bits = nullptr;  // the bottom row
  uint64_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Finds the rows of a locked DIB, which must be a bottom-up, uncompressed
// DIB with a 40-byte header and bitCount bits per pixel whose rows lie
// wholly inside its block.
bool FindDibRows(DibHandle dib, void* block, uint16_t bitCount, DibRows& rows) {
  if (!block || ::GlobalSize(dib) < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, block, sizeof header);
  if (header.biSize != sizeof header || header.biBitCount != bitCount || header.biCompression != BI_RGB) return false;
  const std::optional<DibSizes> sizes = DibSizesOf(header);
  if (!sizes || sizes->dibBytes > ::GlobalSize(dib) || DibWidth(block) <= 0 || DibHeight(block) <= 0) return false;
  rows = {DibBits(block), sizes->stride, DibWidth(block), DibHeight(block)};
  return true;
}

// The DIB's 1-bit colour 0 is black and colour 1 white; the file's 0 is
// white and 1 black.
// Eight bytes at a time: a band of a 600-dpi page is megabytes.
void InvertPixels(const DibRows& rows) {
  uint8_t* p = rows.bits;
  uint8_t* end = rows.bits + rows.stride * static_cast<uint32_t>(rows.height);
  for (uint64_t word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, 8);
    word = ~word;
    std::memcpy(p, &word, 8);
  }
  for (; p != end; ++p) *p = static_cast<uint8_t>(~*p);
}

// DIB pixels are blue, green, red; TIFF RGB samples red, green, blue. The
// row padding is left alone.
void SwapRedAndBlue(const DibRows& rows) {
  for (int32_t y = 0; y < rows.height; ++y) {
    uint8_t* p = rows.bits + rows.stride * static_cast<uint32_t>(y);
    for (int32_t x = 0; x < rows.width; ++x, p += 3) std::swap(p[0], p[2]);
  }
}

// libtiff's default fax modes (TIFFTAG_FAXMODE, a setting of its coder,
// not a tag of the file), the ones FaxStripCoder codes: no RTC, and for
// Modified Huffman no EOLs and rows padded to a byte.
constexpr int kFaxModeGroup3And4 = FAXMODE_CLASSF;
constexpr int kFaxModeHuffman = FAXMODE_NORTC | FAXMODE_NOEOL | FAXMODE_BYTEALIGN;

// The name under which a page's coder hangs on its TIFF handle
// (TIFFSetClientInfo) from its first row to its end or its drop.
constexpr char kFaxPageName[] = "velquin-fax-page";

// A black-and-white CCITT page being coded by the engine rather than by
// libtiff: rows are coded into the strip they belong to, and each strip is
// handed to libtiff whole (TIFFWriteRawStrip) when the first row of another
// comes, as libtiff's coder would write it, or with the page's last row;
// libtiff still writes the tags, the strip tables and the directory.
struct FaxPage {
  FaxPage(FaxCoding coding, uint32_t width) : coder(coding, width) {}
  FaxStripCoder coder;
  uint32_t length = 0;        // the page's rows
  uint32_t rowsPerStrip = 0;  // of the page's tags
  uint32_t strip = 0;         // the strip of the rows coded
};

FaxPage* FaxPageOf(TIFF* tiff) { return static_cast<FaxPage*>(TIFFGetClientInfo(tiff, kFaxPageName)); }

void DropFaxPage(TIFF* tiff) {
  if (FaxPage* page = FaxPageOf(tiff)) {
    delete page;
    TIFFSetClientInfo(tiff, nullptr, kFaxPageName);
  }
}

// The coding of the page's tags when FaxStripCoder codes it as libtiff
// would: one sample of one bit, a CCITT compression, the first pixel in the
// high bit and libtiff's default options. Otherwise rows go to libtiff.
std::optional<FaxCoding> FaxCodingOf(TIFF* tiff) {
  uint16_t compression = 0, bits = 0, samples = 0, fillOrder = 0;
  uint32_t options = 0;
  int mode = -1;
  if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder) || bits != 1 || samples != 1 ||
      fillOrder != FILLORDER_MSB2LSB)
    return std::nullopt;
  if (compression != COMPRESSION_CCITTRLE && compression != COMPRESSION_CCITTFAX3 &&
      compression != COMPRESSION_CCITTFAX4)
    return std::nullopt;
  // Options that were never set are not found, and mean none.
  const ttag_t optionsTag = compression == COMPRESSION_CCITTFAX4 ? TIFFTAG_GROUP4OPTIONS : TIFFTAG_GROUP3OPTIONS;
  if (compression != COMPRESSION_CCITTRLE && TIFFGetField(tiff, optionsTag, &options) && options != 0)
    return std::nullopt;
  if (!TIFFGetField(tiff, TIFFTAG_FAXMODE, &mode) ||
      mode != (compression == COMPRESSION_CCITTRLE ? kFaxModeHuffman : kFaxModeGroup3And4))
    return std::nullopt;
  if (compression == COMPRESSION_CCITTRLE) return FaxCoding::ModifiedHuffman;
  return compression == COMPRESSION_CCITTFAX3 ? FaxCoding::Group3 : FaxCoding::Group4;
}

// The page's coder, made at its first row; null when libtiff codes the
// page. `made` is false when the coder's memory could not be had.
FaxPage* BeginFaxPage(TIFF* tiff, bool& made) {
  made = true;
  if (FaxPage* page = FaxPageOf(tiff)) return page;
  const std::optional<FaxCoding> coding = FaxCodingOf(tiff);
  uint32_t width = 0, length = 0, rowsPerStrip = 0;
  if (!coding || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || width == 0 || rowsPerStrip == 0)
    return nullptr;
  std::unique_ptr<FaxPage> page(new (std::nothrow) FaxPage(*coding, width));
  made = page && page->coder.Ready();
  if (!made) return nullptr;
  page->length = length;
  page->rowsPerStrip = rowsPerStrip;
  TIFFSetClientInfo(tiff, page.get(), kFaxPageName);
  made = FaxPageOf(tiff) == page.get();  // libtiff could not keep it otherwise
  return made ? page.release() : nullptr;
}

// Hands the coded strip to libtiff; true when there is none.
bool WriteCodedStrip(TIFF* tiff, FaxPage& page) {
  if (page.coder.Rows() == 0) return true;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  const bool written = page.coder.EndStrip(bytes, size) &&
                       TIFFWriteRawStrip(tiff, page.strip, const_cast<uint8_t*>(bytes), static_cast<tmsize_t>(size)) ==
                           static_cast<tmsize_t>(size);
  page.coder.Restart();
  return written;
}

// Codes scanline `row` of the page. As with libtiff's coder, the rows of a
// strip come one after another from its first; a strip may be left for a
// later one. A row past the page's length is refused (libtiff would make
// the page longer than its tag said). With the page's last row its last
// strip goes to libtiff and the coder is dropped (`page` becomes null), so
// that the page is whole and nothing is held for a directory written
// without EndTiffPage.
bool CodeFaxRow(TIFF* tiff, FaxPage*& page, const uint8_t* pixels, uint32_t row) {
  if (!page || row >= page->length) return false;
  const uint32_t strip = row / page->rowsPerStrip;
  if (strip != page->strip && !WriteCodedStrip(tiff, *page)) return false;
  page->strip = strip;
  if (row != strip * page->rowsPerStrip + page->coder.Rows() || !page->coder.AddRow(pixels)) return false;
  if (row + 1 < page->length) return true;
  const bool written = WriteCodedStrip(tiff, *page);
  DropFaxPage(tiff);
  page = nullptr;
  return written;
}

// Ends the page's coding: a strip still held goes to libtiff, and the
// coder is dropped. False when that strip cannot be written; true when
// libtiff codes the page.
bool EndFaxPage(TIFF* tiff) {
  FaxPage* page = FaxPageOf(tiff);
  const bool written = !page || WriteCodedStrip(tiff, *page);
  DropFaxPage(tiff);
  return written;
}

}  // namespace

TiffStripPlan PlanTiffStrips(int width, int height, bool colorOutput) {
  const uint64_t w = static_cast<uint64_t>(std::max(width, 0));
  const uint64_t h = static_cast<uint64_t>(std::max(height, 0));
  TiffStripPlan plan;
  plan.imageBytes = colorOutput ? w * h * 3 : h * w / 8;
  plan.stripCount = std::max<uint64_t>(plan.imageBytes / kStripTargetBytes, 1);
  plan.rowsPerStrip = static_cast<uint32_t>(h / plan.stripCount);
  if (plan.rowsPerStrip == 0) plan.rowsPerStrip = kRowsPerStripWhenWide;
  return plan;
}

uint16_t TiffCompression(TiffCoding coding, bool colorOutput) {
  // Colour pages are PackBits or uncompressed: the CCITT codings are for
  // 1-bit images only, and LZW is kept for black and white as it always was.
  if (coding == TiffCoding::PackBits) return COMPRESSION_PACKBITS;
  if (colorOutput) return COMPRESSION_NONE;
  switch (coding) {
    case TiffCoding::None:
      return COMPRESSION_NONE;
    case TiffCoding::Huffman:
      return COMPRESSION_CCITTRLE;
    case TiffCoding::Group3:
      return COMPRESSION_CCITTFAX3;
    case TiffCoding::Lzw:
      return COMPRESSION_LZW;
    case TiffCoding::PackBits:
    case TiffCoding::Group4:
      break;
  }
  return COMPRESSION_CCITTFAX4;
}

void WriteTiffTags(TIFF* tiff, const PageGeometry& geometry, const PageConversionRequest& request) {
  DropFaxPage(tiff);  // of a page neither ended nor dropped
  const bool colour = request.colorOutput != 0;
  const TiffStripPlan strips = PlanTiffStrips(geometry.width, geometry.height, colour);
  const double dpi = geometry.dpi;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(std::max(geometry.width, 0)));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(std::max(geometry.height, 0)));
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, strips.rowsPerStrip);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, TiffCompression(request.format.tiffCoding, colour));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_PAGENUMBER, std::clamp(request.pageIndex, 0, kMaxPageNumber),
               std::clamp(request.pageCount, 0, kMaxPageNumber));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, colour ? 8 : 1);
  if (!TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE) && !colour)
    ShowAlert(kPhotometricFailure);
}

bool WriteTiffRows(TIFF* tiff, DibHandle dib, const PageConversionRequest& request, int bandWidth, int bandHeight,
                   uint32_t& scanline) {
  const bool colour = request.colorOutput != 0;
  void* block = ::GlobalLock(dib);
  DibRows rows;
  // The library takes one scanline of the tagged width from each row: a
  // shorter row would be read past its end.
  bool written =
      FindDibRows(dib, block, colour ? 24 : 1, rows) && rows.stride >= static_cast<uint64_t>(TIFFScanlineSize64(tiff));
  if (written) {
    if (colour)
      SwapRedAndBlue(rows);
    else
      InvertPixels(rows);
    FaxPage* fax = nullptr;
    if (bandWidth > 0 && bandHeight > 0 && !colour) fax = BeginFaxPage(tiff, written);
    const bool coded = fax != nullptr;
    if (bandWidth > 0 && bandHeight > 0) {
      // The top row is the last one in memory.
      for (int32_t y = rows.height - 1; y >= 0 && written; --y) {
        uint8_t* row = rows.bits + rows.stride * static_cast<uint32_t>(y);
        // libtiff answers 1, or -1 when a strip cannot be written and 0 when
        // the row cannot be encoded.
        written = coded ? CodeFaxRow(tiff, fax, row, scanline) : TIFFWriteScanline(tiff, row, scanline, 0) > 0;
        if (written) ++scanline;
      }
    }
  }
  if (block) ::GlobalUnlock(dib);
  if (!written) {
    AbandonTiffPage(tiff);
    AfxMessageBox(kScanlineFailure);
  }
  return written;
}

bool EndTiffPage(TIFF* tiff) {
  // The page counts once it is on disk, linked into the file.
  if (EndFaxPage(tiff) && TIFFWriteDirectory(tiff) && FinishTiffFilePage(tiff)) return true;
  AbandonTiffPage(tiff);
  AfxMessageBox(kScanlineFailure);
  return false;
}

void AbandonTiffPage(TIFF* tiff) {
  // The strip being coded goes out as libtiff's coder would write it.
  EndFaxPage(tiff);
  // Let the codec close its strip first: some free their state only then
  // (PackBits). The bytes this may still write belong to no page.
  TIFFFlushData(tiff);
  // Reading the last ended page back makes it the current directory again:
  // libtiff drops the unfinished one with its codec state and buffers, and
  // does not write a directory it has just read. With no page before there
  // is nothing to go back to, and closing writes what the page has.
  const tdir_t ended = TIFFNumberOfDirectories(tiff);
  if (ended > 0) TIFFSetDirectory(tiff, ended - 1);
}
