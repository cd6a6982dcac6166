#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform/viewer/ahead_drawing_impl.h"

namespace viewer {

namespace {

// The most pixels' memory a call drawn ahead may hold: a band of the
// plug-in's (about 10 MB at the display's depth) and a whole page of BMP or
// JPEG output up to about 400 dpi fit. A larger call draws in place: holding
// a second copy of it would cost more memory than the overlap is worth.
constexpr size_t kMaxAheadBytes = 32 * 1024 * 1024;

bool SameBits(const fz_matrix& a, const fz_matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameRect(const fz_irect& a, const fz_irect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool SameDrawing(const ListDrawing& a, const ListDrawing& b) {
  return a.list == b.list && SameBits(a.ctm, b.ctm) && SameRect(a.pagePixels, b.pagePixels);
}

// The call `c` made for page `page`.
DrawCall ForPage(DrawCall c, int page) {
  c.page = page;
  return c;
}

}  // namespace

bool SameCall(const DrawCall& a, const DrawCall& b) {
  return a.doc == b.doc && a.page == b.page && SameBits(a.toDevice, b.toDevice) && SameRect(a.clip, b.clip) &&
         a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel;
}

bool WholeBitmap(const DrawCall& c) {
  return c.bitsPerPixel == 32 && SameRect(c.clip, fz_make_irect(0, 0, c.width, c.height));
}

bool SameFrame(const fz_rect& boxA, const fz_matrix& ctmA, const fz_rect& boxB, const fz_matrix& ctmB) {
  return std::memcmp(&boxA, &boxB, sizeof boxA) == 0 && SameBits(ctmA, ctmB);
}

std::optional<DrawCall> DrawCallGuess::After(const DrawCall& call, int pages) {
  if (!current_.empty() && (current_[0].doc != call.doc || current_[0].page != call.page)) {
    before_ = std::move(current_);
    current_.clear();
  }
  current_.push_back(call);
  // While this page repeats the page before it, its next call is the one
  // that came next there.
  bool repeats = !before_.empty() && before_[0].doc == call.doc && before_[0].page == call.page - 1 &&
                 before_.size() >= current_.size();
  for (size_t i = 0; repeats && i < current_.size(); ++i)
    repeats = SameCall(ForPage(before_[i], call.page), current_[i]);
  if (repeats && current_.size() < before_.size()) return ForPage(before_[current_.size()], call.page);
  // Otherwise this page is taken to be done, and the next to start as it did.
  if (call.page + 1 >= pages) return std::nullopt;
  return ForPage(current_[0], call.page + 1);
}

void DrawCallGuess::Forget(const Document* doc) {
  if (!before_.empty() && before_[0].doc == doc) before_.clear();
  if (!current_.empty() && current_[0].doc == doc) current_.clear();
}

struct AheadDrawing::Job {
  DrawCall call;
  ListDrawing drawing;        // its list: a reference of the job's own
  fz_context* ctx = nullptr;  // the worker's, cloned from the host's
  // The pixels' memory: kept for the next job (see Take), or given to a
  // bitmap (PixelsFor).
  PixelBlock buffer;
  bool greys = false;  // drawn in greys, a byte a pixel
  // Written by the worker; read once it is joined.
  fz_pixmap* pixels = nullptr;  // over the buffer; null unless drawn cleanly
  // The bitmap that took the buffer with the drawing in it; 0 while held.
  uint64_t handedTo = 0;
  // Last: should the job go unjoined, the worker ends before what it uses.
  Task worker;
};

namespace {

// The bytes of a pixmap of the clip, 32-bit or of greys; 0 when its rows
// are too long for the library's int stride.
size_t PixmapBytes(const fz_irect& clip, bool greys) {
  const int64_t width = int64_t{clip.x1} - clip.x0;
  const int64_t height = int64_t{clip.y1} - clip.y0;
  const int pixelBytes = greys ? 1 : 4;
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / pixelBytes) return 0;
  return static_cast<size_t>(width * pixelBytes) * static_cast<size_t>(height);
}

// A pixmap of the call's clip over the buffer, 32-bit or of greys; null
// when memory is short. Never raises.
fz_pixmap* PixmapOver(fz_context* ctx, const DrawCall& call, bool greys, unsigned char* buffer) {
  const int width = call.clip.x1 - call.clip.x0;
  fz_pixmap* pix = nullptr;
  fz_var(pix);
  fz_try(ctx) {
    // Greys have no alpha: the page is opaque, as the 32-bit drawing's
    // alpha bytes say.
    pix = greys ? fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), width, call.clip.y1 - call.clip.y0, nullptr, 0,
                                          width, buffer)
                : fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width, call.clip.y1 - call.clip.y0, nullptr, 1,
                                          width * 4, buffer);
    pix->x = call.clip.x0;
    pix->y = call.clip.y0;
  }
  fz_catch(ctx) { return nullptr; }
  return pix;
}

