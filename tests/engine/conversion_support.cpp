/*
 * Runs page conversions in-process and gives the tests the means to judge them. The readers turn
 * an output file into a Picture through outside decoders, and the measures that follow work on
 * such pictures alone. The fixture's SetUp binds the plug-in, records its message boxes and
 * alerts, and points the runtime folder into scratch space; TearDown undoes this and checks for
 * leftovers. In between, a test opens a view and passes a request to ConvertToFile, which acquires
 * the page, converts it and releases it again.
 */
#include "conversion_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "platform/viewer/alert.h"
#include "platform/win32/gdi.h"
#include "platform/win32/message_box.h"
#include "platform/win32/process_state.h"
#include "plugin/engine/convert_page.h"
#include "plugin/engine/tiff_file.h"
#include "plugin/host/host_frame.h"
#include "plugin/host/host_services.h"
#include "plugin/lifecycle/plugin_main.h"
#include "tests/support/child_process.h"
#include "tests/support/page_conversion.h"

namespace engine_test {

namespace {

constexpr char kRuntimeDirVariable[] = "XDG_RUNTIME_DIR";

}  // namespace

// The intermediate PPM has a fixed name, so a second call overwrites the first one's file. "-depth
// 8" keeps the samples at one byte each. A failed convert marks the test failed but does not stop
// it: ReadPpm still runs.
Picture ReadBmpFile(const std::string& path, const velquin_test::ScratchDir& dir) {
  const std::string out = dir.File("read-bmp.ppm");
  std::string printed;
  EXPECT_EQ(velquin_test::RunProgram({"convert", path, "-depth", "8", out}, &printed), 0) << printed;
  return velquin_test::ReadPpm(out);
}

Picture ReadJpegFile(const std::string& path, const velquin_test::ScratchDir& dir) {
  const std::string out = dir.File("read-jpeg.ppm");
  std::string printed;
  EXPECT_EQ(velquin_test::RunProgram({"djpeg", "-pnm", "-outfile", out, path}, &printed), 0) << printed;
  return velquin_test::ReadPpm(out);
}

// A file or directory that can't be read gives a default Picture without failing the test, so
// callers should check the size.
Picture ReadTiffPage(const std::string& path, int page) {
  Picture picture;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return picture;
  uint32_t width = 0, height = 0;
  if (TIFFSetDirectory(tiff, static_cast<tdir_t>(page)) && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) &&
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) && width > 0 && height > 0) {
    // Widening width first makes the product size_t arithmetic; two uint32_t factors could wrap
    // and leave the raster too small.
    std::vector<uint32_t> raster(size_t{width} * height);
    // libtiff's default puts the raster's first row at the bottom; TOPLEFT matches Picture's rows,
    // which run from the top. The final 0 lets decoding go on after a read error.
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      picture.width = static_cast<int>(width);
      picture.height = static_cast<int>(height);
      picture.rgb.reserve(raster.size() * 3);
      for (uint32_t abgr : raster) {
        picture.rgb.push_back(static_cast<uint8_t>(TIFFGetR(abgr)));
        picture.rgb.push_back(static_cast<uint8_t>(TIFFGetG(abgr)));
        picture.rgb.push_back(static_cast<uint8_t>(TIFFGetB(abgr)));
      }
    }
  }
  TIFFClose(tiff);
  return picture;
}

// The weights add up to 1, so white gives 255 and pure red 0.299 × 255, about 76.2. The rectangle
// must lie inside the picture and have an area: nothing is clipped here, and a zero area divides
// by zero.
double MeanLuminance(const Picture& picture, int left, int top, int width, int height) {
  double sum = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      const uint8_t* p = picture.At(x, y);
      sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
  return sum / (static_cast<double>(width) * height);
}

// Compares whole blocks from the top left of the area both pictures share. With 20 × 20 pixels and
// blocks of 8, four blocks count and the last 4 columns and rows are ignored; one unlike block
// gives 0.25. The block size must be positive, or the loops don't advance.
double BlocksUnlike(const Picture& picture, const Picture& reference, int block, double levels) {
  int blocks = 0, unlike = 0;
  const int w = std::min(picture.width, reference.width), h = std::min(picture.height, reference.height);
  for (int y = 0; y + block <= h; y += block)
    for (int x = 0; x + block <= w; x += block) {
      ++blocks;
      const double a = MeanLuminance(picture, x, y, block, block);
      const double b = MeanLuminance(reference, x, y, block, block);
      unlike += std::abs(a - b) > levels ? 1 : 0;
    }
  // With no whole block to compare the answer is 1, wholly unlike, so an empty picture can't pass
  // as a match.
  return blocks ? static_cast<double>(unlike) / blocks : 1;
}

