#include "platform/viewer/image_area_impl.h"

#include <atomic>
#include <climits>
#include <cstdint>

// The library's own decoding rule: exported by the library, not declared
// in its headers (the part asked for, or the whole image when the part is
// nine tenths of it or more).
extern "C" void fz_default_image_decode(void* arg, int w, int h, int l2factor, fz_irect* subarea);

namespace viewer {

namespace {

// The innermost entered area of this thread: each drawing thread has its
// own, and the library calls the decoding rule on the drawing thread.
thread_local ImageArea* tCurrent = nullptr;

// Whether the rule below is the library's decoding rule: the page device is
// asked only then (the host installs it on its one context before drawing).
std::atomic<bool> gRuleInstalled{false};

void DecodeRule(void* arg, int w, int h, int l2factor, fz_irect* part) {
  ImageArea* area = tCurrent;
  if (area && area->step == ImageArea::Step::Asking) {
    // The whole page's part is known: stop before anything is decoded.
    area->part = *part;
    area->partKnown = true;
    fz_throw(area->askingCtx, FZ_ERROR_ABORT, "part known");
  }
  if (area && area->step == ImageArea::Step::Decoding && area->partKnown) *part = area->part;
  fz_default_image_decode(arg, w, h, l2factor, part);
}

ImageArea* AreaOf(fz_device* device) {
  for (ImageArea* area = tCurrent; area; area = area->outer)
    if (area->device == device) return area;
  return nullptr;
}

// A draw device whose pixmap has the page's bounds; made on the first
// image. False when the page is too large for the library's pixmaps: the
// clip's part is decoded then.
bool MakePageDevice(fz_context* ctx, ImageArea& area) {
  if (area.pageDevice) return true;
  // In 64 bits: the page's edges may lie a billion pixels either side.
  const int64_t width = int64_t{area.page.x1} - area.page.x0;
  const int64_t height = int64_t{area.page.y1} - area.page.y0;
  if (width <= 0 || height <= 0 || width > INT_MAX / 4 || height > INT_MAX) return false;
  // Never written: the device is stopped before it paints.
  static unsigned char nowhere[4];
  fz_var(area);
  fz_try(ctx) {
    area.pagePixmap =
        fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), static_cast<int>(width), static_cast<int>(height), nullptr, 1,
                                static_cast<int>(width * 4), nowhere);
    area.pagePixmap->x = area.page.x0;
    area.pagePixmap->y = area.page.y0;
    area.pageDevice = fz_new_draw_device(ctx, fz_identity, area.pagePixmap);
  }
  fz_catch(ctx) { return false; }
  return true;
}

// Asks the page's draw device which part of the image it decodes; `draw`
// calls the device's drawing procedure. The device must be stopped before
// it paints (its pixmap has no pixels): it is asked only about images that
// it decodes through the rule, where the rule stops it. An image decoded
// already, or drawn at any size, is decoded whole anyway.
template <class Draw>
void AskForPart(fz_context* ctx, ImageArea& area, const fz_image* image, Draw draw) {
  area.partKnown = false;
  if (!gRuleInstalled || image->decoded || image->scalable || image->w <= 0 || image->h <= 0) return;
  if (!MakePageDevice(ctx, area)) return;
  area.step = ImageArea::Step::Asking;
  area.askingCtx = ctx;
  fz_try(ctx) { draw(area.pageDevice); }
  fz_catch(ctx) {}  // the stop once the part is known, or an image the device does not draw at all
  area.step = ImageArea::Step::Drawing;
}

