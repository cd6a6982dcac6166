// Bitmap files: SaveDibFile, ReadDibFromFile and LoadDibFile, checked byte
// by byte, by round trips, and by ImageMagick as an independent reader and
// writer. Malformed files stay as fixtures in data/malformed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/cursor.h"
#include "platform/win32/file.h"
#include "plugin/imaging/dib_bitmap.h"
#include "plugin/imaging/dib_error.h"
#include "plugin/imaging/dib_file.h"
#include "tests/imaging/dib_test_support.h"
#include "tests/support/file_size_limit.h"

using namespace dib_test;

namespace {

// The names in a folder, sorted: what the writes left behind.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no fixed order; sorting lets the tests compare with
  // a plain list.
  std::sort(names.begin(), names.end());
  return names;
}

// A bitmap file's bytes, field by field, little-endian.
class BmpBytes {
 public:
  // Low byte first, and bits above 16 are dropped: 0x4D42 becomes 42 4D, the letters "BM".
  // Returning the object lets a header be written as one chain in file order.
  BmpBytes& U16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  BmpBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  BmpBytes& Raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// What BmpFile writes. The tests fill it by position, so the order of the fields is part of its
// use: many neighbours are integers, and swapping two would still compile but change the files.
struct FileLayout {
  int width = 4;
  int height = 2;
  int bitCount = 8;
  DWORD compression = BI_RGB;
  DWORD sizeImage = 0;
  DWORD clrUsed = 0;
  std::vector<Color> table;
  std::vector<uint8_t> pixels;
  uint32_t offBits = 0;  // 0: written as 0
  size_t gap = 0;        // bytes between the table and the pixels
};

// Lays out a 14-byte file header, a 40-byte info header, the table, the gap and the pixels. The
// fields go in as given, without being checked against each other, so a test can leave a size,
// count or offset at 0 for the reader to work out.
std::vector<uint8_t> BmpFile(const FileLayout& s) {
  BmpBytes b;
  // The true length of the file, whatever the other fields say: 4 x 2 at 8 bits with 256 colours
  // gives 14 + 40 + 1024 + 8 = 1086.
  uint32_t total = 14 + 40 + static_cast<uint32_t>(s.table.size() * 4 + s.gap + s.pixels.size());
  b.U16(0x4D42).U32(total).U16(0).U16(0).U32(s.offBits);
  b.U32(40).U32(static_cast<uint32_t>(s.width)).U32(static_cast<uint32_t>(s.height)).U16(1).U16(s.bitCount);
  b.U32(s.compression).U32(s.sizeImage).U32(2835).U32(2835).U32(s.clrUsed).U32(0);
  // Table entries are stored blue, green, red and a zero byte, the reverse of how a colour is
  // usually written.
  for (const Color& c : s.table) b.Raw({c.b, c.g, c.r, 0});
  // A filler unlike the test pixels, so a reader that took the pixels from right after the table
  // would be caught by the comparison.
  b.Raw(std::vector<uint8_t>(s.gap, 0xEE));
  b.Raw(s.pixels);
  return b.bytes;
}

// An even ramp from black to white. n must be at least 2 because of the division by n - 1; 16
// entries step by 17, and 256 entries give each grey once.
std::vector<Color> Greys(int n) {
  std::vector<Color> t;
  for (int i = 0; i < n; ++i) {
    uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
    t.push_back({v, v, v});
  }
  return t;
}

// The test framework builds a new fixture for each test, so files and recorded messages do not
// carry over from one test to the next.
class DibFile : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before a test reads it. Opening it empties an earlier file, which lets loops reuse one name.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Null stands for a file that did not open as well as for one the reader refused. Otherwise the
  // caller gets the DIB and has to free it.
  static DibHandle Read(const std::string& path) {
    HANDLE file =
        CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    DibHandle dib = ReadDibFromFile(file);
    // Closed here whether or not the read gave a DIB; the DIB is used after this, so it does not
    // depend on the open file.
    CloseHandle(file);
    return dib;
  }
  // A DIB fetched from the test picture drawn on the display (32 bits here).
  static DibHandle PictureDib(int width, int height, int bitCount, DWORD compression = BI_RGB) {
    HBITMAP bitmap = velquin_test::DrawnBitmap(velquin_test::TestPicture(width, height), width, height);
    HDC memory = CreateCompatibleDC(nullptr);
    DibHandle dib = DibFromBitmap(memory, bitmap, static_cast<DWORD>(bitCount), compression, nullptr);
    // The DC and the bitmap were needed only for the conversion; the DIB outlives both and is
    // freed by the test.
    DeleteDC(memory);
    DeleteObject(bitmap);
    return dib;
  }