size_t DistinctColours(const Picture& picture) {
  std::unordered_set<uint32_t> colours;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
    colours.insert(uint32_t{picture.rgb[i]} << 16 | uint32_t{picture.rgb[i + 1]} << 8 | picture.rgb[i + 2]);
  return colours.size();
}

// True for a picture without pixels, so a test should also check that something was read.
bool OnlyBlackAndWhite(const Picture& picture) {
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    const uint8_t* p = &picture.rgb[i];
    const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
    const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
    if (!black && !white) return false;
  }
  return true;
}

void ConversionTest::SetUp() {
  ASSERT_TRUE(host_.BindEntryPoint(&PlugInMain, "in-process").Bound());
  // The platform's stock objects come with the first memory context; made
  // now, they do not count as a page's.
  ::DeleteDC(::CreateCompatibleDC(nullptr));
  // Both hooks capture this fixture, so TearDown has to clear them before it is destroyed.
  win32::SetMessageBoxHook([this](const win32::MessageBoxRecord& record) {
    messages_.push_back(record.text);
    return IDOK;
  });
  viewer::SetAlertHook([this](const viewer::AlertRecord& alert) {
    alerts_.push_back(alert.message);
    return 1;
  });
  const std::string runtime = dir_.File("runtime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  runtimeDir_.emplace(kRuntimeDirVariable, runtime);
}

void ConversionTest::TearDown() {
  win32::SetMessageBoxHook({});
  viewer::SetAlertHook({});
  // Whatever way a page ended, its temporary files are gone.
  EXPECT_EQ(PrivateFiles(), std::vector<std::string>{}) << "a file was left in the private folder";
  runtimeDir_.reset();
  EXPECT_EQ(host_.AcquiredPageCount(), 0) << "a page was left acquired";
}

AVDoc ConversionTest::OpenView(const std::string& pdf, ASFixed zoom) {
  std::string error;
  AVDoc view = host_.OpenDocumentView(pdf, zoom, 0, &error);
  EXPECT_NE(view, nullptr) << pdf << ": " << error;
  return view;
}

AVDoc ConversionTest::OpenPages(const std::vector<velquin_test::PdfPage>& pages, const std::string& name) {
  const std::string pdf = dir_.File(name);
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(pages));
  return OpenView(pdf);
}

PDPage ConversionTest::Acquire(AVDoc view, int index) {
  PDPage page = velquin_test::AcquirePage(AVDocGetPDDoc(view), index);
  EXPECT_NE(page, nullptr) << "page " << index << " not acquired";
  return page;
}

void ConversionTest::Release(PDPage page) {
  if (page) PDPageRelease(page);
}

PageConversionRequest ConversionTest::Request(PDPage page, const std::string& output, const char* compression,
                                              float dpi, TIFF* tiff) {
  return velquin_test::UsualRequest(page, output, compression, dpi, tiff);
}

size_t ConversionTest::GdiObjects() { return win32::State().objects.size() + win32::State().dcs.size(); }

std::string ConversionTest::PrivateDirectory() const {
  return dir_.File("runtime") + "/velquin-" + std::to_string(::getuid());
}

std::vector<std::string> ConversionTest::PrivateFiles() const {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a missing directory yields an empty range instead of an exception.
  // Listing order is unspecified, hence the sort.
  for (const auto& entry : std::filesystem::directory_iterator(PrivateDirectory(), ec))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The request is a copy, so a caller can leave its page null and reuse it for the next page. A
// page that can't be acquired gives -1, distinct from the 0 of a failed conversion.
int ConversionTest::ConvertToFile(AVDoc view, int index, PageConversionRequest request) {
  PDPage page = Acquire(view, index);
  if (!page) return -1;
  request.page = page;
  TIFF* tiff = nullptr;
  // Only a TIFF opened here is closed here. A handle supplied by the caller stays open, which lets
  // several calls add pages to one file.
  if (request.format.kind == FormatKind::Tiff && !request.tiff) {
    tiff = CreateTiffPageFile(request.outputPath);
    EXPECT_NE(tiff, nullptr) << request.outputPath;
    request.tiff = tiff;
  }
  const int result = ConvertPage(request);
  if (tiff) TIFFClose(tiff);
  Release(page);
  return result;
}

}  // namespace engine_test
