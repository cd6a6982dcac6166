// Reading the next page ahead: when the plug-in acquires page n, page n + 1
// is loaded and run on a worker; acquiring it then takes what was read, and
// it draws as a page read when asked for. What is read and never asked for
// goes with its document, whenever that is closed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/viewer/drawing_support.h"

namespace {

using velquin_test::HostEntry;

// A 1-bit image of stripes, `period` pixels wide: decoded and scaled
// ahead of its draw when its page is read ahead.
velquin_test::BitImage Stripes(int period, double left) {
  velquin_test::BitImage image{left, 500.3, 144, 144, 600, 600, {}};
  const int rowBytes = (image.columns + 7) / 8;
  image.bits.assign(static_cast<size_t>(rowBytes) * image.rows, '\0');
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.columns; ++x)
      if ((x + y) / period % 2)
        image.bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  return image;
}

// Pages that differ: each says its number, with a shape and an image in
// its own place.
std::vector<velquin_test::PdfPage> DistinctPages(int n) {
  std::vector<velquin_test::PdfPage> pages = velquin_test::NumberedPages(n);
  for (int i = 0; i < n; ++i) {
    pages[i].rects.push_back({50.0 + 40 * i, 400.0 - 30 * i, 120, 90, velquin_test::kBlue});
    pages[i].texts.push_back({72, 300, 14, "Read ahead, page " + std::to_string(i + 1), 0.4});
    pages[i].images.push_back(Stripes(3 + i, 100.7 + 30 * i));
  }
  pages[n - 1].rotate = 90;
  return pages;
}

class ReadAhead : public testing::Test {
 protected:
  PDPage Acquire(PDDoc doc, int index) {
    PDPage page = velquin_test::AcquirePage(host_, doc, index);
    EXPECT_NE(page, nullptr) << "the host raised for page " << index;
    return page;
  }
  void Release(PDPage page) { velquin_test::ReleasePage(host_, page); }
  void Close(PDDoc doc) { velquin_test::CloseDocument(host_, doc); }

  // The page drawn whole at 50 dpi, as bytes of the display's format;
  // `drawn` says whether the host drew it or raised.
  std::vector<uint8_t> Draw(PDPage page, bool* drawn) {
    const ASFixedRect box = velquin_test::PageBox(host_, page);
    velquin_test::MemoryBitmap bitmap(425, 550);
    bitmap.FillBytes(0x55);
    *drawn = velquin_test::DrawThroughHost(
        host_, page, bitmap.Dc(), velquin_test::RegionMatrix(host_, box, 0, velquin_test::ScaleForDpi(50)), box);
    const win32::BitmapSurface s = bitmap.Surface();
    return std::vector<uint8_t>(s.bits, s.bits + s.stride * static_cast<size_t>(s.height));
  }

  std::string Pdf(const std::vector<velquin_test::PdfPage>& pages) {
    const std::string path = dir_.File("pages.pdf");
    velquin_test::WriteFile(path, velquin_test::MakePdf(pages));
    return path;
  }

  velquin_test::ScratchDir dir_;
  viewer::Host host_;
};

// Pages acquired in order are taken from the read-ahead (their images
// decoded ahead at the scale of the page before) and draw as the same pages
// read when asked for.
TEST_F(ReadAhead, PagesReadAheadDrawAsPagesReadWhenAsked) {
  const std::string pdf = Pdf(DistinctPages(3));
  std::vector<std::vector<uint8_t>> inOrder;
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
  ASSERT_NE(doc, nullptr);
  for (int i = 0; i < 3; ++i) {
    PDPage page = Acquire(doc, i);
    bool drawn = false;
    inOrder.push_back(Draw(page, &drawn));
    EXPECT_TRUE(drawn) << "page " << i;
    Release(page);
  }
  Close(doc);
  EXPECT_EQ(host_.PagesTakenFromReadAhead(), 2);

  // Each page alone, in reverse order: nothing read ahead is asked for.
  for (int i = 2; i >= 0; --i) {
    doc = velquin_test::OpenThroughHost(host_, pdf);
    PDPage page = Acquire(doc, i);
    bool drawn = false;
    EXPECT_EQ(Draw(page, &drawn), inOrder[i]) << "page " << i;
    Release(page);
    Close(doc);
  }
  EXPECT_EQ(host_.PagesTakenFromReadAhead(), 2);
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
  EXPECT_EQ(host_.OpenDocumentCount(), 0);
}

