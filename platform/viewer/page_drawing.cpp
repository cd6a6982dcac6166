// Drawing a page into the bitmap selected in a device context.
//
// The caller's matrix M takes PDF user space to device pixels and already
// carries the page's rotation. The library runs a page in its own page
// space (page_ctm: user space, rotated and flipped by the page's /Rotate),
// so the page is replayed through inverse(page_ctm) then M: /Rotate is
// applied once, by the caller.
//
// The page's contents (with its annotations' appearances, as viewers show
// them) are parsed once per page object into a display list; every band
// the caller draws replays that list. On a 32-bit display the draw device
// writes straight into the bitmap's memory (blue, green, red, alpha in
// the bitmap's own rows and stride), clipped to the update rectangle; on
// 8, 16 and 24-bit displays it draws into a scratch band of 32-bit pixels
// that the display's format then receives. A page with images drawn in
// place is drawn in strips of rows on several threads (draw_strips_impl.h),
// each strip writing its own rows; every draw decodes an image over the
// part the whole page shows (image_area_impl.h), so bands, strips and whole
// pages draw it alike. The plug-in's next call is guessed and drawn ahead
// on a worker while it codes the last one (ahead_drawing_impl.h).
//
// Which damage refuses a page (the host raises):
// - the contents cannot be run at all (the library gives up on the page);
// - running the contents counts errors: a content stream with syntax
//   errors, unknown operators or missing resources draws only partly, and
//   an export of it would silently lack what the page holds;
// - replaying the list counts errors: an object that could not be drawn.
// Damaged image data is not refused: the image decoders draw what the data
// holds, pad the rest and only warn, as other viewers draw such an image.
// Checked on the shared corpus: every page of every file that opens draws
// without a raise (derived-garbage-alphatrans.pdf, whose damage hits the
// JPEG data, included); the damaged page for tests is a fixture's content
// stream with syntax errors.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/viewer/ahead_drawing_impl.h"
#include "platform/viewer/draw_strips_impl.h"
#include "platform/viewer/host_impl.h"
#include "platform/viewer/image_area_impl.h"
#include "platform/win32/process_state.h"

namespace viewer {

namespace {

fz_matrix FromFixed(const ASFixedMatrix& m) {
  return {static_cast<float>(ASFixedToDouble(m.a)), static_cast<float>(ASFixedToDouble(m.b)),
          static_cast<float>(ASFixedToDouble(m.c)), static_cast<float>(ASFixedToDouble(m.d)),
          static_cast<float>(ASFixedToDouble(m.h)), static_cast<float>(ASFixedToDouble(m.v))};
}

// Device coordinates are kept within this many pixels of the origin, so
// that no edge of an absurd matrix leaves an int.
constexpr double kMaxDevicePixels = 1 << 30;

// The pixels whose centres lie inside the area. Rounding each edge to the
// nearest pixel boundary this way makes adjacent update rectangles share no
// pixel and leave none out.
fz_irect PixelsInside(const fz_rect& area) {
  auto edge = [](float v) {
    return static_cast<int>(std::clamp(std::ceil(static_cast<double>(v) - 0.5), -kMaxDevicePixels, kMaxDevicePixels));
  };
  return {edge(area.x0), edge(area.y0), edge(area.x1), edge(area.y1)};
}

// Those pixels within the bitmap.
fz_irect DeviceClip(const fz_rect& area, int width, int height) {
  return fz_intersect_irect(PixelsInside(area), fz_make_irect(0, 0, width, height));
}

}  // namespace

ListDrawing DrawingOf(fz_display_list* list, const fz_rect& box, const fz_matrix& pageCtm, const fz_matrix& toDevice) {
  return {list, fz_concat(fz_invert_matrix(pageCtm), toDevice), PixelsInside(fz_transform_rect(box, toDevice))};
}

fz_display_list* ContentsList(fz_context* ctx, pdf_page* page) {
  fz_display_list* list = nullptr;
  fz_device* dev = nullptr;
  fz_cookie cookie{};
  bool failed = false;
  fz_var(list);
  fz_var(dev);
  fz_var(failed);
  fz_try(ctx) {
    list = fz_new_display_list(ctx, fz_bound_page(ctx, &page->super));
    dev = fz_new_list_device(ctx, list);
    fz_run_page(ctx, &page->super, dev, fz_identity, &cookie);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) { failed = true; }
  if (failed || cookie.errors > 0) {
    fz_drop_display_list(ctx, list);
    return nullptr;
  }
  return list;
}

ASErrorCode EnsureDisplayList(HostState& host, Page& page) {
  if (page.list) return 0;
  host.FinishReadAhead(page.doc);  // running the contents reads the document
  fz_display_list* list = ContentsList(host.ctx, page.pdf);
  if (!list) return ErrGeneral;
  page.list = list;
  page.traits = TraitsOf(host.ctx, list);
  return 0;
}

bool DrawListInto(fz_context* ctx, const ListDrawing& d, fz_pixmap* pix, int* errors) {
  fz_device* dev = nullptr;
  // Images are decoded over the part the whole page shows (see
  // image_area_impl.h), so that no strip places them on its own.
  ImageArea images;
  fz_cookie cookie{};
  bool failed = false;
  fz_var(dev);
  fz_var(images);
  fz_var(failed);
  fz_try(ctx) {
    // The page's background: opaque white.
    fz_clear_pixmap_with_value(ctx, pix, 0xFF);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    EnterImageArea(images, dev, d.pagePixels);
    fz_run_display_list(ctx, d.list, dev, d.ctm, fz_rect_from_irect(fz_pixmap_bbox(ctx, pix)), &cookie);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    LeaveImageArea(ctx, images);
    fz_drop_device(ctx, dev);
  }
  fz_catch(ctx) { failed = true; }
  *errors = cookie.errors;
  return !failed;
}

namespace {

// Draws one strip of the bitmap on this thread with its own context.
// Never raises.
void DrawStrip(fz_context* ctx, const ListDrawing& d, const win32::BitmapSurface& surface, Strip& strip) {
  const fz_irect& clip = strip.rows;
  const bool direct = surface.bitsPerPixel == 32;
  const int width = clip.x1 - clip.x0;
  const int height = clip.y1 - clip.y0;
  fz_pixmap* pix = nullptr;
  bool failed = false;
  fz_var(pix);
  fz_var(failed);
  fz_try(ctx) {
    if (direct) {
      unsigned char* origin =
          surface.bits + static_cast<size_t>(clip.y0) * surface.stride + static_cast<size_t>(clip.x0) * 4;
      pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width, height, nullptr, 1,
                                    static_cast<int>(surface.stride), origin);
      pix->x = clip.x0;
      pix->y = clip.y0;
    } else {
      pix = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), clip, nullptr, 1);
    }
  }
  fz_catch(ctx) { failed = true; }
  if (!failed) failed = !DrawListInto(ctx, d, pix, &strip.errors);
  if (!failed && !direct) StoreDrawn(surface, pix);
  fz_drop_pixmap(ctx, pix);
  strip.failed = failed;
}