void FillImage(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, float alpha,
               fz_color_params params) {
  ImageArea* area = AreaOf(device);
  AskForPart(ctx, *area, image, [&](fz_device* page) { area->fillImage(ctx, page, image, ctm, alpha, params); });
  fz_var(area);
  area->step = ImageArea::Step::Decoding;
  fz_try(ctx) { area->fillImage(ctx, device, image, ctm, alpha, params); }
  fz_always(ctx) { area->step = ImageArea::Step::Drawing; }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void FillImageMask(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, fz_colorspace* colorspace,
                   const float* color, float alpha, fz_color_params params) {
  ImageArea* area = AreaOf(device);
  AskForPart(ctx, *area, image,
             [&](fz_device* page) { area->fillImageMask(ctx, page, image, ctm, colorspace, color, alpha, params); });
  fz_var(area);
  area->step = ImageArea::Step::Decoding;
  fz_try(ctx) { area->fillImageMask(ctx, device, image, ctm, colorspace, color, alpha, params); }
  fz_always(ctx) { area->step = ImageArea::Step::Drawing; }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

void DropPageDevice(fz_context* ctx, ImageArea& area) {
  if (area.pageDevice) {
    fz_try(ctx) { fz_close_device(ctx, area.pageDevice); }
    fz_catch(ctx) {}
  }
  fz_drop_device(ctx, area.pageDevice);
  fz_drop_pixmap(ctx, area.pagePixmap);
  area.pageDevice = nullptr;
  area.pagePixmap = nullptr;
}

// A device that decodes the images a list draws into the library's store,
// over the part the whole page asks for, and draws nothing.
struct Predecoder {
  fz_device super;
  ImageArea* area;
};

// Decodes the image as the draw device will: the same part, the same
// matrix, so the same tile in the store.
void Predecode(fz_context* ctx, ImageArea& area, fz_image* image, fz_matrix ctm) {
  if (!area.partKnown) return;
  fz_irect part = area.part;
  int width = 0;
  int height = 0;
  area.step = ImageArea::Step::Decoding;
  fz_try(ctx) { fz_drop_pixmap(ctx, fz_get_pixmap_from_image(ctx, image, &part, &ctm, &width, &height)); }
  fz_catch(ctx) {}  // the strip that draws the image meets the same failure and counts it
  area.step = ImageArea::Step::Drawing;
}

void PredecodeImage(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, float alpha,
                    fz_color_params params) {
  ImageArea& area = *reinterpret_cast<Predecoder*>(device)->area;
  AskForPart(ctx, area, image, [&](fz_device* page) { page->fill_image(ctx, page, image, ctm, alpha, params); });
  Predecode(ctx, area, image, ctm);
}

void PredecodeImageMask(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, fz_colorspace* colorspace,
                        const float* color, float alpha, fz_color_params params) {
  ImageArea& area = *reinterpret_cast<Predecoder*>(device)->area;
  AskForPart(ctx, area, image,
             [&](fz_device* page) { page->fill_image_mask(ctx, page, image, ctm, colorspace, color, alpha, params); });
  Predecode(ctx, area, image, ctm);
}

}  // namespace

void DecodeImagesAhead(fz_context* ctx, fz_display_list* list, const fz_matrix& ctm, const fz_irect& area,
                       const fz_irect& page) {
  ImageArea images;
  images.page = page;
  images.outer = tCurrent;
  tCurrent = &images;
  Predecoder* predecoder = nullptr;
  fz_var(predecoder);
  fz_try(ctx) {
    predecoder = fz_new_derived_device(ctx, Predecoder);
    predecoder->area = &images;
    predecoder->super.fill_image = &PredecodeImage;
    predecoder->super.fill_image_mask = &PredecodeImageMask;
    fz_run_display_list(ctx, list, &predecoder->super, ctm, fz_rect_from_irect(area), nullptr);
    fz_close_device(ctx, &predecoder->super);
  }
  fz_always(ctx) { fz_drop_device(ctx, reinterpret_cast<fz_device*>(predecoder)); }
  fz_catch(ctx) {}  // nothing decoded ahead: the strips decode what they need
  tCurrent = images.outer;
  DropPageDevice(ctx, images);
}

void UsePageImageAreas(fz_context* ctx) {
  fz_tune_image_decode(ctx, &DecodeRule, nullptr);
  gRuleInstalled = true;
}

void EnterImageArea(ImageArea& area, fz_device* drawDevice, const fz_irect& page) {
  area = ImageArea{};
  area.page = page;
  area.device = drawDevice;
  area.fillImage = drawDevice->fill_image;
  area.fillImageMask = drawDevice->fill_image_mask;
  area.outer = tCurrent;
  drawDevice->fill_image = &FillImage;
  drawDevice->fill_image_mask = &FillImageMask;
  tCurrent = &area;
}

void LeaveImageArea(fz_context* ctx, ImageArea& area) {
  if (!area.device) return;
  area.device->fill_image = area.fillImage;
  area.device->fill_image_mask = area.fillImageMask;
  tCurrent = area.outer;
  area.device = nullptr;
  DropPageDevice(ctx, area);
}

}  // namespace viewer
