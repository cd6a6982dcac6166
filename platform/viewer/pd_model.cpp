// The PDModel table: documents and pages on the PDF library.
//
// Entries that may raise are shims: an inner function does the work, maps
// the library's errors to a host error code and returns, leaving nothing
// with a destructor behind; the shim then raises last, so the jump back
// into the plug-in's frame crosses neither the library nor C++ objects.
#include <filesystem>

#include "platform/viewer/host_impl.h"
#include "platform/viewer/revision_recovery_impl.h"

namespace viewer {

namespace {

// The rotation as the page states it, brought to 0, 90, 180 or 270: any
// multiple of 90 (negative too) to its angle within one turn, anything else
// to the nearest quarter turn.
int NormalisedRotation(int degrees) {
  int r = degrees % 360;
  if (r < 0) r += 360;
  r = ((r + 45) / 90) * 90;
  return r == 360 ? 0 : r;
}

}  // namespace

bool LoadPage(fz_context* ctx, pdf_document* doc, int number, LoadedPage* result) {
  pdf_page* pdf = nullptr;
  LoadedPage loaded;
  bool failed = false;
  fz_var(pdf);
  fz_var(loaded);
  fz_var(failed);
  fz_try(ctx) {
    pdf = pdf_load_page(ctx, doc, number);
    // The box reported and drawn is the visible one, the CropBox clipped
    // to the MediaBox, in PDF user space: so that an export shows what
    // viewers show. The library's page transform computes just that box.
    pdf_page_transform(ctx, pdf, &loaded.box, &loaded.pageCtm);
    loaded.rotate = NormalisedRotation(pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pdf->obj, PDF_NAME(Rotate))));
  }
  fz_catch(ctx) { failed = true; }
  if (failed) {
    if (pdf) fz_drop_page(ctx, &pdf->super);
    return false;
  }
  loaded.pdf = pdf;
  *result = loaded;
  return true;
}

ASErrorCode HostState::OpenDocument(const char* path, Document** result, std::string* message, const char* password,
                                    bool* passwordRefused) {
  if (passwordRefused) *passwordRefused = false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    *message = "there is no such file";
    return ErrGeneral;
  }
  pdf_document* pdf = nullptr;
  int needsPassword = 0;
  int repaired = 0;
  int pageCount = 0;
  bool failed = false;
  fz_var(pdf);
  fz_var(needsPassword);
  fz_var(repaired);
  fz_var(pageCount);
  fz_var(failed);
  fz_try(ctx) {
    pdf = pdf_open_document(ctx, path);
    // An empty user password is tried here: a file protected by an owner
    // password only opens.
    needsPassword = pdf_needs_password(ctx, pdf);
    if (needsPassword && password) needsPassword = !pdf_authenticate_password(ctx, pdf, password);
    if (!needsPassword) pageCount = pdf_count_pages(ctx, pdf);
    repaired = pdf_was_repaired(ctx, pdf);
  }
  fz_catch(ctx) { failed = true; }
  // A repaired file in which no page could be recovered is damaged beyond
  // repair, unless an earlier revision of it holds pages; a sound document
  // without pages opens (and exports nothing).
  bool unrecoverable = repaired && pageCount <= 0;
  bool earlierRevision = false;
  if ((failed || unrecoverable) && !needsPassword) {
    if (pdf_document* earlier = OpenEarlierRevision(ctx, path, &pageCount)) {
      pdf_drop_document(ctx, pdf);
      pdf = earlier;
      failed = unrecoverable = false;
      earlierRevision = true;
    }
  }
  if (failed || needsPassword || unrecoverable || pageCount < 0) {
    pdf_drop_document(ctx, pdf);
    if (failed)
      *message = "it is not a PDF file, or it is damaged beyond repair";
    else if (needsPassword)
      *message = "it is protected by a password";
    else
      *message = "it is damaged beyond repair: no page could be recovered";
    if (passwordRefused) *passwordRefused = !failed && needsPassword;
    return ErrGeneral;
  }
  auto doc = std::make_unique<Document>();
  doc->pdf = pdf;
  doc->pageCount = pageCount;
  doc->earlierRevision = earlierRevision;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  doc->file.path = ec ? std::string(path) : absolute.string();
  *result = doc.get();
  documents.emplace(doc.get(), std::move(doc));
  return 0;
}

void HostState::CloseDocument(Document* doc) {
  if (doc->view) return;  // the view owns it and closes it with itself
  doc->open = false;
  DropIfUnused(doc);
}

