// Reading the next page ahead. The plug-in converts pages in order, one at
// a time on the host's thread; while it draws and encodes page n, a worker
// loads page n + 1, runs its contents into a display list and decodes its
// images at the scale page n was drawn at, so that the page is ready when
// it is asked for. The library allows one thread at a
// time in a document: the worker has it until it is joined, and the host
// joins it before it loads, runs or drops anything of that document itself
// (drawing an existing display list needs no document).
//
// A worker is not stopped early: it runs to the end of one page (the
// library's cancel flag is a plain int, not made for another thread to
// write), then the host takes or drops what it read.
//
// A draw call the host guesses for the page while it is being read (the
// plug-in drew the page before sooner than the worker read this one) is
// drawn by the worker as soon as it has read the page: waiting for the
// host to ask again would leave the drawing to the plug-in's own call. The
// host adopts the drawing with the page (ahead_drawing_impl.h).
#include "platform/viewer/draw_strips_impl.h"
#include "platform/viewer/host_impl.h"

namespace viewer {

namespace {

// On the worker thread: everything through the worker's own context.
void ReadPage(ReadAhead* ahead, pdf_document* doc) {
  ahead->loaded = LoadPage(ahead->ctx, doc, ahead->number, &ahead->page);
  if (!ahead->loaded) return;
  ahead->list = ContentsList(ahead->ctx, ahead->page.pdf);
  if (!ahead->list) return;
  ahead->traits = TraitsOf(ahead->ctx, ahead->list);
  // Decoding a scan's image is most of drawing it: done here, it is off
  // the host's thread. (Decoding needs no document.)
  if (ahead->traits.images && ahead->scale > 0) DecodePageImages(ahead->ctx, ahead->list, ahead->page, ahead->scale);
}

// On the worker thread, once the page is read: the call the host asked
// for meanwhile, if any; none can be asked for after this.
void DrawRequested(ReadAhead* ahead) {
  std::optional<AheadRequest> request;
  {
    std::lock_guard<std::mutex> guard(ahead->requestLock);
    ahead->requestClosed = true;
    request.swap(ahead->request);
  }
  if (!request || !ahead->list) return;
  // A page of another size or turn gets calls of its own.
  if (!SameFrame(request->frameBox, request->frameCtm, ahead->page.box, ahead->page.pageCtm)) return;
  const ListDrawing drawing = DrawingOf(ahead->list, ahead->page.box, ahead->page.pageCtm, request->call.toDevice);
  ahead->drawn = DrawCallAhead(ahead->ctx, request->call, drawing, request->greys && ahead->traits.greys);
}

}  // namespace

void HostState::ReadAheadAfter(Page* page) {
  Document* doc = page->doc;
  // The current page's list now, while the document is this thread's:
  // drawing it later leaves the document to the worker. A page that cannot
  // be run is left without one (drawing it raises, as it always did).
  EnsureDisplayList(*this, *page);
  const int next = page->number + 1;
  if (next >= doc->pageCount || pageIndex.count({doc, next})) return;
  DiscardReadAhead(doc);
  auto ahead = std::make_unique<ReadAhead>();
  ahead->number = next;
  ahead->scale = lastDrawScale;
  ahead->ctx = fz_clone_context(ctx);
  if (!ahead->ctx) return;
  if (!taskThreads->Start(ahead->worker, [read = ahead.get(), pdf = doc->pdf] {
        ReadPage(read, pdf);
        DrawRequested(read);
        read->done.store(true, std::memory_order_release);
      })) {
    fz_drop_context(ahead->ctx);
    return;  // no thread to be had: the page is read when asked for
  }
  doc->readAhead = std::move(ahead);
}

void HostState::FinishReadAhead(Document* doc) {
  ReadAhead* ahead = doc->readAhead.get();
  if (!ahead || !ahead->worker.joinable()) return;
  ahead->worker.join();
  fz_drop_context(ahead->ctx);
  ahead->ctx = nullptr;
}

void HostState::DiscardReadAhead(Document* doc) {
  FinishReadAhead(doc);
  ReadAhead* ahead = doc->readAhead.get();
  if (!ahead) return;
  fz_drop_display_list(ctx, ahead->list);
  if (ahead->loaded) fz_drop_page(ctx, &ahead->page.pdf->super);
  doc->readAhead.reset();
}

bool HostState::AdoptReadAhead(Document* doc, int number, Page** result) {
  FinishReadAhead(doc);
  ReadAhead* ahead = doc->readAhead.get();
  if (!ahead) return false;
  if (!ahead->loaded) {
    DiscardReadAhead(doc);
    return false;
  }
  if (ahead->number != number) return false;  // kept for when that page is asked for
  Page* page = AddPage(doc, number, ahead->page);
  page->list = ahead->list;
  page->traits = ahead->traits;
  if (ahead->drawn.clean) {
    const ListDrawing drawing = DrawingOf(page->list, page->box, page->pageCtm, ahead->drawn.call.toDevice);
    aheadDrawing->Adopt(std::move(ahead->drawn), drawing);
  }
  doc->readAhead.reset();
  readAheadAdopted++;
  *result = page;
  return true;
}

}  // namespace viewer
