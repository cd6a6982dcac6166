/*
 * Decides whether and on how many threads a display list is drawn, and draws a rectangle as strips
 * of rows on the calling thread and a pool of workers. TraitsOf plays the list into a device that
 * only sets flags, and DrawThreads limits the thread count by cores, pixels and rows. DrawInStrips
 * cuts the area and passes the strips to StripWorkers::Draw, which publishes the job under mutex_,
 * wakes the workers and takes strips itself. The job's fields point at the caller's own objects,
 * so Draw waits until unfinished_ is zero before it clears them and returns.
 */
#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/viewer/draw_strips_impl.h"

namespace viewer {

namespace {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The cores this process may run on (taskset narrows them), else all.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the number is not known; the result must be at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

// Rows [first, last) of the area cut into `count` strips of nearly equal
// height, from the top.
std::vector<Strip> CutIntoStrips(const fz_irect& area, int count) {
  std::vector<Strip> strips(static_cast<size_t>(count));
  const long height = area.y1 - area.y0;
  for (int i = 0; i < count; ++i) {
    strips[i].rows = area;
    // Both edges are worked out from the full height, so a strip ends exactly where the next
    // begins and no row is lost to rounding: 10 rows in 3 strips give 0 to 3, 3 to 6 and 6 to 10.
    strips[i].rows.y0 = area.y0 + static_cast<int>(height * i / count);
    strips[i].rows.y1 = area.y0 + static_cast<int>(height * (i + 1) / count);
  }
  return strips;
}

// A device that only notes what the list holds.
struct TraitsCheck {
  // Must stay the first member: the library hands its callbacks the fz_device, and Check casts
  // that pointer back to the whole struct.
  fz_device super;
  bool unlike;
  bool images;
  bool colours;  // something that greys would draw otherwise
};

TraitsCheck* Check(fz_device* device) { return reinterpret_cast<TraitsCheck*>(device); }
void NoteUnlike(fz_device* device) { Check(device)->unlike = true; }
void NoteImage(fz_device* device) { Check(device)->images = true; }

// A byte of a colour as the draw device makes it from the converted value.
int ColourByte(float v) { return static_cast<unsigned char>(v * 255); }

// Whether an opaque paint of this colour draws the same bytes into a grey
// pixmap and into each of blue, green and red: asked of the library's own
// conversions, which the draw device makes.
bool PaintsGrey(fz_context* ctx, fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  if (alpha != 1 || !cs) return false;
  // Colour spaces of other types count as coloured without a conversion being tried.
  switch (fz_colorspace_type(ctx, cs)) {
    case FZ_COLORSPACE_GRAY:
    case FZ_COLORSPACE_RGB:
    case FZ_COLORSPACE_BGR:
    case FZ_COLORSPACE_CMYK:
      break;
    default:
      return false;
  }
  float grey[FZ_MAX_COLORS];
  float bgr[FZ_MAX_COLORS];
  fz_convert_color(ctx, cs, colour, fz_device_gray(ctx), grey, nullptr, params);
  fz_convert_color(ctx, cs, colour, fz_device_bgr(ctx), bgr, nullptr, params);
  // Compared as bytes, after truncation: 0.5 in grey and in all three channels gives 127 four
  // times and passes, while channels that differ in a byte do not.
  const int g = ColourByte(grey[0]);
  return ColourByte(bgr[0]) == g && ColourByte(bgr[1]) == g && ColourByte(bgr[2]) == g;
}

void NotePaint(fz_context* ctx, fz_device* d, fz_colorspace* cs, const float* colour, float alpha,
               fz_color_params params) {
  if (!PaintsGrey(ctx, cs, colour, alpha, params)) Check(d)->colours = true;
}

// Type3 glyphs are drawn from their own lists, in colour.
void NoteFonts(fz_device* d, const fz_text* text) {
  // One span is enough to set the flag, and a span without a font sets it as well.
  for (const fz_text_span* span = text->head; span; span = span->next)
    if (!span->font || span->font->t3procs) Check(d)->colours = true;
}

}  // namespace

ListTraits TraitsOf(fz_context* ctx, fz_display_list* list) {
  TraitsCheck* check = nullptr;
  ListTraits traits;
  // fz_try is built on setjmp: without fz_var, locals changed inside it could hold stale values in
  // the always and catch branches.
  fz_var(check);
  fz_var(traits);
  fz_try(ctx) {
    check = fz_new_derived_device(ctx, TraitsCheck);
    // Callbacks that are not set here stay null and the library skips them, so clips to plain
    // paths change no trait.
    check->super.fill_shade = [](fz_context*, fz_device* d, fz_shade*, fz_matrix, float, fz_color_params) {
      NoteUnlike(d);
    };
    check->super.begin_group = [](fz_context*, fz_device* d, fz_rect, fz_colorspace*, int, int, int, float) {
      NoteUnlike(d);
    };
    check->super.begin_mask = [](fz_context*, fz_device* d, fz_rect, int, fz_colorspace*, const float*,
                                 fz_color_params) { NoteUnlike(d); };
    check->super.begin_tile = [](fz_context*, fz_device* d, fz_rect, fz_rect, float, float, fz_matrix, int) {
      NoteUnlike(d);
      // Zero says that no cached tile exists, so the library plays the tile's content too.
      return 0;
    };
    check->super.fill_image = [](fz_context*, fz_device* d, fz_image*, fz_matrix, float, fz_color_params) {
      NoteImage(d);
    };
    check->super.fill_image_mask = [](fz_context*, fz_device* d, fz_image*, fz_matrix, fz_colorspace*, const float*,
                                      float, fz_color_params) { NoteImage(d); };
    check->super.clip_image_mask = [](fz_context*, fz_device* d, fz_image*, fz_matrix, fz_rect) { NoteImage(d); };
    check->super.fill_path = [](fz_context* c, fz_device* d, const fz_path*, int, fz_matrix, fz_colorspace* cs,
                                const float* colour, float alpha,
                                fz_color_params params) { NotePaint(c, d, cs, colour, alpha, params); };
    check->super.stroke_path = [](fz_context* c, fz_device* d, const fz_path*, const fz_stroke_state*, fz_matrix,
                                  fz_colorspace* cs, const float* colour, float alpha,
                                  fz_color_params params) { NotePaint(c, d, cs, colour, alpha, params); };
    check->super.fill_text = [](fz_context* c, fz_device* d, const fz_text* text, fz_matrix, fz_colorspace* cs,
                                const float* colour, float alpha, fz_color_params params) {
      NoteFonts(d, text);
      NotePaint(c, d, cs, colour, alpha, params);
    };
    check->super.stroke_text = [](fz_context* c, fz_device* d, const fz_text* text, const fz_stroke_state*, fz_matrix,
                                  fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
      NoteFonts(d, text);
      NotePaint(c, d, cs, colour, alpha, params);
    };
    check->super.clip_text = [](fz_context*, fz_device* d, const fz_text* text, fz_matrix, fz_rect) {
      NoteFonts(d, text);
    };
    check->super.clip_stroke_text = [](fz_context*, fz_device* d, const fz_text* text, const fz_stroke_state*,
                                       fz_matrix, fz_rect) { NoteFonts(d, text); };
    // The infinite rectangle keeps the library from leaving out objects by position: the traits
    // hold for the whole list.
    fz_run_display_list(ctx, list, &check->super, fz_identity, fz_infinite_rect, nullptr);
    fz_close_device(ctx, &check->super);
    traits.stripsAlike = !check->unlike;
    traits.images = check->images;
    traits.greys = !check->unlike && !check->images && !check->colours;
  }
  fz_always(ctx) { fz_drop_device(ctx, reinterpret_cast<fz_device*>(check)); }
  // After a failure the flags cover only part of the list, so all traits fall back to false:
  // neither strips nor greys.
  fz_catch(ctx) { traits = ListTraits{}; }
  return traits;
}

int DrawThreads(const fz_irect& area, int configured) {
  const long width = area.x1 - area.x0;
  const long height = area.y1 - area.y0;
  if (width <= 0 || height <= 0) return 1;
  // Each strip should get kMinStripPixels, 65536: an area of 1000 by 200 has 200000 pixels and
  // gets at most 3 threads, however many cores there are. The limit by height below leaves every
  // strip at least one row.
  const long byPixels = std::max(1L, width * height / kMinStripPixels);
  return static_cast<int>(std::min({static_cast<long>(DrawingThreads(configured)), byPixels, height}));
}

// kMaxDrawThreads limits only the automatic count; a configured number is taken as it is.
int DrawingThreads(int configured) { return configured > 0 ? configured : std::min(UsableCores(), kMaxDrawThreads); }

StripWorkers::~StripWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that a worker cannot test the flag, miss the notification and then
    // sleep for good.
    stopping_ = true;
  }
  wake_.notify_all();
  for (Worker& w : workers_) {
    // The join comes first, because the worker may be drawing with its context until then.
    w.thread.join();
    fz_drop_context(w.ctx);
  }
}