// On the worker thread, through its own context.
void DrawJob(fz_context* ctx, const DrawCall& call, bool greys, const ListDrawing& drawing, unsigned char* buffer,
             fz_pixmap** result) {
  fz_pixmap* pix = PixmapOver(ctx, call, greys, buffer);
  if (!pix) return;  // no memory: the call draws in place
  int errors = 0;
  if (DrawListInto(ctx, drawing, pix, &errors) && errors == 0)
    *result = pix;
  else
    fz_drop_pixmap(ctx, pix);  // drawn in place, the call fails as it should
}

}  // namespace

DrawnAhead DrawCallAhead(fz_context* ctx, const DrawCall& call, const ListDrawing& drawing, bool greys) {
  DrawnAhead drawn;
  drawn.call = call;
  drawn.greys = greys && WholeBitmap(call);
  const size_t bytes = PixmapBytes(call.clip, drawn.greys);
  if (bytes == 0 || bytes > kMaxAheadBytes) return drawn;
  drawn.buffer = PixelBlock(bytes);
  if (!drawn.buffer.get()) return drawn;
  fz_pixmap* pix = nullptr;
  DrawJob(ctx, call, drawn.greys, drawing, drawn.buffer.get(), &pix);
  drawn.clean = pix != nullptr;
  fz_drop_pixmap(ctx, pix);
  return drawn;
}

void AheadDrawing::Adopt(DrawnAhead drawn, const ListDrawing& drawing) {
  if (!drawn.clean) return;
  Drop(false);
  auto job = std::unique_ptr<Job>(new (std::nothrow) Job);
  if (!job) return;
  job->pixels = PixmapOver(ctx_, drawn.call, drawn.greys, drawn.buffer.get());
  if (!job->pixels) return;
  job->call = drawn.call;
  job->drawing = drawing;
  job->drawing.list = fz_keep_display_list(ctx_, drawing.list);
  job->greys = drawn.greys;
  job->buffer = std::move(drawn.buffer);
  job_ = std::move(job);
  adopted_++;
}

AheadDrawing::AheadDrawing(fz_context* ctx, TaskThreads& threads) : ctx_(ctx), threads_(threads) {
  win32::SetBitmapPixelSource(this);
}

AheadDrawing::~AheadDrawing() {
  win32::ClearBitmapPixelSource(this);
  Drop(false);
}

void AheadDrawing::Drop(bool keepBuffer) {
  if (!job_) return;
  if (job_->worker.joinable()) job_->worker.join();
  fz_drop_pixmap(ctx_, job_->pixels);
  fz_drop_display_list(ctx_, job_->drawing.list);
  fz_drop_context(job_->ctx);
  if (keepBuffer && job_->buffer.get()) spare_ = std::move(job_->buffer);
  job_.reset();
}

void AheadDrawing::FreeSpare() { spare_ = PixelBlock(); }

win32::SourcedPixels AheadDrawing::PixelsFor(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes) {
  if (!job_ || !job_->buffer.get()) return {};
  // A 32-bit bitmap's rows are the drawing's (width * 4 bytes each, or a
  // grey byte a pixel) and every one of its pixels is the call's.
  const DrawCall& c = job_->call;
  const size_t drawnBytes = job_->greys ? static_cast<size_t>(width) * static_cast<size_t>(height) : bytes;
  if (bitsPerPixel != 32 || !WholeBitmap(c) || c.width != width || c.height != height ||
      job_->buffer.bytes() != drawnBytes)
    return {};
  // The call comes next and would wait for the worker then.
  if (job_->worker.joinable()) job_->worker.join();
  if (!job_->pixels) return {};
  // The bitmap may go before the call comes: nothing here points into it.
  fz_drop_pixmap(ctx_, job_->pixels);
  job_->pixels = nullptr;
  job_->handedTo = bitmapId;
  uint8_t* drawn = job_->buffer.Release();
  return job_->greys ? win32::SourcedPixels{nullptr, drawn} : win32::SourcedPixels{drawn, nullptr};
}

