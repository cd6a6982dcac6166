// Which part of an image the library decodes while a page is drawn.
//
// The library decodes only the part of an image that the drawing's clip
// needs. When that part follows the update rectangle, two things go wrong:
// - an image turned by a quarter turn and cut by the clip (a band of a page
//   with /Rotate 90 or 270) gets the size it is scaled to computed with its
//   width and height fractions crossed; the smoothing scaler is then skipped
//   and a scanned page comes out in a handful of grey levels;
// - the decoded part is fitted to whole pixels on its own, so a band, or a
//   strip drawn on another thread, places the image up to half a pixel away
//   from where a draw of the whole page places it.
// So every draw decodes the part that a draw of the whole page asks for:
// before an image is drawn, the library's own draw device is asked which
// part it would decode with the whole page as its clip (it is stopped
// before it decodes anything), and that part is then decoded. A page that
// clips an image with its own clip paths gets the image's part on the whole
// page, which is a little more than a draw of the whole page would decode.
#pragma once

#include <mupdf/fitz.h>

namespace viewer {

// Installs the decoding rule on a context and the contexts cloned from it.
// Outside an entered ImageArea the library's own rule applies.
void UsePageImageAreas(fz_context* ctx);

// While entered, the images that one draw device draws on this thread are
// decoded over the part a draw of the whole page asks for. Plain data, so
// that it can sit beside the library's fz_try: enter it right after making
// the device, leave it before dropping the device, on every way out.
struct ImageArea {
  enum class Step { Drawing, Asking, Decoding };
  fz_irect page{};  // the whole page in device pixels, as the drawing's matrix places it
  fz_device* device = nullptr;
  decltype(fz_device::fill_image) fillImage = nullptr;
  decltype(fz_device::fill_image_mask) fillImageMask = nullptr;
  fz_pixmap* pagePixmap = nullptr;  // the page's bounds only: no pixel of it is ever written
  fz_device* pageDevice = nullptr;  // a draw device over it, asked for parts
  Step step = Step::Drawing;
  fz_context* askingCtx = nullptr;  // the drawing thread's, while asking
  bool partKnown = false;
  fz_irect part{};
  ImageArea* outer = nullptr;
};

// `page`: the pixels of the page's visible box through the drawing's
// matrix, as a draw of the whole page has them. Neither raises.
void EnterImageArea(ImageArea& area, fz_device* drawDevice, const fz_irect& page);
void LeaveImageArea(fz_context* ctx, ImageArea& area);

// Decodes the images that the list draws within `area` (device pixels,
// through `ctm`) into the library's store, as a draw with the page `page`
// decodes them: strips drawn next on several threads then find them there
// instead of each decoding the same image. Never raises.
void DecodeImagesAhead(fz_context* ctx, fz_display_list* list, const fz_matrix& ctm, const fz_irect& area,
                       const fz_irect& page);

}  // namespace viewer
