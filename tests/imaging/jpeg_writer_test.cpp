// WriteJpegFile, its output read back by libjpeg's decompressor and by djpeg,
// and its failures as the user sees them (message boxes recorded by a hook).
#include "plugin/imaging/jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "platform/framework/application.h"
#include "platform/win32/message_box.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a JPEG file holds, as libjpeg's decompressor reads it.
struct Decoded {
  bool ok = false;
  std::string error;
  uint32_t width = 0, height = 0;
  int components = 0;
  J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
  bool jfif = false, progressive = false, arithmetic = false;
  std::vector<uint16_t> lumaTable;  // quantisation table 0
  std::vector<uint8_t> pixels;      // red, green, blue, top row first
};

struct DecodeErrors {
  jpeg_error_mgr manager;
  std::jmp_buf target;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void DecodeFailed(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<DecodeErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->target, 1);
}

void IgnoreWarning(j_common_ptr) {}

// The frame that arms the jump target holds plain data only; the record it
// fills belongs to the caller.
bool DecodeInto(std::FILE* file, Decoded& out, DecodeErrors& errors) {
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = DecodeFailed;
  errors.manager.output_message = IgnoreWarning;
  if (setjmp(errors.target)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  out.jfif = cinfo.saw_JFIF_marker;
  out.colorSpace = cinfo.jpeg_color_space;
  out.progressive = cinfo.progressive_mode;
  out.arithmetic = cinfo.arith_code;
  if (cinfo.quant_tbl_ptrs[0])
    out.lumaTable.assign(cinfo.quant_tbl_ptrs[0]->quantval, cinfo.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  out.components = cinfo.output_components;
  const size_t rowBytes = size_t{cinfo.output_width} * cinfo.output_components;
  out.pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.pixels.data() + cinfo.output_scanline * rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

Decoded Decode(const fs::path& path) {
  Decoded out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    out.error = "cannot open " + path.string();
    return out;
  }
  DecodeErrors errors{};
  out.ok = DecodeInto(file, out, errors);
  if (!out.ok) out.error = errors.message;
  std::fclose(file);
  return out;
}

// Red grows to the right, green downwards, blue falls along the diagonal: a
// picture whose rows or channels come out swapped or flipped is far off.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      pixels.insert(pixels.end(),
                    {static_cast<uint8_t>(x * 255 / (width - 1)), static_cast<uint8_t>(y * 255 / (height - 1)),
                     static_cast<uint8_t>(255 - (x + y) * 255 / (width + height - 2))});
  return pixels;
}

class JpegWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velquin-jpeg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    previousHook_ = win32::SetMessageBoxHook([this](const win32::MessageBoxRecord& box) {
      boxes_.push_back(box);
      return IDOK;
    });
  }
  void TearDown() override {
    win32::SetMessageBoxHook(std::move(previousHook_));
    fs::remove_all(folder_);
  }

  // The application whose name captions the writer's own message box.
  CWinApp app_{"VelquinTest"};
  fs::path folder_;
  std::vector<win32::MessageBoxRecord> boxes_;
  win32::MessageBoxHook previousHook_;
};

TEST_F(JpegWriterTest, OnePixelPictureIsAValidJpeg) {
  const fs::path path = folder_ / "one.jpg";
  const std::vector<uint8_t> pixel = {200, 100, 50};
  ASSERT_TRUE(WriteJpegFile(path.c_str(), pixel.data(), 1, 1, 75));
  EXPECT_TRUE(boxes_.empty());

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 1u);
  EXPECT_EQ(d.height, 1u);
  EXPECT_EQ(d.components, 3);
  EXPECT_EQ(d.colorSpace, JCS_YCbCr);
  EXPECT_TRUE(d.jfif);
  EXPECT_FALSE(d.progressive);
  EXPECT_FALSE(d.arithmetic);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.pixels[i], pixel[i], 6) << "channel " << i;

  // And an independent reader agrees: a one-pixel binary PPM.
  std::FILE* ppm = popen(("djpeg -pnm '" + path.string() + "'").c_str(), "r");
  ASSERT_NE(ppm, nullptr);
  char out[64] = {};
  const size_t got = std::fread(out, 1, sizeof out, ppm);
  EXPECT_EQ(pclose(ppm), 0);
  const std::string header = "P6\n1 1\n255\n";
  ASSERT_EQ(got, header.size() + 3);
  EXPECT_EQ(std::string(out, header.size()), header);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<uint8_t>(out[header.size() + i]), pixel[i], 6);
}

