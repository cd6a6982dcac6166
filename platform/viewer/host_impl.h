// The host's state behind viewer::Host, and what its services share.
// Private to platform/viewer: the only place, with its .cpp files, where
// the PDF library (fz_, pdf_) is named.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <atomic>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/viewer/ahead_drawing_impl.h"
#include "platform/viewer/draw_strips_impl.h"
#include "platform/viewer/host.h"
#include "platform/viewer/menubar.h"
#include "platform/viewer/task_threads_impl.h"

namespace viewer {

// Atoms are 16-bit and ASAtomNull (0xFFFF) is no atom: at most 0xFFFF texts.
constexpr size_t kMaxAtoms = ASAtomNull;

// Zoom of a new document view when nobody asks for another: 100 %.
constexpr ASFixed kDefaultZoom = fixedOne;

// Off by default: the PDF library's warnings and errors go to standard
// error only when this is on (the host reports what matters in its own
// words, so a damaged file does not flood the terminal).
constexpr bool kTracePdfLibrary = false;

struct Document;

// The file behind a document, as PDDocGetFile hands it out (an ASFile).
struct FileRecord {
  std::string path;
};

// A page acquired from a document: one record per page number while it is
// acquired, shared by every acquirer (reference-counted). Its display list
// is built on the first draw and replayed by every later one.
struct Page {
  Document* doc = nullptr;
  int number = 0;
  int refs = 0;
  pdf_page* pdf = nullptr;
  fz_rect box{};        // the visible box (CropBox within MediaBox), PDF user space
  fz_matrix pageCtm{};  // PDF user space to the library's page space
  int rotate = 0;       // 0, 90, 180 or 270
  fz_display_list* list = nullptr;
  ListTraits traits;  // of the list (draw_strips_impl.h)
};

// A page as loaded from its document, on whichever thread.
struct LoadedPage {
  pdf_page* pdf = nullptr;
  fz_rect box{};
  fz_matrix pageCtm{};
  int rotate = 0;  // 0, 90, 180 or 270
};

// The next page read ahead on a worker thread while the plug-in works on
// the current one (read_ahead.cpp): loaded and its contents run into a
// display list with a context of the worker's own. Until the worker is
// joined it alone uses the document; the host joins it before it touches
// the document itself.
// A draw call the host guessed for a page still being read ahead, with the
// box and matrix of the page whose calls it repeats: drawn only for a page
// of that frame (SameFrame), in greys if the page allows and `greys`.
struct AheadRequest {
  DrawCall call;
  fz_rect frameBox{};
  fz_matrix frameCtm{};
  bool greys = false;
};

struct ReadAhead {
  int number = 0;
  fz_context* ctx = nullptr;  // the worker's, cloned from the host's
  // Set by the worker as it ends: joining it then waits for nothing.
  std::atomic<bool> done{false};
  // Asks the worker to draw `request` once it has read the page; false
  // when it has gone past that point (join it and draw ahead as for a page
  // read). Host thread only. Never raises.
  bool Ask(const AheadRequest& request) noexcept {
    std::lock_guard<std::mutex> guard(requestLock);
    if (requestClosed) return false;
    this->request = request;
    return true;
  }
  // The host's request, until the worker closes it for good.
  std::mutex requestLock;
  bool requestClosed = false;
  std::optional<AheadRequest> request;
  // What the worker drew of it; read once the worker is joined.
  DrawnAhead drawn;
  // Read only once the worker is joined.
  bool loaded = false;
  LoadedPage page;
  fz_display_list* list = nullptr;  // null when the contents cannot be run cleanly
  ListTraits traits;
  // Pixels per point of the last page drawn: the page's images are decoded
  // ahead at that scale, as the plug-in draws every page of a run alike.
  double scale = 0;
  // Last: should it go unjoined, the worker ends before what it writes.
  Task worker;
};

struct View;

// An open PDF document. The handle (PDDoc) stays valid until PDDocClose,
// or, for a document shown in a view, until the view closes; the record
// itself lives on while pages acquired from it are not released.
struct Document {
  pdf_document* pdf = nullptr;
  int pageCount = 0;
  FileRecord file;
  bool open = true;      // the handle is valid
  View* view = nullptr;  // the view that owns the document, if any
  int acquiredPages = 0;
  // Opened as the file's revision before a damaged last update.
  bool earlierRevision = false;
  std::unique_ptr<ReadAhead> readAhead;
};

struct PageViewRecord {
  View* view = nullptr;
  ASFixed zoom = kDefaultZoom;
  int pageNum = 0;
};

// A document view (AVDoc) with its page view (AVPageView).
struct View {
  Document* doc = nullptr;
  PageViewRecord pageView;
};

struct ExceptionFrame {
  void* jumpBuffer;
  ACRestoreProc restore;
};

struct LoadedPlugin {
  PluginBinding binding;
  void* library = nullptr;  // null for an entry point bound in-process
  bool initCalled = false;
};

// The standard cursors the host knows.
struct CursorRecord {
  ASInt32 id;
};

struct HostState {
  explicit HostState(Host* owner, HostConfig config);
  ~HostState();

