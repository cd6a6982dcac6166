// Scanned images on turned pages: a 1-bit image drawn in bands, as the
// engine draws a TIFF page, through the engine's rotation matrices, keeps
// the grey levels of smooth scaling and lies where the unturned page has it.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/viewer/drawing_support.h"

namespace {

using velquin_test::HostEntry;
using velquin_test::Picture;

constexpr int kDpi = 100;
// The fixture's image: 4 x 5 inches at 300 dpi, so that every band of the
// page cuts it. Its edges lie between pixel boundaries: an edge on a
// boundary is fitted to one side or the other by a hair's difference in
// the matrix, which moves the whole image by a pixel.
constexpr int kImageDpi = 300;
constexpr double kImageLeft = 108.3;
constexpr double kImageBottom = 216.4;
constexpr double kImageWidth = 288;
constexpr double kImageHeight = 360;

// Dots as a scanner sees paper: black with a likelihood that grows from
// none at the left to all at the right, so that scaled down smoothly the
// image holds every shade between white and black.
velquin_test::BitImage ScannedImage() {
  velquin_test::BitImage image{kImageLeft, kImageBottom, kImageWidth, kImageHeight, 0, 0, {}};
  image.columns = static_cast<int>(kImageWidth / 72 * kImageDpi);
  image.rows = static_cast<int>(kImageHeight / 72 * kImageDpi);
  const int rowBytes = (image.columns + 7) / 8;
  image.bits.assign(static_cast<size_t>(rowBytes) * image.rows, '\0');
  unsigned state = 7;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.columns; ++x) {
      state = state * 1103515245u + 12345u;
      const bool black = ((state >> 16) % 1000) < static_cast<unsigned>(1000 * x / image.columns);
      if (!black) image.bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  return image;
}

// The fixture: the same scanned page at /Rotate 0, 90, 180 and 270.
std::string ScannedPagesPdf(const velquin_test::ScratchDir& dir) {
  std::vector<velquin_test::PdfPage> pages;
  for (int rotate : {0, 90, 180, 270}) {
    velquin_test::PdfPage page;
    page.rotate = rotate;
    page.images.push_back(ScannedImage());
    pages.push_back(page);
  }
  const std::string path = dir.File("scanned.pdf");
  velquin_test::WriteFile(path, velquin_test::MakePdf(pages));
  return path;
}

// The page-space rectangle of band `index` of `count`, from the page's
// displayed top down, as the engine cuts a page turned by `rotation`.
ASFixedRect Band(const ASFixedRect& box, int rotation, int index, int count) {
  ASFixedRect band = box;
  switch (rotation) {
    case 90:
      band.left = box.left + (box.right - box.left) / count * index;
      band.right = index + 1 == count ? box.right : band.left + (box.right - box.left) / count;
      break;
    case 180:
      band.bottom = box.bottom + (box.top - box.bottom) / count * index;
      band.top = index + 1 == count ? box.top : band.bottom + (box.top - box.bottom) / count;
      break;
    case 270:
      band.right = box.right - (box.right - box.left) / count * index;
      band.left = index + 1 == count ? box.left : band.right - (box.right - box.left) / count;
      break;
    default:
      band.top = box.top - (box.top - box.bottom) / count * index;
      band.bottom = index + 1 == count ? box.bottom : band.top - (box.top - box.bottom) / count;
  }
  return band;
}

int Pixels(ASFixed points, ASFixed scale) {
  return static_cast<int>(std::lround(ASFixedToDouble(points) * ASFixedToDouble(scale)));
}

class RotatedImages : public testing::Test {
 protected:
  // Draws page `index` (from 0) turned by `rotation` in `bands` bands, each
  // into its own bitmap through its own region matrix, and puts the bands
  // one below the other.
  Picture DrawInBands(const std::string& pdf, int index, int rotation, int bands, int dpi = kDpi) {
    PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
    EXPECT_NE(doc, nullptr) << pdf;
    if (!doc) return {};
    PDPage page = HostEntry<PDDocAcquirePageProc>(host_, kPDModelHFTName, PDDocAcquirePageSEL)(doc, index);
    const ASFixedRect box = velquin_test::PageBox(host_, page);
    const ASFixed scale = velquin_test::ScaleForDpi(dpi);
    const bool sideways = rotation == 90 || rotation == 270;
    Picture whole;
    for (int i = 0; i < bands; ++i) {
      const ASFixedRect band = Band(box, rotation, i, bands);
      const int width = Pixels(sideways ? band.top - band.bottom : band.right - band.left, scale);
      const int height = Pixels(sideways ? band.right - band.left : band.top - band.bottom, scale);
      velquin_test::MemoryBitmap bitmap(width, height);
      bitmap.FillBytes(0x55);
      EXPECT_TRUE(velquin_test::DrawThroughHost(host_, page, bitmap.Dc(),
                                                velquin_test::RegionMatrix(host_, band, rotation, scale), band));
      const Picture part = bitmap.ToRgb();
      whole.width = part.width;
      whole.height += part.height;
      whole.rgb.insert(whole.rgb.end(), part.rgb.begin(), part.rgb.end());
    }
    HostEntry<PDPageReleaseProc>(host_, kPDModelHFTName, PDPageReleaseSEL)(page);
    HostEntry<PDDocCloseProc>(host_, kPDModelHFTName, PDDocCloseSEL)(doc);
    return whole;
  }

