// Drawing the plug-in's next draw call ahead: a run of pages drawn as the
// engine draws them (each page acquired, drawn band after band into a
// bitmap of its own, released) leaves, call by call, the same bytes in the
// bitmaps and the same fetches at 1, 4, 8 and 24 bits as the same run drawn
// in place, while the calls that the page before foretold are taken from
// the drawing ahead (drawn in greys where a page holds greys alone). This
// file also runs at 8, 16 and 24 bits.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/viewer/drawing_support.h"

namespace {

constexpr int kDpi = 60;

// A page with shapes and text, and a 1-bit image if asked, each placed by
// `i`. A page with an image drawn in place is drawn in strips.
velquin_test::PdfPage ContentPage(int i, bool withImage = false, double width = 612, double height = 792) {
  velquin_test::PdfPage page = velquin_test::LetterPage("Ahead, page " + std::to_string(i + 1));
  page.width = width;
  page.height = height;
  page.rects.push_back({50.0 + 40 * i, 400.0 - 30 * i, 120.5, 90.3, velquin_test::kBlue});
  for (int line = 0; line < 8; ++line)
    page.texts.push_back({72, 650.0 - line * 14.3, 11,
                          "Drawn ahead while the last page is coded " + std::to_string(i * 10 + line), line % 3 * 0.3});
  if (!withImage) return page;
  velquin_test::BitImage image{100.7 + 20 * i, 200.3, 144, 144, 300, 300, {}};
  const int rowBytes = (image.columns + 7) / 8;
  image.bits.assign(static_cast<size_t>(rowBytes) * image.rows, '\0');
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.columns; ++x)
      if ((x + y) / (3 + i) % 2)
        image.bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  page.images.push_back(image);
  return page;
}

// A page of greys alone: text in black and greys, rectangles in black,
// white and an RGB grey. Drawn ahead in greys for a 32-bit bitmap.
velquin_test::PdfPage GreyPage(int i) {
  velquin_test::PdfPage page = ContentPage(i);
  page.rects = {{50.0 + 40 * i, 400.0 - 30 * i, 120.5, 90.3, velquin_test::kBlack},
                {60.3, 100.7, 200, 50, {0.5, 0.5, 0.5}},
                {80.5, 120.2, 40, 20, velquin_test::kWhite}};
  return page;
}

std::vector<velquin_test::PdfPage> GreyPages(int n, int rotate = 0) {
  std::vector<velquin_test::PdfPage> pages;
  for (int i = 0; i < n; ++i) {
    pages.push_back(GreyPage(i));
    pages.back().rotate = rotate;
  }
  return pages;
}

std::vector<velquin_test::PdfPage> ContentPages(int n, int rotate = 0, bool withImages = false) {
  std::vector<velquin_test::PdfPage> pages;
  for (int i = 0; i < n; ++i) {
    pages.push_back(ContentPage(i, withImages));
    pages.back().rotate = rotate;
  }
  return pages;
}

struct Case {
  const char* what;
  std::vector<velquin_test::PdfPage> pages;
  int bands;      // per page, along the displayed vertical
  int turn;       // added to every page's own rotation
  bool mono;      // 1-bit bitmaps (compatible with a memory context)
  bool inset;     // update rectangles an inch inside the bitmap's region
  int stopAfter;  // the run ends after this page (a cancelled export); -1: all
  int taken;      // calls whose pixels come from the drawing ahead; -1: not counted
  int dpi = kDpi;
  bool greys = false;  // the pages draw alike in greys
  // Each call comes while the next page may still be read ahead: a call
  // guessed for it then is drawn by the worker reading it. What is taken
  // depends on the threads' timing and is not counted.
  bool racing = false;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<velquin_test::PdfPage> WithDamagedPage(std::vector<velquin_test::PdfPage> pages, int damaged) {
  pages[damaged].damagedContent = true;
  return pages;
}

std::vector<velquin_test::PdfPage> WithLargerPage(std::vector<velquin_test::PdfPage> pages, int larger) {
  pages[larger].height = 1008;
  return pages;
}

// What one draw call left: whether the host drew, the bitmap's bytes and
// its fetches at 1, 4, 8 and 24 bits.
struct Drawn {
  bool drawn = false;
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> fetches;
  bool operator==(const Drawn&) const = default;
};

std::vector<uint8_t> Fetch(HDC dc, HBITMAP bitmap, int width, int height, int bits) {
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
  header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header->bmiHeader.biWidth = width;
  header->bmiHeader.biHeight = height;
  header->bmiHeader.biPlanes = 1;
  header->bmiHeader.biBitCount = static_cast<WORD>(bits);
  header->bmiHeader.biCompression = BI_RGB;
  EXPECT_NE(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), nullptr, header, DIB_RGB_COLORS), 0);
  std::vector<uint8_t> pixels(header->bmiHeader.biSizeImage);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), header, DIB_RGB_COLORS), height);
  return pixels;
}