// A page asked for out of order leaves what was read ahead for later.
TEST_F(ReadAhead, APageAskedOutOfOrderKeepsTheReadAhead) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, Pdf(DistinctPages(4)));
  ASSERT_NE(doc, nullptr);
  PDPage first = Acquire(doc, 0);   // reads page 2 ahead
  PDPage fourth = Acquire(doc, 3);  // the last: nothing more to read
  PDPage second = Acquire(doc, 1);
  EXPECT_EQ(host_.PagesTakenFromReadAhead(), 1);
  bool drawn = false;
  Draw(second, &drawn);
  EXPECT_TRUE(drawn);
  for (PDPage page : {first, fourth, second}) Release(page);
  Close(doc);
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
}

// A damaged page read ahead is refused when it is drawn, as when it is read
// when asked; the page after it is read ahead and drawn.
TEST_F(ReadAhead, ADamagedPageReadAheadRaisesWhenDrawn) {
  std::vector<velquin_test::PdfPage> pages = DistinctPages(3);
  pages[1].damagedContent = true;
  PDDoc doc = velquin_test::OpenThroughHost(host_, Pdf(pages));
  ASSERT_NE(doc, nullptr);
  for (int i = 0; i < 3; ++i) {
    PDPage page = Acquire(doc, i);
    bool drawn = false;
    Draw(page, &drawn);
    EXPECT_EQ(drawn, i != 1) << "page " << i;
    Release(page);
  }
  Close(doc);
  EXPECT_EQ(host_.PagesTakenFromReadAhead(), 2);
}

// Documents read ahead at the same time, each on a thread of its own while
// the other's runs, each take their own page, drawn as read when asked
// for; a later round runs on the threads the first left idle.
TEST_F(ReadAhead, DocumentsReadAheadAtOnceTakeTheirOwnPages) {
  const std::string first = Pdf(DistinctPages(3));
  std::vector<velquin_test::PdfPage> others = DistinctPages(3);
  for (auto& page : others) page.texts.push_back({72, 200, 18, "another document", 0});
  const std::string second = dir_.File("others.pdf");
  velquin_test::WriteFile(second, velquin_test::MakePdf(others));

  // Page 2 of each, read when asked for.
  std::vector<std::vector<uint8_t>> alone;
  for (const std::string& pdf : {first, second}) {
    PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
    PDPage page = Acquire(doc, 1);
    bool drawn = false;
    alone.push_back(Draw(page, &drawn));
    Release(page);
    Close(doc);
  }
  ASSERT_EQ(host_.PagesTakenFromReadAhead(), 0);

  for (int round = 1; round <= 2; ++round) {
    PDDoc docs[] = {velquin_test::OpenThroughHost(host_, first), velquin_test::OpenThroughHost(host_, second)};
    // Both page 2s are read ahead at once.
    PDPage firstPages[] = {Acquire(docs[0], 0), Acquire(docs[1], 0)};
    for (int d = 0; d < 2; ++d) {
      PDPage page = Acquire(docs[d], 1);
      bool drawn = false;
      EXPECT_EQ(Draw(page, &drawn), alone[d]) << "document " << d << ", round " << round;
      EXPECT_TRUE(drawn);
      Release(page);
      Release(firstPages[d]);
      Close(docs[d]);
    }
    EXPECT_EQ(host_.PagesTakenFromReadAhead(), 2 * round);
  }
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
  EXPECT_EQ(host_.OpenDocumentCount(), 0);
}

// What is read ahead and never asked for goes: with the document closed
// after its last page is released, with the last page released after the
// document is closed, and with a host that ends while a page is acquired.
// (The sanitizer build checks that nothing leaks and nothing races.)
TEST_F(ReadAhead, WhatIsNeverAskedForGoesWithItsDocument) {
  const std::string pdf = Pdf(DistinctPages(3));
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
  Release(Acquire(doc, 0));
  Close(doc);
  EXPECT_EQ(host_.OpenDocumentCount(), 0);

  doc = velquin_test::OpenThroughHost(host_, pdf);
  PDPage page = Acquire(doc, 1);
  Close(doc);
  Release(page);
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
  EXPECT_EQ(host_.OpenDocumentCount(), 0);
  EXPECT_EQ(host_.PagesTakenFromReadAhead(), 0);
}

TEST(ReadAheadHost, AHostEndingWithAPageAcquiredTakesTheReadAheadWithIt) {
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("pages.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(DistinctPages(2)));
  auto host = std::make_unique<viewer::Host>();
  PDDoc doc = velquin_test::OpenThroughHost(*host, pdf);
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(HostEntry<PDDocAcquirePageProc>(*host, kPDModelHFTName, PDDocAcquirePageSEL)(doc, 0), nullptr);
  host.reset();
}

}  // namespace