// Draws a page of greys (ListTraits::greys) whole into greys that the
// bitmap selected in `dc` takes as its pixels, as a drawing ahead gives
// them: a quarter of the bytes to paint and to fetch. False, the bitmap
// untouched, when memory is short or the drawing fails: the call then draws
// in place, and fails there as it should. Never raises.
bool DrawnInGreys(fz_context* ctx, const ListDrawing& d, HDC dc, const DrawCall& call) {
  DrawnAhead drawn = DrawCallAhead(ctx, call, d, true);
  if (!drawn.clean || !drawn.greys || !win32::GiveGreys(dc, drawn.buffer.get(), drawn.buffer.bytes())) return false;
  drawn.buffer.Release();  // the bitmap's now
  return true;
}

// After the plug-in's call drew: the call guessed to come next is drawn
// ahead, from the page in hand or from the next page read ahead. Never
// raises: the call drew, and nothing drawn ahead is no failure of it.
void DrawNextAhead(HostState& host, Document* doc, const DrawCall& drawn) noexcept {
  // No later page of a closed document can be acquired.
  if (!host.config.drawAhead || !doc->open) return;
  std::optional<DrawCall> next;
  try {
    next = host.drawCallGuess.After(drawn, doc->pageCount);
  } catch (const std::bad_alloc&) {
    return;
  }
  // With one drawing thread there is no core to draw ahead on.
  if (!next || DrawingThreads(host.config.drawThreads) < 2) return;
  auto indexed = host.pageIndex.find({doc, next->page});
  ListDrawing drawing;
  ListTraits traits;
  if (indexed != host.pageIndex.end()) {
    const Page& page = *indexed->second;
    if (!page.list) return;
    drawing = DrawingOf(page.list, page.box, page.pageCtm, next->toDevice);
    traits = page.traits;
  } else {
    // The page is read ahead since its page before was acquired. Waiting
    // for the worker here would hold up the page in hand (a scan's image is
    // decoded there): a worker still reading it draws the call itself once
    // it has read the page (read_ahead.cpp).
    ReadAhead* ahead = doc->readAhead.get();
    auto drawnPage = host.pageIndex.find({doc, drawn.page});
    if (!ahead || ahead->number != next->page || drawnPage == host.pageIndex.end()) return;
    const Page& before = *drawnPage->second;
    if (!ahead->done.load(std::memory_order_acquire) &&
        ahead->Ask({*next, before.box, before.pageCtm, host.config.drawGreys}))
      return;
    host.FinishReadAhead(doc);
    // A page of another size or turn gets calls of its own: a guess from
    // this page's would be drawn for nothing, and dropping it waits for it.
    if (!ahead->list || !SameFrame(before.box, before.pageCtm, ahead->page.box, ahead->page.pageCtm)) return;
    drawing = DrawingOf(ahead->list, ahead->page.box, ahead->page.pageCtm, next->toDevice);
    traits = ahead->traits;
  }
  // A page with images is drawn ahead too, on one worker: drawn in strips
  // when its call comes it would use both cores for the drawing, but only
  // after the plug-in has coded the page before; drawn ahead it overlaps
  // that coding (a page of the lecture notes' JPEG export takes about a
  // sixth less on two cores).
  host.aheadDrawing->Start(*next, drawing, traits.greys && host.config.drawGreys);
}