// One band's region of the page's box: band `i` of `count`, from the
// displayed top.
ASFixedRect Band(const ASFixedRect& box, int rotation, int i, int count) {
  ASFixedRect band = box;
  const bool sideways = rotation == 90 || rotation == 270;
  const ASFixed extent = sideways ? box.right - box.left : box.top - box.bottom;
  const ASFixed step = extent / count;
  const ASFixed near = i * step;
  const ASFixed far = i + 1 == count ? extent : near + step;
  switch (rotation) {
    case 90:
      band.left = box.left + near, band.right = box.left + far;
      break;
    case 180:
      band.bottom = box.bottom + near, band.top = box.bottom + far;
      break;
    case 270:
      band.right = box.right - near, band.left = box.right - far;
      break;
    default:
      band.top = box.top - near, band.bottom = box.top - far;
      break;
  }
  return band;
}

int Pixels(ASFixed extent, ASFixed scale) {
  return static_cast<int>(ASFixedToDouble(extent) * ASFixedToDouble(scale) + 0.5);
}

// Draws one band as the engine does: a fresh bitmap of the band's size,
// the band's matrix, its region as the update rectangle. Where the update
// rectangle leaves pixels undrawn (inset), every byte is set to `fill`
// first, so that they show; a bitmap drawn whole is left as it came, as the
// engine leaves it (a write before the draw keeps a call from the drawing
// ahead made in the bitmap's own memory).
Drawn DrawBand(viewer::Host& host, PDPage page, const Case& c, int band, uint8_t fill) {
  // What is drawn ahead, and so counted, then depends on the calls alone.
  if (!c.racing) host.FinishReadingAhead();
  const ASFixedRect box = velquin_test::PageBox(host, page);
  const int rotation = (velquin_test::PageRotation(host, page) + c.turn) % 360;
  const ASFixedRect region = Band(box, rotation, band, c.bands);
  const ASFixed scale = velquin_test::ScaleForDpi(c.dpi);
  const bool sideways = rotation == 90 || rotation == 270;
  const int width = Pixels(sideways ? region.top - region.bottom : region.right - region.left, scale);
  const int height = Pixels(sideways ? region.right - region.left : region.top - region.bottom, scale);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // A memory context with its stock bitmap makes monochrome bitmaps.
  HBITMAP bitmap = CreateCompatibleBitmap(c.mono ? dc : screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  Drawn result;
  ASFixedRect update = region;
  if (c.inset) {
    const ASFixed inch = 72 * fixedOne;
    update = {region.left + inch, region.top - inch, region.right - inch, region.bottom + inch};
    const win32::BitmapSurface s = win32::SelectedSurface(dc);
    EXPECT_NE(s.bits, nullptr);
    if (!s.bits) return result;
    std::fill(s.bits, s.bits + s.stride * static_cast<size_t>(s.height), fill);
  }
  result.drawn =
      velquin_test::DrawThroughHost(host, page, dc, velquin_test::RegionMatrix(host, region, rotation, scale), update);
  const win32::BitmapSurface s = win32::SelectedSurface(dc);
  EXPECT_NE(s.bits, nullptr);
  if (!s.bits) return result;
  result.bytes.assign(s.bits, s.bits + s.stride * static_cast<size_t>(s.height));
  SelectObject(dc, previous);
  for (int bits : {1, 4, 8, 24}) result.fetches.push_back(Fetch(dc, bitmap, width, height, bits));
  DeleteObject(bitmap);
  DeleteDC(dc);
  return result;
}

struct PageRun {
  std::vector<Drawn> calls;
  int taken = 0;
  int takenInBitmaps = 0;
  int takenAsGreys = 0;
  int adopted = 0;         // drawn by the worker that read their page
  bool heldAfter = false;  // a drawing ahead held once the document is closed
};

// The pages in order, as an export takes them, on a host of its own. The
// run drawn in place draws every call in colour too: the pixels against
// which the drawing ahead, in greys or not, is held.
PageRun RunPages(bool drawAhead, const std::string& pdf, const Case& c) {
  viewer::HostConfig config;
  config.drawAhead = drawAhead;
  config.drawGreys = drawAhead;
  viewer::Host host(config);
  PageRun run;
  PDDoc doc = velquin_test::OpenThroughHost(host, pdf);
  EXPECT_NE(doc, nullptr);
  if (!doc) return run;
  const int pages = velquin_test::HostEntry<PDDocGetNumPagesProc>(host, kPDModelHFTName, PDDocGetNumPagesSEL)(doc);
  const int last = c.stopAfter >= 0 ? std::min(c.stopAfter, pages - 1) : pages - 1;
  for (int i = 0; i <= last; ++i) {
    PDPage page = velquin_test::AcquirePage(host, doc, i);
    EXPECT_NE(page, nullptr);
    if (!page) break;
    for (int band = 0; band < c.bands; ++band) {
      // Each bitmap holds other bytes before the draw.
      const auto fill = static_cast<uint8_t>(0x11 * ((run.calls.size() % 13) + 1));
      run.calls.push_back(DrawBand(host, page, c, band, fill));
      if (!run.calls.back().drawn) break;  // the engine gives the page up
    }
    velquin_test::ReleasePage(host, page);
  }
  velquin_test::CloseDocument(host, doc);
  run.taken = host.DrawsTakenFromAhead();
  run.takenInBitmaps = host.DrawsTakenInTheirBitmaps();
  run.takenAsGreys = host.DrawsTakenAsGreys();
  run.adopted = host.DrawsAdoptedFromReading();
  run.heldAfter = host.HoldsAheadDrawing();
  EXPECT_EQ(host.AcquiredPageCount(), 0);
  EXPECT_EQ(host.OpenDocumentCount(), 0);
  return run;
}

class AheadDrawing : public testing::TestWithParam<Case> {};

// The run drawn ahead against the run drawn in place, call by call; the
// run drawn ahead.
PageRun ExpectDrawnAsInPlace(const std::string& pdf, const Case& c) {
  const PageRun inPlace = RunPages(false, pdf, c);
  const PageRun ahead = RunPages(true, pdf, c);
  EXPECT_EQ(inPlace.taken, 0);
  if (c.taken >= 0) {
    EXPECT_EQ(ahead.taken, c.taken);
  }
  // A call that draws a whole 32-bit bitmap is drawn ahead in the memory
  // the bitmap takes; any other is stored from the drawing ahead.
  const bool inTheirBitmaps = win32::DisplayDepth() == 32 && !c.mono && !c.inset;
  if (!c.racing) {
    EXPECT_EQ(ahead.takenInBitmaps, inTheirBitmaps ? ahead.taken : 0);
    EXPECT_EQ(ahead.adopted, 0) << "every page was read before its calls came";
  }
  // Those of pages of greys alone are drawn in greys.
  if (c.taken >= 0) {
    EXPECT_EQ(ahead.takenAsGreys, inTheirBitmaps && c.greys ? ahead.taken : 0);
  }
  EXPECT_EQ(ahead.calls.size(), inPlace.calls.size());
  for (size_t i = 0; i < ahead.calls.size() && i < inPlace.calls.size(); ++i) {
    EXPECT_EQ(ahead.calls[i].drawn, inPlace.calls[i].drawn) << "call " << i;
    EXPECT_TRUE(ahead.calls[i].bytes == inPlace.calls[i].bytes) << "call " << i;
    EXPECT_TRUE(ahead.calls[i].fetches == inPlace.calls[i].fetches) << "call " << i;
  }
  EXPECT_FALSE(ahead.heldAfter) << "what was drawn ahead outlives its document";
  return ahead;
}

TEST_P(AheadDrawing, EveryCallDrawsAsInPlace) {
  const Case& c = GetParam();
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("pages.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(c.pages));
  ExpectDrawnAsInPlace(pdf, c);
}

// Counts: the first page has no page before it, so only its last call
// foretells the next page's first; every later page of the same size takes
// all its calls.
INSTANTIATE_TEST_SUITE_P(
    Runs, AheadDrawing,
    testing::Values(
        Case{"pages in two bands", ContentPages(4), 2, 0, false, false, -1, 6},
        Case{"pages in three bands, turned a quarter", ContentPages(3), 3, 90, false, false, -1, 6},
        Case{"whole pages turned by their /Rotate 180", ContentPages(3, 180), 1, 0, false, false, -1, 2},
        Case{"whole pages with /Rotate 90, turned a half more", ContentPages(3, 90), 1, 180, false, false, -1, 2},
        Case{"monochrome bitmaps", ContentPages(3), 2, 270, true, false, -1, 4},
        Case{"update rectangles inside the bitmaps", ContentPages(3), 2, 0, false, true, -1, 4},
        // Page 3 is larger: its calls and page 4's are drawn in
        // place, page 5 repeats page 4.
        Case{"a page after a larger page", WithLargerPage(ContentPages(5), 2), 2, 0, false, false, -1, 4},
        // Page 3 cannot be drawn: nothing of it is drawn ahead,
        // and it raises as in place.
        Case{"a damaged page", WithDamagedPage(ContentPages(5), 2), 2, 0, false, false, -1, 4},
        // Page 3 of 5 was drawn ahead when the run ended.
        Case{"a run cancelled after page 2", ContentPages(5), 1, 0, false, false, 1, 1},
        Case{"one page", ContentPages(1), 2, 0, false, false, -1, 0},
        // Drawn ahead in greys where the bitmap takes the drawing.
        Case{"pages of greys in two bands", GreyPages(4), 2, 0, false, false, -1, 6, kDpi, true},
        Case{"whole pages of greys turned by their /Rotate 270", GreyPages(3, 270), 1, 90, false, false, -1, 2, kDpi,
             true},
        Case{"pages of greys in monochrome bitmaps", GreyPages(3), 2, 0, true, false, -1, 4, kDpi, true},
        Case{"pages of greys, update rectangles inside", GreyPages(3), 2, 0, false, true, -1, 4, kDpi, true},
        Case{"pages of greys after a page in colour",
             [] {
               std::vector<velquin_test::PdfPage> pages = GreyPages(4);
               pages[0] = ContentPage(0);
               return pages;
             }(),
             2, 0, false, false, -1, 6, kDpi, true},
        // Drawn ahead on one worker, against strips drawn in place.
        Case{"pages with images", ContentPages(4, 0, true), 2, 0, false, false, -1, 6},
        // 60 MB of pixels a call: more than a call drawn ahead
        // may hold.
        Case{"whole pages at 400 dpi", ContentPages(2), 1, 0, false, false, -1, 0, 400}));

// Real documents, their first four pages: lecture notes with figures and
// images, a two-column paper (pages of one size: calls are taken), scanned
// pages turned by their /Rotate with a crop box of their own each, pages of
// other sizes and boxes, fax and JBIG2 images; pages of black text drawn
// ahead in greys (the paper, an encrypted document).
struct CorpusCase {
  const char* file;
  int bands;
  int turn;
  bool taken;          // pages of one size, some without images: calls are taken from the drawing ahead
  bool greys = false;  // and some of those pages draw alike in greys
};
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file << " in " << c.bands << " bands"; }

class AheadDrawingCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(AheadDrawingCorpus, EveryCallDrawsAsInPlace) {
  VELQUIN_REQUIRE_CORPUS();
  const CorpusCase& c = GetParam();
  const PageRun ahead =
      ExpectDrawnAsInPlace(velquin_test::CorpusFile(c.file), Case{c.file, {}, c.bands, c.turn, false, false, 3, -1});
  if (c.taken) {
    EXPECT_GT(ahead.taken, 0);
  }
  if (c.greys && win32::DisplayDepth() == 32) {
    EXPECT_GT(ahead.takenAsGreys, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, AheadDrawingCorpus,
                         testing::Values(CorpusCase{"pypdf-geotopo-117p.pdf", 3, 90, true},
                                         CorpusCase{"pypdf-geotopo-117p.pdf", 1, 0, true},
                                         CorpusCase{"pypdf-latex-multicolumn.pdf", 2, 180, true, true},
                                         CorpusCase{"qpdf-enc-r6-ownerpw-only.pdf", 2, 0, true, true},
                                         CorpusCase{"pdfcpu-hl1396-scan-rotated.pdf", 2, 0, false},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 2, 0, false},
                                         CorpusCase{"qpdf-fax-decode-parms.pdf", 2, 270, false},
                                         CorpusCase{"pdfjs-issue12963-jbig2.pdf", 1, 0, false}));

// Pages whose reading ahead takes long (a large scan each, decoded by the
// reader) drawn whole as soon as they are acquired, at a resolution so low
// that drawing one takes a small part of reading the next (at every
// display depth, in the sanitizer build too): the guess for the next page
// comes while it is still being read, and its reader draws it once it has
// read it. Every call is the call drawn in place. Whether a reader was
// still reading depends on the threads' timing: the run is made again
// until one was, a few times at most.
TEST(AheadDrawingWhileReading, ACallGuessedForAPageBeingReadIsDrawnByItsReader) {
  std::vector<velquin_test::PdfPage> pages;
  for (int i = 0; i < 6; ++i) {
    velquin_test::PdfPage page = ContentPage(i);
    velquin_test::BitImage scan{36, 36, 540, 720, 2400, 3200, {}};
    const int rowBytes = (scan.columns + 7) / 8;
    scan.bits.assign(static_cast<size_t>(rowBytes) * scan.rows, '\0');
    unsigned state = 7u + static_cast<unsigned>(i);
    for (char& byte : scan.bits) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<char>(state >> 24);
    }
    page.images.push_back(scan);
    pages.push_back(page);
  }
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("scans.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(pages));
  Case c{"scans read while drawn", {}, 1, 0, false, false, -1, -1, 12};
  c.racing = true;
  int adopted = 0;
  for (int attempt = 0; attempt < 10 && adopted == 0 && !testing::Test::HasFailure(); ++attempt)
    adopted = ExpectDrawnAsInPlace(pdf, c).adopted;
  EXPECT_GT(adopted, 0) << "no page was still being read when its call was guessed";
}

class AheadDrawingLife : public testing::Test {
 protected:
  AheadDrawingLife() { velquin_test::WriteFile(pdf_, velquin_test::MakePdf(ContentPages(3))); }

  // Draws page `i` whole, as the first call of a run.
  void DrawWhole(PDPage page) {
    const Case whole{"", {}, 1, 0, false, false, -1, 0};
    EXPECT_TRUE(DrawBand(host_, page, whole, 0, 0).drawn);
  }

  velquin_test::ScratchDir dir_;
  const std::string pdf_ = dir_.File("pages.pdf");
  viewer::Host host_;
};

// The drawing ahead goes with its document: closed after its pages were
// released, or closed first and its last page released after; nothing is
// drawn ahead of the last page.
TEST_F(AheadDrawingLife, GoesWithItsDocument) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf_);
  PDPage page = velquin_test::AcquirePage(host_, doc, 0);
  DrawWhole(page);
  EXPECT_TRUE(host_.HoldsAheadDrawing());
  velquin_test::ReleasePage(host_, page);
  velquin_test::CloseDocument(host_, doc);
  EXPECT_FALSE(host_.HoldsAheadDrawing());

  doc = velquin_test::OpenThroughHost(host_, pdf_);
  page = velquin_test::AcquirePage(host_, doc, 1);
  DrawWhole(page);
  EXPECT_TRUE(host_.HoldsAheadDrawing());
  velquin_test::CloseDocument(host_, doc);
  DrawWhole(page);  // a page still acquired draws; nothing more is drawn ahead of it
  velquin_test::ReleasePage(host_, page);
  EXPECT_FALSE(host_.HoldsAheadDrawing());

  doc = velquin_test::OpenThroughHost(host_, pdf_);
  page = velquin_test::AcquirePage(host_, doc, 2);
  DrawWhole(page);
  EXPECT_FALSE(host_.HoldsAheadDrawing()) << "drawn ahead of the last page";
  velquin_test::ReleasePage(host_, page);
  velquin_test::CloseDocument(host_, doc);
  EXPECT_EQ(host_.DrawsTakenFromAhead(), 0);
}

