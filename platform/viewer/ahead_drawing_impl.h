// Drawing the plug-in's next draw call ahead. The plug-in converts pages
// in order on the host's thread: it draws a page (band after band for a
// TIFF page, whole for BMP and JPEG), then reduces and codes what it drew,
// and draws the next page with the same matrix, update rectangle and bitmap
// when that page has the same size. So after each draw call the host
// guesses the next one and draws it on a kept worker thread (one drawing at
// a time, joined by the host), into memory of its own, while the plug-in codes;
// when the next call asks for exactly that, its pixels are stored from
// there instead of drawn. Anything else draws in place, as without the
// guess.
//
// Why a stored copy is the drawing, byte for byte: a draw paints the
// clipped update rectangle white and draws over it, and never reads or
// writes a pixel of the bitmap outside it; so what the bitmap held before
// does not count, and the drawn pixels depend only on the page's display
// list, the matrix, the clip and the bitmap's format. The worker draws with
// those on one thread into a 32-bit pixmap of the clip, as a strip is drawn
// (a page drawn in strips draws exactly as on one thread, see
// draw_strips_impl.h); the pixmap is then stored as a strip stores it.
//
// The guess: the calls of the page before, in order, while the page in hand
// repeats them; after that, the first call of the page in hand, for the next
// page. One drawing is held at a time (the pixels of one call, a band or a
// page, within a bound: a larger call draws in place), dropped by a call for
// the same page that asks otherwise, with its page's release and with its
// document; nothing is drawn ahead of the document's last page.
//
// Drawn in the bitmap's own memory: a call that draws the whole of a 32-bit
// bitmap is drawn ahead into memory of the kind bitmaps get theirs from,
// and when the plug-in then makes a compatible bitmap of exactly that size
// (to draw that call into it), the bitmap takes the drawing as its memory
// (win32/bitmap_pixels.h): its initial pixels are undefined, whatever they
// hold. The call then needs neither drawing nor copying, provided it is the
// call drawn and nothing wrote the bitmap before it (its surface says so).
// Any other draw into such a bitmap clears it first, so that no pixel drawn
// ahead shows where the call does not draw: it starts as a fresh bitmap.
//
// Drawn in greys: such a call of a page whose list draws alike in greys
// (ListTraits::greys) is drawn into a pixmap of one grey byte a pixel,
// which the bitmap takes as the greys standing for its pixels
// (win32/bitmap_pixels.h): a quarter of the bytes to paint, clear and
// fetch, and the palette step of a black-and-white page maps each grey
// through a table.
#pragma once

#include <mupdf/fitz.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/viewer/task_threads_impl.h"
#include "platform/win32/bitmap_pixels.h"
#include "platform/win32/process_state.h"

namespace viewer {

struct Document;

// One draw call, as far as its pixels go.
struct DrawCall {
  const Document* doc = nullptr;
  int page = 0;
  fz_matrix toDevice{};  // PDF user space to the bitmap's pixels
  fz_irect clip{};       // the pixels drawn
  int width = 0;         // the bitmap's size and format
  int height = 0;
  int bitsPerPixel = 0;
};

// The same pixels asked for: every field alike, the matrix bit for bit.
bool SameCall(const DrawCall& a, const DrawCall& b);
// A call that draws all of a 32-bit bitmap.
bool WholeBitmap(const DrawCall& call);
// Whether two pages have the same box and page matrix, bit for bit: the
// plug-in draws them through the same calls.
bool SameFrame(const fz_rect& boxA, const fz_matrix& ctmA, const fz_rect& boxB, const fz_matrix& ctmB);

// What a draw of a page replays: the page's list through the matrix of the
// library's page space, the whole page in device pixels (image_area_impl.h).
struct ListDrawing {
  fz_display_list* list = nullptr;
  fz_matrix ctm{};
  fz_irect pagePixels{};
};

// Guesses the next draw call from the calls made so far.
class DrawCallGuess {
 public:
  // Notes a call that drew; returns the call guessed to come next. `pages`:
  // how many the document has (nothing is guessed past the last).
  std::optional<DrawCall> After(const DrawCall& call, int pages);
  // Forgets the calls of a document that goes.
  void Forget(const Document* doc);