  TempFolder folder_;
  // The file functions report through their results, so most tests end by checking that nothing
  // was recorded here; LoadDibFile with a missing file is the exception.
  MessageRecorder messages_;
};

}  // namespace

TEST_F(DibFile, SaveWritesTheFileHeaderAndTheDib) {
  // 1 bit, 100 x 3: stride 16, image 48, bfSize 110, bfOffBits 62. The
  // DIB's biSizeImage is 0 and gets the computed size too.
  std::vector<uint8_t> pixels(48);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  DibHandle dib = MakeDib(100, 3, 1, velquin_test::MonochromeTable(), pixels);
  std::string path = folder_.File("one.bmp");
  EXPECT_EQ(SaveDibFile(dib, path.c_str()), 0);

  BmpBytes expected;
  expected.U16(0x4D42).U32(110).U16(0).U16(0).U32(62);
  // The colour count stays 0 in the file although two table entries follow; the writer completes
  // the image size but not this field.
  expected.U32(40).U32(100).U32(3).U16(1).U16(1).U32(BI_RGB).U32(48).U32(0).U32(0).U32(0).U32(0);
  expected.Raw({0, 0, 0, 0, 255, 255, 255, 0}).Raw(pixels);
  EXPECT_EQ(Contents(path), expected.bytes);
  {
    DibView view(dib);
    EXPECT_EQ(view.Header().biSizeImage, 48u);
  }
  FreeDib(dib);
  EXPECT_TRUE(messages_.records.empty());
}

TEST_F(DibFile, SaveKeepsTheStoredSizeOfRleDibs) {
  // One run of three pixels with colour 1, then the pair 00 01 that ends an RLE bitmap.
  const std::vector<uint8_t> stream = {0x03, 0x01, 0x00, 0x01};
  DibHandle dib = MakeDib(3, 1, 8, Greys(256), stream, BI_RLE8, 4);
  std::string path = folder_.File("rle.bmp");
  EXPECT_EQ(SaveDibFile(dib, path.c_str()), 0);
  std::vector<uint8_t> bytes = Contents(path);
  // Has to stop the test on failure, since the next line steps back four bytes from the end.
  ASSERT_EQ(bytes.size(), 14u + 40 + 1024 + 4);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), stream);
  FreeDib(dib);
}