// A band guessed from the page before that the page never asks for goes
// with the page's release.
TEST_F(AheadDrawingLife, AGuessThePageLeavesGoesWithItsRelease) {
  const Case twoBands{"", {}, 2, 0, false, false, -1, 0};
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf_);
  PDPage page = velquin_test::AcquirePage(host_, doc, 0);
  for (int band = 0; band < 2; ++band) EXPECT_TRUE(DrawBand(host_, page, twoBands, band, 0).drawn);
  velquin_test::ReleasePage(host_, page);
  page = velquin_test::AcquirePage(host_, doc, 1);
  EXPECT_TRUE(DrawBand(host_, page, twoBands, 0, 0).drawn);
  EXPECT_EQ(host_.DrawsTakenFromAhead(), 1);
  EXPECT_TRUE(host_.HoldsAheadDrawing()) << "the second band is drawn ahead";
  velquin_test::ReleasePage(host_, page);
  EXPECT_FALSE(host_.HoldsAheadDrawing());
  velquin_test::CloseDocument(host_, doc);
}

// A call drawn ahead in the memory its bitmap takes. Page 1 is drawn whole
// through the plug-in's call, so page 2's whole page is drawn ahead; then a
// bitmap of some size is made, something may write it, and some call draws
// into it. The bitmap's bytes are always those of the same call drawn in
// place into a bitmap cleared first; only the guessed call into an
// unwritten bitmap of its size takes the drawing ahead.
enum class Before { Nothing, Written, AnotherSizeMadeFirst };
enum class Asked { Guessed, AnotherPage, AnotherMatrix, PartOfTheBitmap, WiderBitmap };
struct HandOverCase {
  const char* what;
  Before before;
  Asked asked;
  bool taken;
};
void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.what; }