  viewer::Host host_;
  velquin_test::ScratchDir dir_;
};

// The distinct grey levels (red components) of a picture.
size_t GreyLevels(const Picture& picture) {
  std::set<uint8_t> levels;
  for (size_t i = 0; i < picture.rgb.size(); i += 3) levels.insert(picture.rgb[i]);
  return levels.size();
}

// A picture turned back by `rotation` degrees counter-clockwise.
Picture TurnedBack(const Picture& p, int rotation) {
  const bool sideways = rotation == 90 || rotation == 270;
  Picture out;
  out.width = sideways ? p.height : p.width;
  out.height = sideways ? p.width : p.height;
  out.rgb.resize(p.rgb.size());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      int ox = x, oy = y;
      if (rotation == 90) ox = y, oy = p.width - 1 - x;
      if (rotation == 180) ox = p.width - 1 - x, oy = p.height - 1 - y;
      if (rotation == 270) ox = p.height - 1 - y, oy = x;
      std::copy_n(p.At(x, y), 3, &out.rgb[(static_cast<size_t>(oy) * out.width + ox) * 3]);
    }
  return out;
}

// Smooth scaling of the dots gives about every shade; unsmoothed, a third
// of the image's pixels falls on each picture pixel and a handful of levels
// comes out.
constexpr size_t kMinFixtureLevels = 150;
// The turned page, turned back, against the unturned page: the same image
// scaled along the other axis, no pixel moved.
constexpr double kMinFixturePsnr = 35;

class FixtureRotations : public RotatedImages, public testing::WithParamInterface<int> {};

TEST_P(FixtureRotations, KeepTheShadesAndThePlaceOfTheUnturnedPage) {
  const std::string pdf = ScannedPagesPdf(dir_);
  const Picture unturned = DrawInBands(pdf, 0, 0, 1);
  ASSERT_GE(GreyLevels(unturned), kMinFixtureLevels);
  const int index = GetParam() / 90;
  for (int bands : {1, 2, 5}) {
    const Picture drawn = DrawInBands(pdf, index, GetParam(), bands);
    EXPECT_GE(GreyLevels(drawn), kMinFixtureLevels) << bands << " bands";
    EXPECT_GE(velquin_test::Psnr(TurnedBack(drawn, GetParam()), unturned), kMinFixturePsnr) << bands << " bands";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRotate, FixtureRotations, testing::Values(0, 90, 180, 270),
                         [](const testing::TestParamInfo<int>& info) { return "Rotate" + std::to_string(info.param); });

// The corpus's scanned page with /Rotate 270, turned on to every rotation
// and drawn in the engine's two bands: smooth at every one.
TEST_F(RotatedImages, TheCorpusScanIsSmoothAtEveryRotation) {
  VELQUIN_REQUIRE_CORPUS();
  const std::string pdf = velquin_test::CorpusFile("pdfcpu-hl1396-scan-rotated.pdf");
  for (int turn : {0, 90, 180, 270}) {
    const int rotation = (270 + turn) % 360;
    for (int dpi : {100, 150}) EXPECT_GE(GreyLevels(DrawInBands(pdf, 5, rotation, 2, dpi)), 200u) << rotation;
  }
}

}  // namespace