void HostState::DropIfUnused(Document* doc) {
  if (doc->open || doc->view || doc->acquiredPages > 0) return;
  aheadDrawing->DropDocument(doc);
  drawCallGuess.Forget(doc);
  DiscardReadAhead(doc);
  pdf_drop_document(ctx, doc->pdf);
  documents.erase(doc);
  // The library keeps the decoded pixels of a dropped document's images in
  // its store until the store is full (256 MB): no later draw can find them
  // (a document opened again has images of its own), yet a viewer serving
  // one export after another grew by every scanned page it drew. Emptied
  // here, what other open documents had cached is decoded again when they
  // next draw.
  fz_empty_store(ctx);
}

ASErrorCode HostState::AcquirePage(Document* doc, int number, Page** result) {
  if (number < 0 || number >= doc->pageCount) return ErrGeneral;
  if (auto it = pageIndex.find({doc, number}); it != pageIndex.end()) {
    it->second->refs++;
    *result = it->second;
    return 0;
  }
  FinishReadAhead(doc);  // the document is this thread's again
  if (AdoptReadAhead(doc, number, result)) return 0;
  LoadedPage loaded;
  if (!LoadPage(ctx, doc->pdf, number, &loaded)) return ErrGeneral;
  *result = AddPage(doc, number, loaded);
  return 0;
}

Page* HostState::AddPage(Document* doc, int number, const LoadedPage& loaded) {
  auto page = std::make_unique<Page>();
  page->doc = doc;
  page->number = number;
  page->refs = 1;
  page->pdf = loaded.pdf;
  page->box = loaded.box;
  page->pageCtm = loaded.pageCtm;
  page->rotate = loaded.rotate;
  Page* raw = page.get();
  pageIndex[{doc, number}] = raw;
  pages.emplace(raw, std::move(page));
  doc->acquiredPages++;
  return raw;
}

void HostState::ReleasePage(Page* page) {
  if (--page->refs > 0) return;
  Document* doc = page->doc;
  FinishReadAhead(doc);  // dropping a page touches its document
  aheadDrawing->DropPage(doc, page->number);
  fz_drop_display_list(ctx, page->list);
  fz_drop_page(ctx, &page->pdf->super);
  pageIndex.erase({doc, page->number});
  pages.erase(page);
  doc->acquiredPages--;
  DropIfUnused(doc);
}