 private:
  std::vector<DrawCall> before_;  // the page before the one in hand
  std::vector<DrawCall> current_;
};

// Memory for a bitmap's pixels, from win32 (bitmap_pixels.h): a drawing
// held in it may become a bitmap's own.
class PixelBlock {
 public:
  PixelBlock() = default;
  // Contents undefined; empty when memory is short.
  explicit PixelBlock(size_t bytes) : data_(win32::AllocateBitmapPixels(bytes)), bytes_(data_ ? bytes : 0) {}
  ~PixelBlock() { win32::FreeBitmapPixels(data_, bytes_); }
  PixelBlock(PixelBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  PixelBlock& operator=(PixelBlock&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  unsigned char* get() const { return data_; }
  size_t bytes() const { return bytes_; }
  // Gives the memory to a new owner, who frees it.
  uint8_t* Release() {
    bytes_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
};

// A call drawn ahead by another worker (the one that read its page ahead,
// read_ahead.cpp): the call, how, and its pixels.
struct DrawnAhead {
  DrawCall call;
  bool greys = false;
  PixelBlock buffer;
  bool clean = false;  // drawn whole, without an error
};

// Draws `call` from `drawing` on this thread, into memory of the kind
// bitmaps take, in greys when `greys` and the call is for a whole 32-bit
// bitmap. Not clean when memory is short, the call is larger than a
// drawing ahead may hold, or the drawing fails. Never raises.
DrawnAhead DrawCallAhead(fz_context* ctx, const DrawCall& call, const ListDrawing& drawing, bool greys);

// The drawing held ahead, and the worker that makes it. It is the pixel
// source of compatible bitmaps while it lives.
class AheadDrawing : public win32::BitmapPixelSource {
 public:
  // Draws on `threads`, which outlive it.
  AheadDrawing(fz_context* ctx, TaskThreads& threads);
  // Waits for the worker and drops what it drew.
  ~AheadDrawing();
  AheadDrawing(const AheadDrawing&) = delete;
  AheadDrawing& operator=(const AheadDrawing&) = delete;

  // When `call` is what is held, drawn from `drawing` and drawn cleanly:
  // waits for the worker, stores the pixels into the bitmap (unless the
  // bitmap holds them as its own already) and returns true. Otherwise
  // false, and a drawing held for the same page is dropped: the caller
  // draws in place, after ClearSourcePixels. Never raises.
  bool Take(const DrawCall& call, const ListDrawing& drawing, const win32::BitmapSurface& target);
  // A new bitmap asks for its memory: the drawing held, once the worker is
  // done, when it was drawn cleanly for the whole of a 32-bit bitmap of
  // exactly this size (its pixels, or the greys that stand for them).
  // Never raises.
  win32::SourcedPixels PixelsFor(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes) override;
  // Starts drawing `call` ahead from `drawing` (keeping its own reference
  // to the list), unless it is held already; what was held goes. `greys`:
  // the list draws alike in greys, and a call for a whole 32-bit bitmap is
  // drawn so. Never raises: without a thread or memory nothing is drawn
  // ahead.
  void Start(const DrawCall& call, const ListDrawing& drawing, bool greys);
  // Holds a call drawn elsewhere (DrawCallAhead) from `drawing`, as if
  // drawn here; what was held goes. A drawing that is not clean is
  // dropped. Never raises.
  void Adopt(DrawnAhead drawn, const ListDrawing& drawing);
  // Drops what is held for one page, or for any page of a document.
  void DropPage(const Document* doc, int page);
  void DropDocument(const Document* doc);
  // Frees the memory of the last drawing taken or dropped unless a drawing
  // ahead took it: called once the next call is guessed.
  void FreeSpare();

  bool Holding() const { return job_ != nullptr; }
  int taken() const { return taken_; }
  int takenInBitmaps() const { return takenInBitmaps_; }
  int takenAsGreys() const { return takenAsGreys_; }
  int adopted() const { return adopted_; }

 private:
  struct Job;
  // Waits for the worker and drops the job; its pixels' memory is kept as
  // the spare or freed.
  void Drop(bool keepBuffer);

  fz_context* ctx_;
  TaskThreads& threads_;
  std::unique_ptr<Job> job_;
  PixelBlock spare_;
  int taken_ = 0;
  int takenInBitmaps_ = 0;
  int takenAsGreys_ = 0;
  int adopted_ = 0;
};

// Stores a drawn 32-bit pixmap into the bitmap at the pixmap's place: at
// 32 bits as drawn, at other depths converted as the display does. False
// when it does not lie inside the bitmap. Never raises.
bool StoreDrawn(const win32::BitmapSurface& surface, const fz_pixmap* pix);

// What a draw of a page's list through the caller's matrix replays
// (page_drawing.cpp).
ListDrawing DrawingOf(fz_display_list* list, const fz_rect& box, const fz_matrix& pageCtm, const fz_matrix& toDevice);

// Draws `drawing` over the pixmap's bounds into the pixmap, painting it
// white first (page_drawing.cpp); false when the library gave up, and
// *errors counts the objects it could not draw. Never raises.
bool DrawListInto(fz_context* ctx, const ListDrawing& drawing, fz_pixmap* pix, int* errors);

}  // namespace viewer
