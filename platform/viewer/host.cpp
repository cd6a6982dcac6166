// The Host object, its tables and the process-wide pointer through which
// the table entries reach it.
#include "platform/viewer/host.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/viewer/host_impl.h"
#include "platform/viewer/image_area_impl.h"

namespace viewer {

namespace {

// Table entries get no host argument and find the state here. It is null except between the end of
// Host's constructor and the unloading of plug-ins in its destructor.
HostState* gCurrent = nullptr;

void PdfLibraryMessage(void*, const char* message) {
  if (kTracePdfLibrary) std::fprintf(stderr, "velquin-viewer: pdf: %s\n", message);
}

struct TableOffer {
  const char* name;
  size_t selectors;
  void (*fill)(std::vector<HFTEntry>&);
  // Names the HostConfig field that holds the table's version; when that field is empty the table
  // is not offered.
  std::optional<ASVersion> HostConfig::*version;
};

// Cos is offered although none of its operations is: plug-ins only check
// that it exists.
void FillCosTable(std::vector<HFTEntry>&) {}

constexpr TableOffer kTables[] = {
    {kAcroSupportHFTName, AcroSupportNUMSELECTORS, &FillAcroSupportTable, &HostConfig::acroSupportVersion},
    {kCosHFTName, CosNUMSELECTORS, &FillCosTable, &HostConfig::cosVersion},
    {kPDModelHFTName, PDModelNUMSELECTORS, &FillPDModelTable, &HostConfig::pdModelVersion},
    {kAcroViewHFTName, AcroViewNUMSELECTORS, &FillAcroViewTable, &HostConfig::acroViewVersion},
    {kWinHFTName, WinNUMSELECTORS, &FillWinTable, &HostConfig::winVersion},
};

// The library's locks: it draws on several threads (a page's strips, the
// next page's display list), each with a context cloned from the host's.
void LockPdfLibrary(void* locks, int lock) { static_cast<std::mutex*>(locks)[lock].lock(); }
// The library passes the lock's number, which picks one mutex from the array given as user data.
void UnlockPdfLibrary(void* locks, int lock) { static_cast<std::mutex*>(locks)[lock].unlock(); }

}  // namespace

HostState* CurrentState() { return gCurrent; }

HostState::HostState(Host* owner, HostConfig hostConfig) : host(owner), config(hostConfig) {
  // The library copies this struct into the context, so it may be a local, but the mutexes it
  // points at must outlive the context and its clones.
  const fz_locks_context locks = {pdfLocks.data(), &LockPdfLibrary, &UnlockPdfLibrary};
  ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
  if (!ctx) throw std::runtime_error("the PDF library cannot start");
  fz_set_warning_callback(ctx, &PdfLibraryMessage, nullptr);
  fz_set_error_callback(ctx, &PdfLibraryMessage, nullptr);
  UsePageImageAreas(ctx);
  // Made after the context is set up, since the strip workers clone it.
  stripWorkers = std::make_unique<StripWorkers>(ctx);
  taskThreads = std::make_unique<TaskThreads>();
  aheadDrawing = std::make_unique<AheadDrawing>(ctx, *taskThreads);

  std::vector<HFTEntry> core(CoreNUMSELECTORS, nullptr);
  FillCoreTable(core);
  tables[kCoreHFTName] = std::move(core);
  tableVersions[kCoreHFTName] = config.coreVersion;
  for (const TableOffer& offer : kTables) {
    // A table left out here is in neither map, so a plug-in that asks for it gets null and the
    // request is recorded as refused.
    if (!(config.*offer.version)) continue;
    std::vector<HFTEntry> table(offer.selectors, nullptr);
    offer.fill(table);
    tables[offer.name] = std::move(table);
    // Both maps need the same key: ASExtensionMgrGetHFTImpl checks the version in this one, then
    // takes the table from the other.
    tableVersions[offer.name] = *(config.*offer.version);
  }
}

// Work on other threads ends before what it uses is dropped, and the context goes last because the
// drops before it need it. Host has already cleared gCurrent, so nothing run from here can reach
// the state through CurrentState.
HostState::~HostState() {
  // Views own their documents; what callers left open goes too. Nobody
  // follows the views any more.
  activeViewListener = nullptr;
  for (auto& [raw, doc] : documents) DiscardReadAhead(doc.get());
  while (!views.empty()) CloseView(views.back().get());
  aheadDrawing.reset();  // its worker is joined before the documents go
  // Pages go before the documents they were loaded from.
  for (auto& [raw, page] : pages) {
    fz_drop_display_list(ctx, page->list);
    fz_drop_page(ctx, &page->pdf->super);
  }
  pages.clear();
  for (auto& [raw, doc] : documents) pdf_drop_document(ctx, doc->pdf);
  documents.clear();
  // Joins the strip workers and drops their cloned contexts while the original still exists.
  stripWorkers.reset();
  taskThreads.reset();  // every task was joined with what it read or drew
  fz_drop_context(ctx);
}

// The same text gives the same atom, even when the table is full; only new texts are then refused
// with ASAtomNull.
ASAtom HostState::Atom(const std::string& text) {
  if (auto it = atoms.find(text); it != atoms.end()) return it->second;
  if (atomTexts.size() >= kMaxAtoms) return ASAtomNull;
  // An atom is the index of its text: with 5 texts stored, the next gets atom 5. Texts must
  // therefore never be removed or reordered.
  const ASAtom atom = static_cast<ASAtom>(atomTexts.size());
  atomTexts.push_back(text);
  atoms.emplace(text, atom);
  return atom;
}

// The handle is only compared as a key and not dereferenced, so a stale one finds nothing. A
// document can stay in the map after it is closed, and then counts as absent.
Document* HostState::LookupDocument(PDDoc handle) {
  auto it = documents.find(reinterpret_cast<Document*>(handle));
  return it != documents.end() && it->second->open ? it->second.get() : nullptr;
}

Page* HostState::LookupPage(PDPage handle) {
  auto it = pages.find(reinterpret_cast<Page*>(handle));
  return it != pages.end() ? it->second.get() : nullptr;
}

View* HostState::LookupView(AVDoc handle) {
  for (const auto& v : views)
    if (reinterpret_cast<AVDoc>(v.get()) == handle) return v.get();
  return nullptr;
}

// The handle is the address of the record inside its View, so it is valid only as long as that
// view.
PageViewRecord* HostState::LookupPageView(AVPageView handle) {
  for (const auto& v : views)
    if (reinterpret_cast<AVPageView>(&v->pageView) == handle) return &v->pageView;
  return nullptr;
}

const char* HostState::LookupPath(ASPathName handle) const {
  auto it = paths.find(reinterpret_cast<const char*>(handle));
  return it != paths.end() ? it->first : nullptr;
}

// Compares addresses only: the file of a document that is no longer open is still found.
FileRecord* HostState::LookupFile(ASFile handle) {
  for (auto& [raw, doc] : documents)
    if (reinterpret_cast<ASFile>(&doc->file) == handle) return &doc->file;
  return nullptr;
}

Host::Host(HostConfig config) {
  if (gCurrent) throw std::logic_error("another viewer::Host exists");
  state_ = std::make_unique<HostState>(this, config);
  // Set only once the state is complete: if its constructor throws, the pointer stays null and
  // another Host can be made.
  gCurrent = state_.get();
}

Host::~Host() {
  // Plug-ins are unloaded while gCurrent is still set, so that table entries they call on the way
  // out still find the host.
  UnloadPlugins();
  gCurrent = nullptr;
  state_.reset();
}

Host* Host::Current() { return gCurrent ? gCurrent->host : nullptr; }

HFT Host::Table(const std::string& name) const {
  auto it = state_->tables.find(name);
  return it != state_->tables.end() ? it->second.data() : nullptr;
}

const std::vector<TableRequest>& Host::TableRequests() const { return state_->tableRequests; }

ASAtom Host::Atom(const std::string& text) { return state_->Atom(text); }

std::string Host::AtomText(ASAtom atom) const {
  return atom < state_->atomTexts.size() ? state_->atomTexts[atom] : std::string();
}

bool Host::ShowsEarlierRevision(AVDoc view) const {
  const View* found = state_->LookupView(view);
  return found && found->doc && found->doc->earlierRevision;
}

int Host::LivePathCount() const { return static_cast<int>(state_->paths.size()); }
int Host::ExceptionFrameCount() const { return static_cast<int>(state_->frames.size()); }

int Host::OpenDocumentCount() const {
  int open = 0;
  // Closed documents may still be in the map, so its size would count too many.
  for (const auto& [raw, doc] : state_->documents) open += doc->open ? 1 : 0;
  return open;
}

int Host::AcquiredPageCount() const { return static_cast<int>(state_->pages.size()); }

int Host::PagesTakenFromReadAhead() const { return state_->readAheadAdopted; }
int Host::DrawsTakenFromAhead() const { return state_->aheadDrawing->taken(); }
bool Host::HoldsAheadDrawing() const { return state_->aheadDrawing->Holding(); }
int Host::DrawsTakenInTheirBitmaps() const { return state_->aheadDrawing->takenInBitmaps(); }
int Host::DrawsTakenAsGreys() const { return state_->aheadDrawing->takenAsGreys(); }
int Host::DrawsAdoptedFromReading() const { return state_->aheadDrawing->adopted(); }
void Host::FinishReadingAhead() {
  for (auto& [raw, doc] : state_->documents) state_->FinishReadAhead(doc.get());
}

size_t Host::CachedBytes() const {
  // The library tells the store's size only in its report of the store,
  // which ends "max=M, size=S, actual size=A".
  fz_context* ctx = state_->ctx;
  fz_buffer* report = nullptr;
  fz_output* out = nullptr;
  fz_var(report);
  fz_var(out);
  bool written = false;
  fz_try(ctx) {
    report = fz_new_buffer(ctx, 4096);
    out = fz_new_output_with_buffer(ctx, report);
    fz_debug_store(ctx, out);
    fz_close_output(ctx, out);
    // Reached only when the report was written and closed without an error; otherwise the text
    // stays empty and the result is 0.
    written = true;
  }
  fz_always(ctx) { fz_drop_output(ctx, out); }
  fz_catch(ctx) {}
  std::string text;
  if (written) {
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, report, &data);
    // The buffer's bytes need not end in a zero, so they are copied by length before strtoull
    // reads them.
    text.assign(reinterpret_cast<const char*>(data), length);
  }
  fz_drop_buffer(ctx, report);
  // The last match is taken, as the totals end the report. ", actual size=" does not match,
  // because "size=" must follow the comma and space directly. The 7 below skips the searched text:
  // "max=100, size=42, actual size=40" gives 42.
  const size_t at = text.rfind(", size=");
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 7, nullptr, 10);
}

Menubar& Host::Menus() { return state_->menubar; }

AVCursor Host::CurrentCursor() const { return state_->currentCursor; }

const std::set<void*>& Host::ModelessDialogs() const { return state_->modelessDialogs; }

}  // namespace viewer