  Host* host;
  HostConfig config;
  // The PDF library's locks, one per kind it asks for; they outlive ctx.
  std::array<std::mutex, FZ_LOCK_MAX> pdfLocks;
  fz_context* ctx = nullptr;
  // Threads kept for reading and drawing ahead (task_threads_impl.h).
  std::unique_ptr<TaskThreads> taskThreads;
  // Threads that draw strips of an update rectangle (draw_strips_impl.h).
  std::unique_ptr<StripWorkers> stripWorkers;
  // The plug-in's next draw call, guessed and drawn ahead
  // (ahead_drawing_impl.h).
  DrawCallGuess drawCallGuess;
  std::unique_ptr<AheadDrawing> aheadDrawing;

  std::vector<std::string> atomTexts;
  std::unordered_map<std::string, ASAtom> atoms;
  std::vector<ExceptionFrame> frames;

  // Tables indexed by selector; a table not offered is absent.
  std::map<std::string, std::vector<HFTEntry>> tables;
  std::map<std::string, ASVersion> tableVersions;
  std::vector<TableRequest> tableRequests;

  std::vector<LoadedPlugin> plugins;
  uintptr_t nextExtensionID = 1;

  std::unordered_map<const char*, std::unique_ptr<char[]>> paths;
  std::unordered_map<Document*, std::unique_ptr<Document>> documents;
  std::unordered_map<Page*, std::unique_ptr<Page>> pages;
  std::map<std::pair<Document*, int>, Page*> pageIndex;
  std::vector<std::unique_ptr<View>> views;
  View* activeView = nullptr;
  // Told after a view opens or closes (the window follows the active view).
  std::function<void()> activeViewListener;

  Menubar menubar;
  CursorRecord waitCursor{kWaitCursorId};
  AVCursor currentCursor = nullptr;
  bool overrideCursorShown = false;
  std::set<void*> modelessDialogs;
  int fileSys = 0;  // the default file system is this object's address

  ASAtom Atom(const std::string& text);

  // Checked conversions from handles: null when the handle is not live.
  Document* LookupDocument(PDDoc doc);
  Page* LookupPage(PDPage page);
  View* LookupView(AVDoc view);
  PageViewRecord* LookupPageView(AVPageView pageView);
  const char* LookupPath(ASPathName path) const;
  FileRecord* LookupFile(ASFile file);

  // Document and page life (pd_model.cpp). These map the PDF library's
  // errors to a host error code (0: success) and never raise; *message
  // says why a document could not be opened. A password (null: none) opens
  // a file that needs one; *passwordRefused tells when that is the reason.
  ASErrorCode OpenDocument(const char* path, Document** result, std::string* message, const char* password = nullptr,
                           bool* passwordRefused = nullptr);
  void CloseDocument(Document* doc);
  ASErrorCode AcquirePage(Document* doc, int number, Page** result);
  void ReleasePage(Page* page);
  Page* AddPage(Document* doc, int number, const LoadedPage& loaded);
  // Drops a document whose handle is gone once its last page is released.
  void DropIfUnused(Document* doc);

