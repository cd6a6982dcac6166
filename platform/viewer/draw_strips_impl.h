// Drawing one update rectangle on several threads: the rectangle is cut
// into strips of whole rows, each drawn from the page's display list by a
// thread of its own with a context cloned from the host's (the library's
// contexts are one per thread; the clones share the host's store, glyph
// cache and locks). The calling thread draws the first strip and joins the
// others before it returns: nothing outlives the call, and the plug-in
// sees a call that draws like any other.
#pragma once

#include <mupdf/fitz.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace viewer {

// Most threads one rectangle is drawn on, and fewest pixels a strip gets:
// below that a thread costs more than it saves.
constexpr int kMaxDrawThreads = 8;
constexpr long kMinStripPixels = 64 * 1024;

// The threads a rectangle of pixels is drawn on: `configured`, or when that
// is 0 one per core this process may run on, at most kMaxDrawThreads, and
// no more than strips of kMinStripPixels fill. Never raises.
int DrawThreads(const fz_irect& area, int configured);
// The threads a page may be drawn on: `configured`, or when it is 0 one per
// core, at most kMaxDrawThreads.
int DrawingThreads(int configured);

// What a page's display list holds, as far as drawing it in strips goes.
// Paths, text, images and clips draw in strips exactly as whole. Shadings,
// transparency groups, soft masks and tiling patterns are worked out over
// the bounds of what is drawn (a mesh laid over them, a pixmap of theirs)
// and may differ in a last bit from strip to strip: a list holding any of
// them is drawn on one thread. So is a list without images: text and line
// art gain nothing from strips (measured with bench/page_drawing_bench:
// painting glyphs is bound by memory, and the strips wait on the library's
// one glyph cache), while scaling a scanned image takes half the time on
// two cores.
struct ListTraits {
  bool stripsAlike = false;
  bool images = false;
  // Drawn in greys, the list gives the pixels it gives in colour, each
  // grey the blue, green and red of the pixel: it paints only paths and
  // text (no Type3 glyphs), opaque, in colours whose blue, green and red
  // bytes are the bytes of their grey (black and white, DeviceGray), with
  // clips of paths and text. The drawing ahead draws such a page in greys.
  bool greys = false;
};

// Never raises; a list that cannot be read is drawn on one thread.
ListTraits TraitsOf(fz_context* ctx, fz_display_list* list);

// Whether a list with these traits is drawn in strips.
inline bool DrawnInStrips(const ListTraits& traits) { return traits.stripsAlike && traits.images; }

// One strip and how its drawing went.
struct Strip {
  fz_irect rows{};
  bool failed = false;  // the library gave up on the strip
  int errors = 0;       // objects it could not draw
};

// Threads kept for drawing strips, each with a context cloned from the
// host's, made when first needed and kept for the host's life: a page is
// drawn band after band, and a thread made per band would cost more than
// it saves on small ones.
class StripWorkers {
 public:
  explicit StripWorkers(fz_context* ctx) : ctx_(ctx) {}
  // Stops and joins the workers and drops their contexts.
  ~StripWorkers();
  StripWorkers(const StripWorkers&) = delete;
  StripWorkers& operator=(const StripWorkers&) = delete;

  // Draws the strips with `draw` (which never raises): the calling thread
  // and up to strips - 1 workers take them one by one; returns when every
  // one is drawn. Without workers to be had the calling thread draws them
  // all. One caller at a time: the host's thread. Never raises.
  void Draw(std::vector<Strip>& strips, const std::function<void(fz_context*, Strip&)>& draw);

 private:
  struct Worker {
    std::thread thread;
    fz_context* ctx = nullptr;
  };
  void Grow(size_t count);
  void Work(fz_context* ctx);
  // Takes the next strip of the job in hand; false when none is left.
  bool Take(std::unique_lock<std::mutex>& lock, Strip** strip);
  void Finish(std::unique_lock<std::mutex>& lock);

  fz_context* ctx_;
  std::vector<Worker> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a job came, or the workers stop
  std::condition_variable done_;  // the job's last strip is drawn
  std::vector<Strip>* strips_ = nullptr;
  const std::function<void(fz_context*, Strip&)>* draw_ = nullptr;
  size_t next_ = 0;
  size_t unfinished_ = 0;
  bool stopping_ = false;
};

// Draws `area` in `threads` strips on the workers and the calling thread.
// Returns false when a strip failed or counted errors. Never raises.
bool DrawInStrips(StripWorkers& workers, const fz_irect& area, int threads,
                  const std::function<void(fz_context*, Strip&)>& draw);

}  // namespace viewer