TEST_F(JpegWriterTest, GradientAtQuality90DecodesCloseToItsInput) {
  constexpr uint32_t kWidth = 64, kHeight = 48;
  const fs::path path = folder_ / "gradient.jpg";
  const std::vector<uint8_t> pixels = Gradient(kWidth, kHeight);
  ASSERT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), kWidth, kHeight, 90));

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.width, kWidth);
  ASSERT_EQ(d.height, kHeight);
  ASSERT_EQ(d.pixels.size(), pixels.size());
  double total = 0;
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int error = std::abs(int{d.pixels[i]} - int{pixels[i]});
    total += error;
    worst = std::max(worst, error);
  }
  EXPECT_LE(total / pixels.size(), 1.5);
  EXPECT_LE(worst, 12);
  // The buffer's first pixel is the image's top-left one, red first.
  EXPECT_NEAR(d.pixels[0], 0, 4);
  EXPECT_NEAR(d.pixels[1], 0, 4);
  EXPECT_NEAR(d.pixels[2], 255, 4);
}

// Quality goes to the library unchanged, with baseline tables (at most 255):
// the first luminance value of the standard table (16) scaled for quality.
TEST_F(JpegWriterTest, QualityReachesTheLibraryUnchanged) {
  struct Case {
    int quality;
    uint16_t everyValue;  // 0: the values vary
    uint16_t first;
  };
  const Case cases[] = {
      {0, 255, 255},  // the library takes 0 as 1: scale 5000 %, every value capped at 255
      {50, 0, 16},    // the standard table
      {75, 0, 8},
      {100, 1, 1},  // scale 0 %, every value raised to 1
  };
  const std::vector<uint8_t> pixels = Gradient(16, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE("quality " + std::to_string(c.quality));
    const fs::path path = folder_ / ("q" + std::to_string(c.quality) + ".jpg");
    ASSERT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), 16, 16, c.quality));
    const Decoded d = Decode(path);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.lumaTable.size(), size_t{DCTSIZE2});
    EXPECT_EQ(d.lumaTable[0], c.first);
    for (uint16_t v : d.lumaTable) {
      EXPECT_LE(v, 255);
      if (c.everyValue) {
        EXPECT_EQ(v, c.everyValue);
      }
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(JpegWriterTest, NothingToWriteGivesFalseSilently) {
  const std::vector<uint8_t> pixel = {1, 2, 3};
  struct Case {
    const char* name;
    const RgbImage* pixels;
    uint32_t width, height;
  };
  const Case cases[] = {{"null", nullptr, 1, 1}, {"width0", pixel.data(), 0, 1}, {"height0", pixel.data(), 1, 0}};
  for (const Case& c : cases) {
    const fs::path path = folder_ / (std::string(c.name) + ".jpg");
    EXPECT_FALSE(WriteJpegFile(path.c_str(), c.pixels, c.width, c.height, 75)) << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(JpegWriterTest, MissingFolderShowsCantOpen) {
  const std::string path = (folder_ / "absent" / "page.jpg").string();
  const std::vector<uint8_t> pixel = {1, 2, 3};
  EXPECT_FALSE(WriteJpegFile(path.c_str(), pixel.data(), 1, 1, 75));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "JpegFile :\nCan't open " + path + "\n");
  EXPECT_EQ(boxes_[0].caption, "VelquinTest");
  EXPECT_EQ(boxes_[0].type, MB_OK | MB_ICONEXCLAMATION);
}

// A fatal library error shows the library's text, gives false, leaves no
// file of the picture, and leaves the process and the library fit for the
// next picture.
TEST_F(JpegWriterTest, FatalLibraryErrorShowsItsBoxAndTheProcessGoesOn) {
  struct Case {
    const char* name;
    std::string path;
    uint32_t width;    // one row of this many pixels
    rlim_t fileBytes;  // the largest a file may grow (a full disk)
    const char* textHolds;
  };
  const Case cases[] = {
      {"write to a full disk", (folder_ / "full.jpg").string(), 2000, 200, "write"},
      {"wider than JPEG allows", (folder_ / "wide.jpg").string(), 70000, RLIM_INFINITY, "65500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    const std::vector<uint8_t> row(size_t{c.width} * 3, 0x80);
    {
      std::optional<velquin_test::FileSizeLimit> full;
      if (c.fileBytes != RLIM_INFINITY) full.emplace(c.fileBytes);
      EXPECT_FALSE(WriteJpegFile(c.path.c_str(), row.data(), c.width, 1, 75));
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "JPEG Fatal Error");
    EXPECT_EQ(boxes_[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(boxes_[0].owner, ::GetActiveWindow());
    EXPECT_NE(boxes_[0].text.find(c.textHolds), std::string::npos) << boxes_[0].text;
    EXPECT_EQ(velquin_test::NamesIn(folder_), std::vector<std::string>{}) << "no partial file, no staging file";

    boxes_.clear();
    const fs::path next = folder_ / "next.jpg";
    const std::vector<uint8_t> pixels = Gradient(8, 8);
    EXPECT_TRUE(WriteJpegFile(next.c_str(), pixels.data(), 8, 8, 75));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(Decode(next).ok);
    fs::remove(next);
  }
}

// A failed write leaves what the name held before, and a symbolic link at
// the name is replaced by the picture, its target untouched.
TEST_F(JpegWriterTest, ReplacesALinkAtTheNameAndKeepsTheEarlierFileOnFailure) {
  const fs::path precious = folder_ / "precious";
  WriteText(precious, "keep me");
  const fs::path page = folder_ / "page.jpg";
  fs::create_symlink(precious, page);
  const std::vector<uint8_t> pixels = Gradient(8, 8);
  EXPECT_TRUE(WriteJpegFile(page.c_str(), pixels.data(), 8, 8, 75));
  EXPECT_EQ(ReadText(precious), "keep me");
  EXPECT_FALSE(fs::is_symlink(page));
  EXPECT_TRUE(Decode(page).ok);

  const fs::path kept = folder_ / "kept.jpg";
  WriteText(kept, "an earlier file");
  const std::vector<uint8_t> row(2000 * 3, 0x80);
  {
    velquin_test::FileSizeLimit full(200);
    EXPECT_FALSE(WriteJpegFile(kept.c_str(), row.data(), 2000, 1, 75));
  }
  EXPECT_EQ(ReadText(kept), "an earlier file");
  EXPECT_EQ(velquin_test::NamesIn(folder_), (std::vector<std::string>{"kept.jpg", "page.jpg", "precious"}));
}

// A picture handed over as a bitmap file stores it (blue first, bottom row
// first, rows padded to 4 bytes), or red first with rows some bytes apart,
// codes to exactly the bytes of the same picture as an RgbImage: at widths
// that are and are not multiples of the library's blocks, of one row or one
// column, and from the lowest to the highest quality. Pictures of smooth
// gradients with noise over them, so that every coefficient is at work.
TEST_F(JpegWriterTest, RowsStoredAnyWayCodeToTheBytesOfTheRgbPicture) {
  struct Size {
    uint32_t width, height;
  };
  const Size sizes[] = {{1, 1}, {2, 3}, {3, 5}, {7, 16}, {16, 16}, {17, 9}, {33, 31}, {64, 1}, {1, 64}, {250, 37}};
  const int qualities[] = {0, 1, 50, 75, 95, 100};
  for (const Size& size : sizes) {
    const uint32_t w = size.width, h = size.height;
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        noise = noise * 1103515245u + 12345u;
        uint8_t* p = &rgb[(size_t{y} * w + x) * 3];
        p[0] = static_cast<uint8_t>(x * 255 / w + (noise >> 28));
        p[1] = static_cast<uint8_t>(y * 255 / h + (noise >> 24 & 15));
        p[2] = static_cast<uint8_t>((x + y) * 4 + (noise >> 20 & 31));
      }
    // The bitmap file's rows: bottom row first, blue first, padding that
    // the library must not take for pixels.
    const size_t stride = (size_t{w} * 3 + 3) / 4 * 4;
    std::vector<uint8_t> stored(stride * h, 0xEE);
    // Red first again, each row 5 bytes longer than its pixels.
    const size_t spaced = size_t{w} * 3 + 5;
    std::vector<uint8_t> apart(spaced * h, 0x11);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &rgb[(size_t{y} * w + x) * 3];
        uint8_t* q = &stored[(h - 1 - y) * stride + x * 3];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        std::copy(p, p + 3, &apart[y * spaced + x * 3]);
      }
    const PictureRows bgrRows{stored.data() + (h - 1) * stride, -static_cast<ptrdiff_t>(stride), w, h, PixelOrder::Bgr};
    const PictureRows rgbRows{apart.data(), static_cast<ptrdiff_t>(spaced), w, h, PixelOrder::Rgb};
    for (const int quality : qualities) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", quality " + std::to_string(quality));
      const fs::path plain = folder_ / "plain.jpg", bgr = folder_ / "bgr.jpg", rows = folder_ / "rows.jpg";
      ASSERT_TRUE(WriteJpegFile(plain.c_str(), rgb.data(), w, h, quality));
      ASSERT_TRUE(WriteJpegRows(bgr.c_str(), bgrRows, quality));
      ASSERT_TRUE(WriteJpegRows(rows.c_str(), rgbRows, quality));
      const std::string expected = ReadText(plain);
      ASSERT_GT(expected.size(), 100u);
      EXPECT_TRUE(ReadText(bgr) == expected) << "blue-first rows code to other bytes";
      EXPECT_TRUE(ReadText(rows) == expected) << "rows apart code to other bytes";
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

// Nothing to write is refused without a word, as WriteJpegFile refuses it.
TEST_F(JpegWriterTest, EmptyRowsGiveFalseSilently) {
  const uint8_t pixel[3] = {1, 2, 3};
  const fs::path path = folder_ / "none.jpg";
  EXPECT_FALSE(WriteJpegRows(path.c_str(), PictureRows{}, 75));
  EXPECT_FALSE(WriteJpegRows(path.c_str(), {pixel, 3, 0, 1, PixelOrder::Bgr}, 75));
  EXPECT_FALSE(WriteJpegRows(path.c_str(), {pixel, 3, 1, 0, PixelOrder::Bgr}, 75));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(velquin_test::NamesIn(folder_), std::vector<std::string>{});
}

}  // namespace