TEST_F(DibFile, SaveReportsWhatWentWrong) {
  DibHandle good = MakeDib(2, 2, 24, {}, std::vector<uint8_t>(16, 9));
  EXPECT_EQ(SaveDibFile(nullptr, folder_.File("a.bmp").c_str()), kDibErrInvalidHandle);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("a.bmp")));
  // The folder "missing" does not exist, so no file can be created there.
  EXPECT_EQ(SaveDibFile(good, folder_.File("missing/a.bmp").c_str()), kDibErrOpen);
  // The address of a local variable: not null, so it gets past the check for a missing handle and
  // fails only at the lock.
  EXPECT_EQ(SaveDibFile(reinterpret_cast<DibHandle>(&good), folder_.File("b.bmp").c_str()), kDibErrLock)
      << "a handle that is no memory block cannot be locked";
  EXPECT_FALSE(std::filesystem::exists(folder_.File("b.bmp"))) << "no file that is not a whole bitmap";

  // The core form is not written: no file, the result is the code of "Not
  // a Windows DIB file!", 0.
  BITMAPCOREHEADER core{12, 2, 2, 1, 24};
  // GHND memory is movable and zeroed: it needs the lock to get a pointer, and the 16 bytes after
  // the header are black pixels, two rows of 8.
  DibHandle coreDib = GlobalAlloc(GHND, 12 + 16);
  std::memcpy(GlobalLock(coreDib), &core, sizeof core);
  GlobalUnlock(coreDib);
  // A successful save also returns 0, so the result alone does not tell the two apart; the check
  // for the absent file does.
  EXPECT_EQ(SaveDibFile(coreDib, folder_.File("core.bmp").c_str()), kDibErrNotDib);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("core.bmp")));

  // A block shorter than its header says is never read past.
  DibHandle shortDib = MakeDib(100, 100, 24, {}, std::vector<uint8_t>(10, 1));
  EXPECT_EQ(SaveDibFile(shortDib, folder_.File("short.bmp").c_str()), kDibErrInvalidHandle);
  // Listing the whole folder would also show a leftover under some other name, which the checks by
  // name above would miss.
  EXPECT_EQ(FolderNames(folder_.File("")), std::vector<std::string>{}) << "nothing left of the failed writes";
  for (DibHandle d : {good, coreDib, shortDib}) FreeDib(d);
  EXPECT_TRUE(messages_.records.empty());
}

// A disk that fills up during the write: the result says so, and the
// bitmap is whole or absent; the earlier file at the name stays as it was.
TEST_F(DibFile, AShortWriteIsAFailureThatLeavesTheEarlierFile) {
  // 30000 bytes of pixels make a file of 30054, far over the limit set below.
  DibHandle dib = MakeDib(100, 100, 24, {}, std::vector<uint8_t>(30000, 7));
  const std::string kept = folder_.File("kept.bmp");
  std::ofstream(kept) << "an earlier file";
  // The results are kept out here so that they are checked after the limit has ended, when files
  // can be read and written as usual.
  int result = 0;
  int keptResult = 0;
  {
    // No file may grow beyond 1000 bytes; the write past that fails.
    velquin_test::FileSizeLimit full(1000);
    result = SaveDibFile(dib, folder_.File("full.bmp").c_str());
    keptResult = SaveDibFile(dib, kept.c_str());
  }
  // A write that fails part of the way gives the same code as a file that cannot be opened.
  EXPECT_EQ(result, kDibErrOpen);
  EXPECT_EQ(keptResult, kDibErrOpen);
  std::ifstream in(kept);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier file");
  // Neither a cut-off full.bmp nor a partial file under another name may remain.
  EXPECT_EQ(FolderNames(folder_.File("")), std::vector<std::string>{"kept.bmp"});
  FreeDib(dib);
}

// Into a file the caller has just created (the engine's temporary bitmap):
// the same bytes SaveDibFile writes at a name, the same results, and
// nothing written for a DIB it does not write.
TEST_F(DibFile, WriteIntoAnOpenFileWritesWhatSaveWrites) {
  // O_EXCL makes the open fail if the name is taken, so each call needs a name of its own.
  // WriteDibFile gets only the descriptor, and closing it stays with the caller.
  const auto writeInto = [](DibHandle dib, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int result = WriteDibFile(dib, fd);
    ::close(fd);
    return result;
  };
  for (const int bits : {1, 8, 24}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    // A width of 37 needs row padding at each depth: 5 bytes of pixels become 8, 37 become 40, and
    // 111 become 112.
    DibHandle dib = PictureDib(37, 5, bits);
    ASSERT_NE(dib, nullptr);
    const std::string saved = folder_.File("saved-" + std::to_string(bits) + ".bmp");
    const std::string written = folder_.File("written-" + std::to_string(bits) + ".bmp");
    EXPECT_EQ(SaveDibFile(dib, saved.c_str()), 0);
    EXPECT_EQ(writeInto(dib, written), 0);
    EXPECT_EQ(Contents(written), Contents(saved));
    FreeDib(dib);
  }
  // With both arguments bad the handle is reported first; the good DIB below shows what the bad
  // descriptor gives by itself.
  EXPECT_EQ(WriteDibFile(nullptr, -1), kDibErrInvalidHandle);
  DibHandle good = MakeDib(100, 100, 24, {}, std::vector<uint8_t>(30000, 7));
  EXPECT_EQ(WriteDibFile(good, -1), kDibErrOpen);
  BITMAPCOREHEADER core{12, 2, 2, 1, 24};
  DibHandle coreDib = GlobalAlloc(GHND, 12 + 16);
  std::memcpy(GlobalLock(coreDib), &core, sizeof core);
  GlobalUnlock(coreDib);
  EXPECT_EQ(writeInto(coreDib, folder_.File("core.bmp")), kDibErrNotDib);
  // The file exists here, because the lambda created it before the call; what counts is that it
  // stayed empty.
  EXPECT_TRUE(Contents(folder_.File("core.bmp")).empty()) << "the core form is not written";
  {
    velquin_test::FileSizeLimit full(1000);
    EXPECT_EQ(writeInto(good, folder_.File("full.bmp")), kDibErrOpen) << "a write cut short is a failure";
  }
  for (DibHandle d : {good, coreDib}) FreeDib(d);
  EXPECT_TRUE(messages_.records.empty());
}