bool AheadDrawing::Take(const DrawCall& call, const ListDrawing& drawing, const win32::BitmapSurface& target) {
  if (!job_) return false;
  if (job_->handedTo != 0) {
    // The drawing is some bitmap's own memory now: it stands for the call
    // only in that bitmap, unwritten, and the job has nothing more to give.
    const bool drawn = target.sourcePixels && target.bitmapId == job_->handedTo && SameCall(job_->call, call) &&
                       SameDrawing(job_->drawing, drawing);
    const bool greys = job_->greys;
    Drop(false);
    if (drawn) {
      taken_++;
      takenInBitmaps_++;
      if (greys) takenAsGreys_++;
    }
    return drawn;
  }
  // A bitmap holding another drawing is cleared and drawn in place. Greys
  // stand only for a bitmap's own pixels: they are not stored.
  if (target.sourcePixels || job_->greys) return false;
  if (!SameCall(job_->call, call) || !SameDrawing(job_->drawing, drawing)) {
    if (job_->call.doc == call.doc && job_->call.page == call.page) Drop(true);
    return false;
  }
  if (job_->worker.joinable()) job_->worker.join();
  const bool stored = job_->pixels && StoreDrawn(target, job_->pixels);
  // The next call is most likely drawn ahead at the same size.
  Drop(true);
  if (stored) taken_++;
  return stored;
}

void AheadDrawing::Start(const DrawCall& call, const ListDrawing& drawing, bool greys) {
  greys = greys && WholeBitmap(call);
  if (job_ && !job_->handedTo && SameCall(job_->call, call) && SameDrawing(job_->drawing, drawing) &&
      job_->greys == greys)
    return;
  Drop(true);
  const size_t bytes = PixmapBytes(call.clip, greys);
  if (bytes == 0 || bytes > kMaxAheadBytes) return;
  auto job = std::unique_ptr<Job>(new (std::nothrow) Job);
  if (!job) return;
  job->call = call;
  job->drawing = drawing;
  job->greys = greys;
  // No byte of it needs clearing: the draw paints every one. Its size is
  // the call's exactly, so that a bitmap may take it (PixelsFor).
  if (spare_.bytes() == bytes) {
    job->buffer = std::move(spare_);
  } else {
    FreeSpare();
    job->buffer = PixelBlock(bytes);
  }
  if (!job->buffer.get()) return;
  job->ctx = fz_clone_context(ctx_);
  if (!job->ctx) return;
  job->drawing.list = fz_keep_display_list(ctx_, drawing.list);
  Job* raw = job.get();
  if (!threads_.Start(job->worker, [raw] {
        DrawJob(raw->ctx, raw->call, raw->greys, raw->drawing, raw->buffer.get(), &raw->pixels);
      })) {
    fz_drop_display_list(ctx_, job->drawing.list);
    fz_drop_context(job->ctx);
    return;  // no thread to be had: the call draws in place
  }
  job_ = std::move(job);
}

void AheadDrawing::DropPage(const Document* doc, int page) {
  if (job_ && job_->call.doc == doc && job_->call.page == page) Drop(false);
}

void AheadDrawing::DropDocument(const Document* doc) {
  if (job_ && job_->call.doc == doc) Drop(false);
}

bool StoreDrawn(const win32::BitmapSurface& s, const fz_pixmap* pix) {
  const int x = pix->x;
  const int y = pix->y;
  const int width = pix->w;
  const int height = pix->h;
  if (s.bitsPerPixel != 32) return win32::StoreBgra(s, x, y, width, height, pix->samples, pix->stride);
  // At 32 bits the draw device writes the bitmap's bytes themselves, its
  // alpha byte included: they are copied as they are.
  if (!s.bits || x < 0 || y < 0 || width > s.width - x || height > s.height - y) return false;
  for (int row = 0; row < height; ++row)
    std::memcpy(s.bits + static_cast<size_t>(y + row) * s.stride + static_cast<size_t>(x) * 4,
                pix->samples + static_cast<size_t>(row) * pix->stride, static_cast<size_t>(width) * 4);
  return true;
}

}  // namespace viewer