void StripWorkers::Grow(size_t count) {
  while (workers_.size() < count) {
    fz_context* clone = fz_clone_context(ctx_);
    if (!clone) return;
    try {
      // The entry is stored before its thread starts, so a failed allocation leaves no running
      // thread without an owner.
      workers_.push_back({std::thread(), clone});
    } catch (const std::bad_alloc&) {
      fz_drop_context(clone);
      return;
    }
    try {
      workers_.back().thread = std::thread(&StripWorkers::Work, this, clone);
    } catch (const std::system_error&) {
      // An entry whose thread never started must go, as the destructor joins every entry.
      workers_.pop_back();
      fz_drop_context(clone);
      return;  // no more threads to be had: fewer workers draw
    }
  }
}

// The lock parameter is there to show that the caller holds mutex_. Between jobs strips_ is null,
// which keeps idle workers waiting.
bool StripWorkers::Take(std::unique_lock<std::mutex>&, Strip** strip) {
  if (!strips_ || next_ >= strips_->size()) return false;
  *strip = &(*strips_)[next_++];
  return true;
}

void StripWorkers::Finish(std::unique_lock<std::mutex>&) {
  if (--unfinished_ == 0) done_.notify_all();
}

void StripWorkers::Work(fz_context* ctx) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Strip* strip = nullptr;
    // The predicate itself takes the strip, so waking and claiming are one step under the lock. It
    // is tested before sleeping, so a worker goes from strip to strip without a new notification,
    // and one that wakes too late finds none and waits on.
    wake_.wait(lock, [&] { return stopping_ || Take(lock, &strip); });
    if (!strip) return;  // stopping
    // Copied while the lock is held; the function it points at lives until this strip is counted
    // as finished.
    const auto* draw = draw_;
    lock.unlock();
    (*draw)(ctx, *strip);
    lock.lock();
    Finish(lock);
  }
}