// A symbolic link planted at the output's name is replaced by the bitmap;
// the file it points to is never written.
TEST_F(DibFile, SaveReplacesALinkAtTheNameAndLeavesItsTarget) {
  const std::string precious = folder_.File("precious");
  std::ofstream(precious) << "keep me";
  const std::string path = folder_.File("page.bmp");
  // If the link could not be made, the save would just create a new file and the test would show
  // nothing.
  ASSERT_EQ(::symlink(precious.c_str(), path.c_str()), 0);
  DibHandle dib = MakeDib(2, 2, 24, {}, std::vector<uint8_t>(16, 9));
  EXPECT_EQ(SaveDibFile(dib, path.c_str()), 0);
  std::ifstream in(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  // The name now belongs to a file of its own: the link was replaced, not followed.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(Contents(path).size(), 14u + 40 + 16);
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(FolderNames(folder_.File("")), (std::vector<std::string>{"page.bmp", "precious"}));
  FreeDib(dib);
}

TEST_F(DibFile, ReadCompletesTheColourCountAndImageSize) {
  struct Case {
    const char* name;
    FileLayout layout;
    // This count and the size below are what the DIB must hold after reading; the values stored in
    // the file are in the layout.
    DWORD clrUsed;
    DWORD sizeImage;
  };
  std::vector<uint8_t> eight(8);  // 4 x 2 at 8 bits
  for (int i = 0; i < 8; ++i) eight[i] = static_cast<uint8_t>(i * 30);
  // Rows are padded to 4 bytes: 9 pixels at 1 bit take 2 bytes, so 4 a row and 8 for two rows.
  // Where bfOffBits is 0 the pixels follow the table directly; the gap case points 6 bytes
  // further, to 1084. A 1 x 1 picture at 24 bits needs 4 bytes, but the stored 6 stand.
  const Case cases[] = {
      {"8 bits, biClrUsed 0: the full table", {4, 2, 8, BI_RGB, 0, 0, Greys(256), eight}, 256, 8},
      {"8 bits, 16 used", {4, 2, 8, BI_RGB, 0, 16, Greys(16), {0, 1, 2, 3, 15, 14, 13, 12}}, 16, 8},
      {"24 bits: no table", {2, 2, 24, BI_RGB, 16, 0, {}, std::vector<uint8_t>(16, 0x55)}, 0, 16},
      {"1 bit", {9, 2, 1, BI_RGB, 0, 0, velquin_test::MonochromeTable(), {0xFF, 0x80, 0, 0, 0x01, 0, 0, 0}}, 2, 8},
      {"4 bits", {3, 1, 4, BI_RGB, 0, 0, Greys(16), {0x12, 0x30, 0, 0}}, 16, 4},
      {"pixels after a gap at bfOffBits", {4, 2, 8, BI_RGB, 0, 0, Greys(256), eight, 14 + 40 + 1024 + 6, 6}, 256, 8},
      {"a larger stored size is kept", {1, 1, 24, BI_RGB, 6, 0, {}, {1, 2, 3, 0, 8, 9}}, 0, 6},
      {"RLE8", {3, 1, 8, BI_RLE8, 4, 0, Greys(256), {0x03, 0x07, 0x00, 0x01}}, 256, 4},
  };
  for (const Case& c : cases) {
    std::string path = folder_.File("read.bmp");
    Write(path, BmpFile(c.layout));
    DibHandle dib = Read(path);
    ASSERT_NE(dib, nullptr) << c.name;
    DibView view(dib);
    EXPECT_EQ(view.Header().biClrUsed, c.clrUsed) << c.name;
    EXPECT_EQ(view.Header().biSizeImage, c.sizeImage) << c.name;
    // Header, table and pixels with nothing between them: the gap case must give 40 + 1024 + 8 =
    // 1072, without its 6 filler bytes.
    EXPECT_EQ(view.BlockBytes(), 40 + 4 * c.clrUsed + c.sizeImage) << c.name;
    for (size_t i = 0; i < c.layout.table.size(); ++i)
      EXPECT_EQ(view.TableColor(static_cast<int>(i)), c.layout.table[i]);
    EXPECT_EQ(std::vector<uint8_t>(view.Pixels(), view.Pixels() + c.sizeImage), c.layout.pixels) << c.name;
    EXPECT_EQ(view.Header().biXPelsPerMeter, 2835) << "other fields as in the file";
    FreeDib(dib);
  }
  EXPECT_TRUE(messages_.records.empty());
}

TEST_F(DibFile, ReadRefusesNonBitmapsWithoutAMessage) {
  // Each bad file below is this one with a single change, so a refusal can be put down to that
  // change.
  std::vector<uint8_t> valid = BmpFile({4, 2, 24, BI_RGB, 0, 0, {}, std::vector<uint8_t>(24, 1)});
  std::vector<uint8_t> notBm = valid;
  notBm[1] = 'A';
  // One byte short of the two headers, which take 14 + 40 = 54.
  std::vector<uint8_t> short53(valid.begin(), valid.begin() + 53);
  std::vector<uint8_t> core = valid;
  // The low byte of the little-endian size field, which turns 40 into 12; the rest keeps its
  // 40-byte form.
  core[14] = 12;  // biSize
  for (const auto& [name, bytes] : {std::pair{"not BM", notBm}, std::pair{"53 bytes", short53},
                                    std::pair{"12-byte header", core}, std::pair{"empty", std::vector<uint8_t>{}}}) {
    std::string path = folder_.File("bad.bmp");
    Write(path, bytes);
    EXPECT_EQ(Read(path), nullptr) << name;
  }
  // The unchanged file must read, or the refusals above would prove nothing.
  std::string path = folder_.File("good.bmp");
  Write(path, valid);
  DibHandle dib = Read(path);
  EXPECT_NE(dib, nullptr);
  FreeDib(dib);
  EXPECT_TRUE(messages_.records.empty());
}

TEST_F(DibFile, MalformedFixturesAreRefusedWithoutAMessage) {
  const std::filesystem::path dir = std::filesystem::path(VELQUIN_TEST_DATA) / "malformed";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The folder may hold fixtures for other readers; those for DIBs are told by their prefix.
    if (entry.path().extension() != ".bmp" || !name.starts_with("dib_")) continue;
    ++files;
    EXPECT_EQ(Read(entry.path().string()), nullptr) << entry.path().filename();
  }
  // Without this count, a folder with no matching names would pass with nothing checked.
  EXPECT_GT(files, 0) << "fixtures in " << dir;
  EXPECT_TRUE(messages_.records.empty());
}