namespace {

ASErrorCode OpenFromPath(ASPathName path, PDDoc* result) noexcept {
  HostState* host = CurrentState();
  if (!host) return ErrGeneral;
  const char* text = host->LookupPath(path);
  if (!text) return ErrGeneral;
  try {
    Document* doc = nullptr;
    std::string message;
    const ASErrorCode code = host->OpenDocument(text, &doc, &message);
    if (code == 0) *result = reinterpret_cast<PDDoc>(doc);
    return code;
  } catch (...) {
    return ErrGeneral;
  }
}

// Raises when the file is missing, is not a PDF file, is damaged beyond
// repair (a repaired file with no page left) or needs a user password. The
// library always tries to repair, so the repair flag changes nothing; no
// password is asked, so the authorisation procedure is not called.
PDDoc PDDocOpenImpl(ASPathName path, ASFileSys, PDAuthProc, ASBool) noexcept {
  PDDoc doc = nullptr;
  const ASErrorCode code = OpenFromPath(path, &doc);
  if (code != 0) RaiseHostError(code);
  return doc;
}

void PDDocCloseImpl(PDDoc handle) noexcept {
  HostState* host = CurrentState();
  if (!host) return;
  if (Document* doc = host->LookupDocument(handle)) host->CloseDocument(doc);
}

ASFile PDDocGetFileImpl(PDDoc handle) noexcept {
  HostState* host = CurrentState();
  Document* doc = host ? host->LookupDocument(handle) : nullptr;
  return doc ? reinterpret_cast<ASFile>(&doc->file) : nullptr;
}

ASInt32 PDDocGetNumPagesImpl(PDDoc handle) noexcept {
  HostState* host = CurrentState();
  Document* doc = host ? host->LookupDocument(handle) : nullptr;
  return doc ? doc->pageCount : 0;
}

ASErrorCode AcquireFromDocument(PDDoc handle, ASInt32 number, PDPage* result) noexcept {
  HostState* host = CurrentState();
  Document* doc = host ? host->LookupDocument(handle) : nullptr;
  if (!doc) return ErrGeneral;
  try {
    Page* page = nullptr;
    const ASErrorCode code = host->AcquirePage(doc, number, &page);
    if (code != 0) return code;
    *result = reinterpret_cast<PDPage>(page);
    // The plug-in converts pages in order: the next one is read meanwhile.
    host->ReadAheadAfter(page);
    return 0;
  } catch (...) {
    return ErrGeneral;
  }
}

// Raises for a page number out of range or a page that cannot be read.
PDPage PDDocAcquirePageImpl(PDDoc doc, ASInt32 number) noexcept {
  PDPage page = nullptr;
  const ASErrorCode code = AcquireFromDocument(doc, number, &page);
  if (code != 0) RaiseHostError(code);
  return page;
}

void PDPageReleaseImpl(PDPage handle) noexcept {
  HostState* host = CurrentState();
  if (!host) return;
  if (Page* page = host->LookupPage(handle)) host->ReleasePage(page);
}

ASInt32 PDPageGetRotateImpl(PDPage handle) noexcept {
  HostState* host = CurrentState();
  Page* page = host ? host->LookupPage(handle) : nullptr;
  return page ? page->rotate : 0;
}

// The page's visible box (the CropBox within the MediaBox, see
// AcquirePage), in PDF user space before /Rotate; zero for an unknown page.
void PDPageGetMediaBoxImpl(PDPage handle, ASFixedRect* box) noexcept {
  if (!box) return;
  HostState* host = CurrentState();
  const Page* page = host ? host->LookupPage(handle) : nullptr;
  if (!page) {
    *box = {};
    return;
  }
  *box = {ASDoubleToFixed(page->box.x0), ASDoubleToFixed(page->box.y1), ASDoubleToFixed(page->box.x1),
          ASDoubleToFixed(page->box.y0)};
}

ASErrorCode DrawFromPage(PDPage handle, void* displayContext, const ASFixedMatrix* matrix,
                         const ASFixedRect* updateRect) noexcept {
  HostState* host = CurrentState();
  Page* page = host ? host->LookupPage(handle) : nullptr;
  if (!page || !matrix) return ErrGeneral;
  try {
    return DrawPage(*host, *page, displayContext, *matrix, updateRect);
  } catch (...) {
    return ErrGeneral;
  }
}

// Raises when the page cannot be drawn (see DrawPage). The window and the
// drawing kind are not used: the page goes into the bitmap selected in the
// device context. The cancel procedure is not polled: a page draws in one
// go, and the caller's between-pages poll is what stops a run.
void PDPageDrawContentsToWindowImpl(PDPage page, void*, void* displayContext, ASBool, const ASFixedMatrix* matrix,
                                    const ASFixedRect* updateRect, CancelProc, void*) noexcept {
  const ASErrorCode code = DrawFromPage(page, displayContext, matrix, updateRect);
  if (code != 0) RaiseHostError(code);
}

}  // namespace

void FillPDModelTable(std::vector<HFTEntry>& t) {
  t[PDDocOpenSEL] = AsEntry(static_cast<PDDocOpenProc>(&PDDocOpenImpl));
  t[PDDocCloseSEL] = AsEntry(static_cast<PDDocCloseProc>(&PDDocCloseImpl));
  t[PDDocGetFileSEL] = AsEntry(static_cast<PDDocGetFileProc>(&PDDocGetFileImpl));
  t[PDDocGetNumPagesSEL] = AsEntry(static_cast<PDDocGetNumPagesProc>(&PDDocGetNumPagesImpl));
  t[PDDocAcquirePageSEL] = AsEntry(static_cast<PDDocAcquirePageProc>(&PDDocAcquirePageImpl));
  t[PDPageReleaseSEL] = AsEntry(static_cast<PDPageReleaseProc>(&PDPageReleaseImpl));
  t[PDPageGetRotateSEL] = AsEntry(static_cast<PDPageGetRotateProc>(&PDPageGetRotateImpl));
  t[PDPageGetMediaBoxSEL] = AsEntry(static_cast<PDPageGetMediaBoxProc>(&PDPageGetMediaBoxImpl));
  t[PDPageDrawContentsToWindowSEL] =
      AsEntry(static_cast<PDPageDrawContentsToWindowProc>(&PDPageDrawContentsToWindowImpl));
}

}  // namespace viewer