  // Reading ahead (read_ahead.cpp). After the plug-in acquires a page, its
  // display list is built and the next page is read ahead; acquiring that
  // page takes what was read. These never raise.
  void ReadAheadAfter(Page* page);
  // Joins the worker: the document is this thread's again.
  void FinishReadAhead(Document* doc);
  // Joins the worker and drops what it read.
  void DiscardReadAhead(Document* doc);
  // Takes page `number` from what was read ahead, as a new acquired page.
  bool AdoptReadAhead(Document* doc, int number, Page** result);
  int readAheadAdopted = 0;  // pages taken from a read-ahead
  double lastDrawScale = 0;  // pixels per point of the last page drawn

  // Views (av_services.cpp).
  View* OpenView(Document* doc);
  void CloseView(View* view);
};

// The state of the live Host, or null.
HostState* CurrentState();

// Filling the tables: one function per table, each in the file of its
// services.
void FillCoreTable(std::vector<HFTEntry>& table);
void FillAcroSupportTable(std::vector<HFTEntry>& table);
void FillPDModelTable(std::vector<HFTEntry>& table);
void FillAcroViewTable(std::vector<HFTEntry>& table);
void FillWinTable(std::vector<HFTEntry>& table);

// A procedure as a table entry. The caller names the procedure type of
// host_procs.h (static_cast<XxxProc>(&impl)), so the signature is checked.
template <class Proc>
HFTEntry AsEntry(Proc proc) {
  return reinterpret_cast<HFTEntry>(proc);
}

// Raises a host error from a table entry: calls the innermost exception
// frame's restore procedure, which never returns. With no frame the
// process stops with a fatal line. The caller holds nothing with a
// destructor in its frame.
[[noreturn]] void RaiseHostError(ASErrorCode code);

// Loads a page with a context of the calling thread's; false when it
// cannot be read (pd_model.cpp). Never raises.
bool LoadPage(fz_context* ctx, pdf_document* doc, int number, LoadedPage* result);
// A page's contents (with its annotations' appearances) run into a display
// list; null when they cannot be run or count errors (page_drawing.cpp).
// Never raises.
fz_display_list* ContentsList(fz_context* ctx, pdf_page* page);
// Builds the page's display list unless it has one; a host error code.
ASErrorCode EnsureDisplayList(HostState& host, Page& page);
// Decodes the images of a page's list into the library's store as a draw
// of the whole page, turned by its /Rotate, at `scale` pixels per point
// decodes them (page_drawing.cpp). Never raises.
void DecodePageImages(fz_context* ctx, fz_display_list* list, const LoadedPage& page, double scale);

// Draws a page (page_drawing.cpp); returns a host error code, never raises.
ASErrorCode DrawPage(HostState& host, Page& page, void* displayContext, const ASFixedMatrix& matrix,
                     const ASFixedRect* updateRect);
// The same through a matrix of the library's own, which reaches beyond the
// fixed-point range (a page at a high zoom is wider than 32767 pixels),
// over an area in device pixels (null: the whole bitmap).
ASErrorCode DrawPageThrough(HostState& host, Page& page, void* displayContext, const fz_matrix& toDevice,
                            const fz_rect* area);

// A page view's device space (av_services.cpp): PDF user space to the
// device pixels of a page turned by its /Rotate, its top-left corner at the
// origin, y downwards, one point one pixel at 100 % zoom.
fz_matrix PageViewMatrix(const fz_rect& box, int rotate, ASFixed zoom);
// A rectangle of PDF user space in those pixels: the left and top edges
// rounded to the nearest pixel, the width and height each on their own.
AVDevRect ToDeviceRect(const fz_matrix& toDevice, const fz_rect& rect);

}  // namespace viewer