TEST_F(DibFile, SavedFilesReadBackUnchanged) {
  for (auto [bits, compression] : {std::pair{1, BI_RGB}, std::pair{4, BI_RGB}, std::pair{8, BI_RGB},
                                   std::pair{24, BI_RGB}, std::pair{8, BI_RLE8}, std::pair{4, BI_RLE4}}) {
    SCOPED_TRACE(bits);
    SCOPED_TRACE(compression);
    // At 45 pixels a row is padded at each uncompressed depth, for instance from 135 to 136 bytes
    // at 24 bits, so a mistake in the row length would shift the picture.
    DibHandle dib = PictureDib(45, 23, bits, compression);
    ASSERT_NE(dib, nullptr);
    std::string path = folder_.File("round.bmp");
    ASSERT_EQ(SaveDibFile(dib, path.c_str()), 0);
    DibHandle back = Read(path);
    ASSERT_NE(back, nullptr);
    {
      DibView a(dib);
      DibView b(back);
      std::optional<DibSizes> sizes = DibSizesOf(a.Header());
      ASSERT_TRUE(sizes);
      EXPECT_EQ(Contents(path).size(), sizes->fileBytes);
      // The whole header is compared, with only the colour count adjusted. The image size needs no
      // such step, as saving has already completed it in the DIB.
      BITMAPINFOHEADER expected = a.Header();
      expected.biClrUsed = DibColorCount(a.Data());  // made explicit by the reader
      EXPECT_EQ(std::memcmp(&b.Header(), &expected, sizeof expected), 0);
      // Stops the test if the sizes differ, so the comparison below stays inside the block that
      // was read.
      ASSERT_EQ(b.BlockBytes(), sizes->dibBytes);
      // Starts after the 40-byte header, which was compared above with its colour count changed.
      EXPECT_EQ(std::memcmp(a.Data() + 40, b.Data() + 40, sizes->dibBytes - 40), 0) << "table and pixels";
    }
    FreeDib(dib);
    FreeDib(back);
  }
}

