#include "plugin/imaging/jpeg_writer.h"

#include <fcntl.h>
#include <unistd.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include <jpeglib.h>

// Blue-first rows go to the library as they are (JCS_EXT_BGR), which only
// libjpeg-turbo's extended colour spaces take.
#if !defined(JCS_EXTENSIONS)
#error "the JPEG writer needs libjpeg-turbo's extended colour spaces (JCS_EXTENSIONS)"
#endif

#include "platform/framework/application.h"
#include "platform/win32/message_box.h"
#include "platform/win32/output_file.h"

namespace {

constexpr int kComponents = 3;  // red, green, blue, or blue, green, red
// The output stream's buffer: a page's coded data in a few writes.
constexpr size_t kStreamBufferBytes = 256 * 1024;

// The library's standard error manager followed by the jump target of the
// running WriteJpegFile. The compressor's error manager pointer points at
// the first part, so the fatal-error hook reaches the target from it.
struct JpegErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jumpTarget;
};

// The library's hooks are called from C: no C++ exception may leave them, so
// a message box that cannot be shown is given up.
void ShowLibraryMessage(j_common_ptr cinfo, const char* caption, UINT type) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  try {
    ::MessageBox(::GetActiveWindow(), message, caption, type);
  } catch (...) {
  }
}

// error_exit: shows the message and jumps back into WriteJpegFile, never
// returning to the library.
[[noreturn]] void JpegFatalError(j_common_ptr cinfo) {
  ShowLibraryMessage(cinfo, "JPEG Fatal Error", MB_OK | MB_ICONSTOP);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jumpTarget, 1);
}

// output_message: the library's warnings and trace messages; the writing
// goes on.
void ShowJpegMessage(j_common_ptr cinfo) { ShowLibraryMessage(cinfo, "JPEG Error", MB_OK); }

void ShowCantOpen(const char* path) {
  try {
    ::AfxMessageBox((std::string("JpegFile :\nCan't open ") + path + "\n").c_str());
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

bool WriteJpegFile(const char* path, const RgbImage* pixels, uint32_t width, uint32_t height, int quality) {
  return WriteJpegRows(path, {pixels, static_cast<ptrdiff_t>(size_t{width} * kComponents), width, height}, quality);
}

bool WriteJpegRows(const char* path, const PictureRows& rows, int quality) {
  if (!rows.top || rows.width == 0 || rows.height == 0) return false;

  // Written beside the target and renamed onto it when whole: no reader
  // sees half a picture, and a link at the name is replaced, not followed.
  // Made before the jump target is armed; from then on only its stream is
  // touched until control is back in this frame.
  win32::StagedFile staged;
  // The stream's buffer, declared before the stream that uses it until it
  // is closed. Null when memory is short: the stream then takes a small one
  // of its own.
  const std::unique_ptr<char[]> streamBuffer(new (std::nothrow) char[kStreamBufferBytes]);
  const int streamFd = staged.Create(path) ? ::fcntl(staged.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  std::FILE* const file = streamFd >= 0 ? ::fdopen(streamFd, "wb") : nullptr;
  if (!file) {
    if (streamFd >= 0) ::close(streamFd);
    ShowCantOpen(path);
    return false;
  }
  // The coded picture goes out in large blocks, not in the library's own
  // of 4096 bytes (a stream given no buffer takes one of the file system's
  // block size, whatever size is asked for).
  if (streamBuffer) std::setvbuf(file, streamBuffer.get(), _IOFBF, kStreamBufferBytes);

  // From here to the end the frame holds plain data only: a fatal library
  // error jumps back to the target below, skipping whatever lies between.
  // Zeroed first, so that destroying it is safe however early the library
  // fails.
  jpeg_compress_struct cinfo{};
  JpegErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFatalError;
  errors.manager.output_message = ShowJpegMessage;

  if (setjmp(errors.jumpTarget)) {
    // JpegFatalError has shown the message; the partial file goes.
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
    staged.Discard();
    return false;
  }

  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);

  // Before the defaults: the library derives the JPEG colour space and the
  // per-component settings from the input colour space.
  cinfo.image_width = rows.width;
  cinfo.image_height = rows.height;
  cinfo.input_components = kComponents;
  // Blue-first pixels go through the same conversion to luminance and
  // colour differences, each byte taken from its place in the pixel.
  cinfo.in_color_space = rows.order == PixelOrder::Bgr ? JCS_EXT_BGR : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Baseline: the quantisation tables are limited to 255.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  while (cinfo.next_scanline < cinfo.image_height) {
    // The library only reads the rows it is given; its interface is older
    // than const.
    JSAMPROW row = const_cast<JSAMPROW>(rows.Row(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }

  // The library flushes the stream and checks it for errors at the end.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (std::fclose(file) != 0 || !staged.Commit()) {
    staged.Discard();
    ShowCantOpen(path);
    return false;
  }
  return true;
}