// Draws in place, or takes what was drawn ahead for the plug-in's call.
ASErrorCode DrawArea(HostState& host, Page& page, void* displayContext, const fz_matrix& toDevice, const fz_rect* area,
                     bool byPlugin) {
  const auto dc = static_cast<HDC>(displayContext);
  const win32::BitmapSurface surface = win32::SurfaceToDraw(dc);
  // The library takes a row stride as an int.
  if (!surface.bits || surface.stride > static_cast<size_t>(std::numeric_limits<int>::max())) return ErrGeneral;

  const fz_rect whole = fz_make_rect(0, 0, static_cast<float>(surface.width), static_cast<float>(surface.height));
  const fz_irect clip = DeviceClip(area ? *area : whole, surface.width, surface.height);
  if (fz_is_empty_irect(clip)) {
    win32::ClearSourcePixels(dc, surface);
    return 0;
  }

  if (const ASErrorCode code = EnsureDisplayList(host, page)) {
    win32::ClearSourcePixels(dc, surface);
    return code;
  }
  host.lastDrawScale = std::hypot(toDevice.a, toDevice.b);

  const ListDrawing drawing = DrawingOf(page.list, page.box, page.pageCtm, toDevice);
  const DrawCall call{page.doc, page.number, toDevice, clip, surface.width, surface.height, surface.bitsPerPixel};
  if (byPlugin && host.aheadDrawing->Take(call, drawing, surface)) {
    DrawNextAhead(host, page.doc, call);
    host.aheadDrawing->FreeSpare();
    return 0;
  }
  // Pixels a bitmap took from a drawing ahead show nowhere but in the call
  // they were drawn for.
  win32::ClearSourcePixels(dc, surface);
  // The plug-in's bitmaps are fetched, not shown: a page of greys drawn
  // whole goes in greys, as the drawing ahead draws it.
  bool drawn = byPlugin && host.config.drawGreys && page.traits.greys && WholeBitmap(call) &&
               DrawnInGreys(host.ctx, drawing, dc, call);
  if (!drawn) {
    const int threads = DrawnInStrips(page.traits) ? DrawThreads(clip, host.config.drawThreads) : 1;
    // Strips that cut one image would each decode it at once: it is
    // decoded into the library's store first, and the strips find it there.
    if (threads > 1) DecodeImagesAhead(host.ctx, page.list, drawing.ctm, clip, drawing.pagePixels);
    drawn = DrawInStrips(*host.stripWorkers, clip, threads, [&drawing, &surface](fz_context* ctx, Strip& strip) {
      DrawStrip(ctx, drawing, surface, strip);
    });
  }
  if (byPlugin) {
    if (drawn) DrawNextAhead(host, page.doc, call);
    host.aheadDrawing->FreeSpare();
  }
  return drawn ? 0 : ErrGeneral;
}

}  // namespace

ASErrorCode DrawPageThrough(HostState& host, Page& page, void* displayContext, const fz_matrix& toDevice,
                            const fz_rect* area) {
  return DrawArea(host, page, displayContext, toDevice, area, false);
}

void DecodePageImages(fz_context* ctx, fz_display_list* list, const LoadedPage& page, double scale) {
  const fz_matrix toDevice = PageViewMatrix(page.box, page.rotate, ASDoubleToFixed(scale));
  const fz_irect pixels = PixelsInside(fz_transform_rect(page.box, toDevice));
  DecodeImagesAhead(ctx, list, fz_concat(fz_invert_matrix(page.pageCtm), toDevice), pixels, pixels);
}

ASErrorCode DrawPage(HostState& host, Page& page, void* displayContext, const ASFixedMatrix& matrix,
                     const ASFixedRect* updateRect) {
  const fz_matrix toDevice = FromFixed(matrix);
  if (!updateRect) return DrawArea(host, page, displayContext, toDevice, nullptr, true);
  const fz_rect region =
      fz_make_rect(static_cast<float>(ASFixedToDouble(std::min(updateRect->left, updateRect->right))),
                   static_cast<float>(ASFixedToDouble(std::min(updateRect->bottom, updateRect->top))),
                   static_cast<float>(ASFixedToDouble(std::max(updateRect->left, updateRect->right))),
                   static_cast<float>(ASFixedToDouble(std::max(updateRect->bottom, updateRect->top))));
  const fz_rect area = fz_transform_rect(region, toDevice);
  return DrawArea(host, page, displayContext, toDevice, &area, true);
}

}  // namespace viewer