TEST_F(DibFile, ImageMagickReadsSavedFilesWithTheSamePixels) {
  constexpr int w = 45;
  constexpr int h = 23;
  for (auto [bits, compression] : {std::pair{1, BI_RGB}, std::pair{4, BI_RGB}, std::pair{8, BI_RGB},
                                   std::pair{24, BI_RGB}, std::pair{8, BI_RLE8}, std::pair{4, BI_RLE4}}) {
    SCOPED_TRACE(bits);
    SCOPED_TRACE(compression);
    DibHandle dib = PictureDib(w, h, bits, compression);
    // The same picture uncompressed gives the pixels to expect.
    DibHandle plain = PictureDib(w, h, bits);
    std::string path = folder_.File("magick.bmp");
    ASSERT_EQ(SaveDibFile(dib, path.c_str()), 0);
    int width = 0;
    int height = 0;
    std::optional<std::vector<Color>> pixels = MagickPixels(path, width, height);
    // The pointer-like use below needs a value, so a failed read ends the test here.
    ASSERT_TRUE(pixels) << "ImageMagick could not read " << path;
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    DibView view(plain);
    EXPECT_EQ(*pixels, view.Colors());
    FreeDib(dib);
    FreeDib(plain);
  }
}

TEST_F(DibFile, ReadsFilesThatImageMagickWrites) {
  struct Case {
    const char* name;
    const char* options;
  };
  // One file each with no table, with a table of two colours, and with run-length coding.
  const Case cases[] = {
      {"24 bits", "-size 13x7 gradient:red-blue"},
      {"1 bit", "-size 21x5 gradient: -monochrome"},
      {"8 bits, RLE8", "-size 30x9 gradient:yellow-navy -colors 40 -type palette -compress RLE"},
  };
  for (const Case& c : cases) {
    std::string path = folder_.File("from-magick.bmp");
    // The bmp3: prefix asks for the version with the 40-byte header. The path is in quotes because
    // the command goes through the shell.
    std::string command = std::string("convert ") + c.options + " bmp3:'" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int width = 0;
    int height = 0;
    // ImageMagick reads its own file back to give the expected pixels, so colours it changed while
    // writing do not count as differences.
    std::optional<std::vector<Color>> pixels = MagickPixels(path, width, height);
    ASSERT_TRUE(pixels);
    DibHandle dib = Read(path);
    ASSERT_NE(dib, nullptr) << c.name;
    // Uncompressed through the DIB's own table (32-bit display: exact).
    DibHandle plain = nullptr;
    {
      DibView view(dib);
      EXPECT_EQ(view.Width(), width) << c.name;
      EXPECT_EQ(view.Height(), height) << c.name;
      // Null means that no conversion was needed and the DIB is viewed as it is. At 24 bits the
      // colours are stored directly, so none is lost to a new table.
      plain = view.Header().biCompression == BI_RGB ? nullptr : ConvertDibFormat(dib, 24, BI_RGB);
    }
    DibView view(plain ? plain : dib);
    EXPECT_EQ(view.Colors(), *pixels) << c.name;
    FreeDib(dib);
    // There is a second DIB only in the RLE case.
    if (plain) FreeDib(plain);
  }
}

