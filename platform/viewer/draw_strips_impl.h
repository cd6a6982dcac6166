// Drawing one update rectangle on several threads: the rectangle is cut
// into strips of whole rows, each drawn from the page's display list by a
// thread of its own with a context cloned from the host's (the library's
// contexts are one per thread; the clones share the host's store, glyph
// cache and locks). The calling thread draws the first strip and joins the
// others before it returns: nothing outlives the call, and the plug-in
// sees a call that draws like any other.
#pragma once

#include <mupdf/fitz.h>

#include <functional>

namespace viewer {

// Most threads one rectangle is drawn on, and fewest pixels a strip gets:
// below that a thread costs more than it saves.
constexpr int kMaxDrawThreads = 8;
constexpr long kMinStripPixels = 64 * 1024;

// The threads a rectangle of pixels is drawn on: `configured`, or when that
// is 0 one per core this process may run on, at most kMaxDrawThreads, and
// no more than strips of kMinStripPixels fill. Never raises.
int DrawThreads(const fz_irect& area, int configured);

// Whether strips of a page draw exactly as the whole: paths, text, images
// and clips do. Shadings, transparency groups, soft masks and tiling
// patterns are worked out over the bounds of what is drawn (a mesh laid
// over them, a pixmap of theirs) and may differ in a last bit from strip to
// strip: a list holding any of them is drawn on one thread. Never raises;
// false when the list cannot be read.
bool StripsDrawAlike(fz_context* ctx, fz_display_list* list);

// One strip and how its drawing went.
struct Strip {
  fz_irect rows{};
  bool failed = false;  // the library gave up on the strip
  int errors = 0;       // objects it could not draw
};

// Draws `area` in `threads` strips with `draw` (which never raises),
// threads beyond the first with contexts cloned from `ctx`; joins them
// all. When a thread or a context cannot be had, its strip is drawn on the
// calling thread. Returns false when a strip failed or counted errors.
bool DrawInStrips(fz_context* ctx, const fz_irect& area, int threads,
                  const std::function<void(fz_context*, Strip&)>& draw);

}  // namespace viewer