void StripWorkers::Draw(std::vector<Strip>& strips, const std::function<void(fz_context*, Strip&)>& draw) {
  if (strips.size() == 1) {
    draw(ctx_, strips[0]);
    return;
  }
  // The vector must not be empty, since its size is unsigned; DrawInStrips makes at least one
  // strip. The pool only grows, and may stay smaller than asked for.
  Grow(strips.size() - 1);
  std::unique_lock<std::mutex> lock(mutex_);
  strips_ = &strips;
  draw_ = &draw;
  next_ = 0;
  // Counts strips, not threads: with 4 strips and 2 workers it still starts at 4, and each
  // finished strip takes off one, whoever drew it.
  unfinished_ = strips.size();
  lock.unlock();
  wake_.notify_all();
  lock.lock();
  Strip* strip = nullptr;
  while (Take(lock, &strip)) {
    lock.unlock();
    draw(ctx_, *strip);
    lock.lock();
    Finish(lock);
  }
  // No strip is left to take, but workers may still be drawing theirs.
  done_.wait(lock, [&] { return unfinished_ == 0; });
  strips_ = nullptr;
  draw_ = nullptr;
}

bool DrawInStrips(StripWorkers& workers, const fz_irect& area, int threads,
                  const std::function<void(fz_context*, Strip&)>& draw) {
  std::vector<Strip> strips = CutIntoStrips(area, std::max(1, threads));
  workers.Draw(strips, draw);
  bool good = true;
  for (const Strip& s : strips) good = good && !s.failed && s.errors == 0;
  return good;
}

}  // namespace viewer