TEST_F(DibFile, FilesOfTenMegabytesReadBack) {
  // The engine's intermediate files are near 10,000,000 bytes.
  constexpr int w = 1825;
  constexpr int h = 1826;
  // Rows of 5475 bytes are padded to 5476; 1826 of them make 9,999,176 bytes, and the headers
  // bring the file to 9,999,230.
  std::vector<uint8_t> pixels(DibStride(w, 24) * h);
  // i * 31 alone would repeat every 256 bytes. The shifted part adds 1 every 4096 bytes, so a
  // block read from a neighbouring place would not match.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
  DibHandle dib = MakeDib(w, h, 24, {}, pixels);
  std::string path = folder_.File("big.bmp");
  ASSERT_EQ(SaveDibFile(dib, path.c_str()), 0);
  EXPECT_GT(std::filesystem::file_size(path), 9'990'000u);
  DibHandle back = Read(path);
  ASSERT_NE(back, nullptr);
  {
    DibView view(back);
    EXPECT_EQ(std::memcmp(view.Pixels(), pixels.data(), pixels.size()), 0);
  }
  FreeDib(dib);
  FreeDib(back);
}

TEST_F(DibFile, LoadShowsTheWaitCursorAndFileNotFound) {
  std::vector<HCURSOR> cursors;
  // The hook holds a reference to the local list above, so the earlier one is put back at the end
  // of the test.
  auto previousHook = win32::SetCursorHook([&](HCURSOR c) { cursors.push_back(c); });
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);

  EXPECT_EQ(LoadDibFile(folder_.File("missing.bmp").c_str()), nullptr);
  ASSERT_EQ(messages_.records.size(), 1u);
  EXPECT_EQ(messages_.records[0].text, "File Not Found!");
  EXPECT_EQ(messages_.records[0].type, MB_OK | MB_ICONERROR);
  // The arrow has to come back even when the load fails at the first step.
  EXPECT_EQ(cursors, (std::vector<HCURSOR>{wait, arrow}));

  std::string path = folder_.File("present.bmp");
  // Two pixels take 6 bytes and are padded to 8.
  Write(path, BmpFile({2, 1, 24, BI_RGB, 0, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0}}));
  DibHandle dib = LoadDibFile(path.c_str());
  ASSERT_NE(dib, nullptr);
  // The second pixel is stored as 4, 5, 6 in the order blue, green, red, so it reads as red 6,
  // green 5, blue 4.
  EXPECT_EQ(DibView(dib).ColorAt(1, 0), (Color{6, 5, 4}));
  FreeDib(dib);

  // A file that is there but no bitmap: null without a message.
  Write(path, {'B', 'M', 0, 0});
  EXPECT_EQ(LoadDibFile(path.c_str()), nullptr);
  // Still the one message from the missing file.
  EXPECT_EQ(messages_.records.size(), 1u);
  // Three loads, each with a wait cursor and then an arrow.
  EXPECT_EQ(cursors.size(), 6u);
  EXPECT_EQ(GetCursor(), arrow);
  win32::SetCursorHook(std::move(previousHook));
}