// One whole-page call of the plug-in at kDpi, maybe moved or cut down.
struct PageCall {
  ASFixedMatrix matrix;
  ASFixedRect update;
  int width;
  int height;
};

PageCall WholePageCall(viewer::Host& host, PDPage page, Asked asked) {
  const ASFixedRect box = velquin_test::PageBox(host, page);
  const int rotation = velquin_test::PageRotation(host, page);
  const ASFixed scale = velquin_test::ScaleForDpi(kDpi);
  PageCall call{velquin_test::RegionMatrix(host, box, rotation, scale), box, Pixels(box.right - box.left, scale),
                Pixels(box.top - box.bottom, scale)};
  const ASFixed inch = 72 * fixedOne;
  if (asked == Asked::AnotherMatrix) call.matrix.h += fixedOne;  // a pixel to the right
  if (asked == Asked::PartOfTheBitmap)
    call.update = {box.left + inch, box.top - inch, box.right - inch, box.bottom + inch};
  if (asked == Asked::WiderBitmap) {
    call.width++;
    call.update.right += 4 * fixedOne;  // and drawn whole
  }
  return call;
}

// A compatible bitmap of the display's format selected into a context of
// its own, as the engine makes one.
struct CallBitmap {
  CallBitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    previous = SelectObject(dc, bitmap);
  }
  ~CallBitmap() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<uint8_t> Bytes() const {
    const win32::BitmapSurface s = win32::SelectedSurface(dc);
    return {s.bits, s.bits + s.stride * static_cast<size_t>(s.height)};
  }
  void Fill(uint8_t value) const {
    const win32::BitmapSurface s = win32::SelectedSurface(dc);
    std::fill(s.bits, s.bits + s.stride * static_cast<size_t>(s.height), value);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

class AheadDrawingInTheirBitmaps : public testing::TestWithParam<HandOverCase> {
 protected:
  AheadDrawingInTheirBitmaps() { velquin_test::WriteFile(pdf_, velquin_test::MakePdf(ContentPages(3))); }

  // The call drawn in place, on a host that draws nothing ahead, into a
  // bitmap cleared first.
  std::vector<uint8_t> InPlace(int pageIndex, Asked asked) {
    viewer::HostConfig config;
    config.drawAhead = false;
    viewer::Host host(config);
    PDDoc doc = velquin_test::OpenThroughHost(host, pdf_);
    PDPage page = velquin_test::AcquirePage(host, doc, pageIndex);
    const PageCall call = WholePageCall(host, page, asked);
    CallBitmap bitmap(call.width, call.height);
    bitmap.Fill(0);
    EXPECT_TRUE(velquin_test::DrawThroughHost(host, page, bitmap.dc, call.matrix, call.update));
    std::vector<uint8_t> bytes = bitmap.Bytes();
    velquin_test::ReleasePage(host, page);
    velquin_test::CloseDocument(host, doc);
    return bytes;
  }

  velquin_test::ScratchDir dir_;
  const std::string pdf_ = dir_.File("pages.pdf");
};

TEST_P(AheadDrawingInTheirBitmaps, DrawAsInPlace) {
  if (win32::DisplayDepth() != 32) GTEST_SKIP() << "only 32-bit bitmaps take a drawing ahead as their memory";
  const HandOverCase& c = GetParam();
  const int asked = c.asked == Asked::AnotherPage ? 2 : 1;
  const std::vector<uint8_t> inPlace = InPlace(asked, c.asked);  // one host at a time
  viewer::Host host;
  PDDoc doc = velquin_test::OpenThroughHost(host, pdf_);
  PDPage first = velquin_test::AcquirePage(host, doc, 0);
  {
    const PageCall call = WholePageCall(host, first, Asked::Guessed);
    CallBitmap bitmap(call.width, call.height);
    host.FinishReadingAhead();
    EXPECT_TRUE(velquin_test::DrawThroughHost(host, first, bitmap.dc, call.matrix, call.update));
  }
  velquin_test::ReleasePage(host, first);
  PDPage page = velquin_test::AcquirePage(host, doc, asked);
  ASSERT_TRUE(host.HoldsAheadDrawing()) << "page 2 is drawn ahead";
  const PageCall call = WholePageCall(host, page, c.asked);
  std::vector<uint8_t> bytes;
  {
    std::unique_ptr<CallBitmap> other;
    if (c.before == Before::AnotherSizeMadeFirst) other = std::make_unique<CallBitmap>(call.width, call.height + 1);
    CallBitmap bitmap(call.width, call.height);
    if (c.before == Before::Written) bitmap.Fill(0x5A);
    EXPECT_TRUE(velquin_test::DrawThroughHost(host, page, bitmap.dc, call.matrix, call.update));
    bytes = bitmap.Bytes();
  }
  EXPECT_EQ(host.DrawsTakenInTheirBitmaps(), c.taken ? 1 : 0);
  EXPECT_EQ(host.DrawsTakenFromAhead(), c.taken ? 1 : 0);
  EXPECT_TRUE(bytes == inPlace) << "drawn otherwise than in place";
  velquin_test::ReleasePage(host, page);
  velquin_test::CloseDocument(host, doc);
  EXPECT_FALSE(host.HoldsAheadDrawing());
}

// A bitmap that took the drawing ahead keeps its memory when the document
// goes before the call comes, and frees it once when it goes itself (the
// sanitizer build checks); a document that went leaves nothing for a new
// bitmap to take.
TEST_F(AheadDrawingLife, ADrawingABitmapTookOutlivesItsDocumentInTheBitmap) {
  if (win32::DisplayDepth() != 32) GTEST_SKIP() << "only 32-bit bitmaps take a drawing ahead as their memory";
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf_);
  PDPage page = velquin_test::AcquirePage(host_, doc, 0);
  const PageCall call = WholePageCall(host_, page, Asked::Guessed);
  DrawWhole(page);
  ASSERT_TRUE(host_.HoldsAheadDrawing());
  {
    CallBitmap bitmap(call.width, call.height);
    velquin_test::ReleasePage(host_, page);
    velquin_test::CloseDocument(host_, doc);
    EXPECT_FALSE(host_.HoldsAheadDrawing());
    EXPECT_TRUE(win32::SelectedSurface(bitmap.dc).sourcePixels) << "the bitmap took the drawing ahead";
  }
  doc = velquin_test::OpenThroughHost(host_, pdf_);
  page = velquin_test::AcquirePage(host_, doc, 0);
  DrawWhole(page);
  EXPECT_TRUE(host_.HoldsAheadDrawing());
  velquin_test::ReleasePage(host_, page);
  velquin_test::CloseDocument(host_, doc);
  EXPECT_FALSE(host_.HoldsAheadDrawing());
  CallBitmap after(call.width, call.height);
  EXPECT_FALSE(win32::SelectedSurface(after.dc).sourcePixels) << "a drawing ahead outlived its document";
  EXPECT_EQ(host_.DrawsTakenFromAhead(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AheadDrawingInTheirBitmaps,
    testing::Values(
        HandOverCase{"the guessed call", Before::Nothing, Asked::Guessed, true},
        HandOverCase{"a bitmap of another size made first", Before::AnotherSizeMadeFirst, Asked::Guessed, true},
        // Our layer's one way to write a bitmap's pixels is the
        // surface the host draws through.
        HandOverCase{"a bitmap written before the call", Before::Written, Asked::Guessed, false},
        HandOverCase{"another page of the same size", Before::Nothing, Asked::AnotherPage, false},
        HandOverCase{"another matrix", Before::Nothing, Asked::AnotherMatrix, false},
        HandOverCase{"an update rectangle inside the bitmap", Before::Nothing, Asked::PartOfTheBitmap, false},
        HandOverCase{"a bitmap a pixel wider", Before::Nothing, Asked::WiderBitmap, false}));

// A host that ends while it draws ahead waits for the worker and takes the
// drawing with it (the sanitizer build checks that nothing leaks or races).
TEST(AheadDrawingHost, AHostEndingWhileDrawingAheadTakesItWithIt) {
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("pages.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(ContentPages(2)));
  auto host = std::make_unique<viewer::Host>();
  PDDoc doc = velquin_test::OpenThroughHost(*host, pdf);
  ASSERT_NE(doc, nullptr);
  PDPage page = velquin_test::AcquirePage(*host, doc, 0);
  const Case whole{"", {}, 1, 0, false, false, -1, 0};
  EXPECT_TRUE(DrawBand(*host, page, whole, 0, 0).drawn);
  EXPECT_TRUE(host->HoldsAheadDrawing());
  host.reset();
}

}  // namespace
