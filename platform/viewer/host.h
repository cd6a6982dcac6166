// The viewer's host: one object that owns everything a plug-in reaches
// through the host function tables (the PDF library's context, atoms,
// exception frames, the six tables, plug-ins, documents, pages, views and
// the menubar model). The tables' entries are plain procedures; they reach
// the one live Host through a process-wide pointer, set while it exists.
//
// Only one Host exists at a time. It runs on the user-interface thread.
// Its own members never raise a host error; of the tables' entries,
// PDDocOpen, PDDocAcquirePage and PDPageDrawContentsToWindow raise.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sdk/handshake.h"
#include "platform/sdk/host_procs.h"

namespace viewer {

class Menubar;
struct HostState;

// What the host offers: the handshake version passed to PlugInMain and the
// version of each function table. A table left empty is not offered at all.
// ASExtensionMgrGetHFT serves a table when the requested major version
// equals the offered one and the requested minor version is at most the
// offered one.
struct HostConfig {
  ASVersion handshakeVersion = HANDSHAKE_V0200;
  ASVersion coreVersion = HFTVersion(2, 0);  // Core reaches the plug-in in the setup data
  std::optional<ASVersion> acroSupportVersion = HFTVersion(2, 2);
  std::optional<ASVersion> cosVersion = HFTVersion(2, 2);
  std::optional<ASVersion> pdModelVersion = HFTVersion(2, 2);
  std::optional<ASVersion> acroViewVersion = HFTVersion(2, 2);
  std::optional<ASVersion> winVersion = HFTVersion(2, 2);
  // Threads that draw one update rectangle of a page with images: 0
  // chooses one per core this process may run on (at most 8); fewer for
  // small rectangles (draw_strips_impl.h says which pages use one).
  int drawThreads = 0;
  // Whether the plug-in's next draw call is guessed and drawn ahead on a
  // worker while it codes the last one (off: every call draws in place).
  bool drawAhead = true;
  // Whether the plug-in's whole-bitmap calls for a page of greys alone are
  // drawn in greys (off: in colour, as every other call).
  bool drawGreys = true;
};

// One call of ASExtensionMgrGetHFT, as logged by the host.
struct TableRequest {
  std::string name;
  ASVersion version = 0;
  bool served = false;
};

// How far binding one plug-in came. A plug-in that fails a step is
// reported on standard error and unloaded; a bound one stays in the host
// until UnloadPlugins.
struct PluginBinding {
  enum class Step {
    Load,       // the file could not be loaded, or has no PlugInMain
    Entry,      // PlugInMain answered false
    Setup,      // the setup procedure answered false (or gave no handshake callback)
    Handshake,  // the handshake callback answered false
    Bound,      // every step succeeded
  };
  std::string path;  // the file, or the label of an entry point bound in-process
  Step reached = Step::Load;
  ASUns32 answeredVersion = 0;  // what PlugInMain wrote as the plug-in's handshake version
  ExtensionID extensionID = nullptr;
  ASCallback handshakeCallback = nullptr;  // from the setup data
  PIHandshakeData_V0200 handshake{};       // as the handshake callback left it
  std::string extensionName;               // the text of handshake.extensionName
  bool initialised = false;                // the initialisation callback answered true
  bool Bound() const { return reached == Step::Bound; }
};

class Host {
 public:
  // Makes the host and its tables. Throws std::logic_error when another
  // Host exists and std::runtime_error when the PDF library cannot start.
  explicit Host(HostConfig config = {});
  // Unloads the plug-ins (unload callbacks, then the files), closes every
  // view, page and document.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The live Host, or null.
  static Host* Current();

  // A table as the host offers it (by its published name, "Core" ... "Win"),
  // or null when the configuration leaves it out. Never raises.
  HFT Table(const std::string& name) const;
  // Every ASExtensionMgrGetHFT call so far, in order.
  const std::vector<TableRequest>& TableRequests() const;

  // The atom of a text, as ASAtomFromString gives it; the text of an atom
  // (empty for one the host never made).
  ASAtom Atom(const std::string& text);
  std::string AtomText(ASAtom atom) const;

  // Plug-ins. LoadPlugin loads one file and binds it (PlugInMain, setup,
  // handshake); BindEntryPoint does the same with an entry point already
  // in the process. Neither calls the initialisation callback: InitPlugins
  // does, for every bound plug-in not yet initialised. LoadPlugins loads
  // every *.so of a folder (in name order), then calls InitPlugins. Each
  // bound plug-in is reported on standard error with its extension name
  // and path; each failure too. Never raise.
  PluginBinding LoadPlugin(const std::filesystem::path& file);
  PluginBinding BindEntryPoint(PlugInMainProc entryPoint, const std::string& label);
  void LoadPlugins(const std::filesystem::path& folder);
  void InitPlugins();
  // Calls each plug-in's unload callback (last loaded first), withdraws its
  // menu items, then unloads its file. Never raises.
  void UnloadPlugins();
  std::vector<PluginBinding> Plugins() const;

  // Opens a PDF file as the active document view at a zoom (0x10000 is
  // 100 %) showing a 0-based page (kept in range). Returns null and sets
  // *error to a sentence saying why when the file cannot be opened. A file
  // that needs a password opens with the right one (its user or owner
  // password); without it, or with a wrong one, *needsPassword is set too.
  AVDoc OpenDocumentView(const std::string& path, ASFixed zoom, int pageNum, std::string* error,
                         const char* password = nullptr, bool* needsPassword = nullptr);
  // Closes a view and the document it shows. Never raises.
  void CloseDocumentView(AVDoc view);
  // True when the view shows its file's revision before a damaged last
  // update (the file as a whole had no page); false for any other view and
  // for a handle that is not a view. Never raises.
  bool ShowsEarlierRevision(AVDoc view) const;
  // Calls the listener after the active document view changes: a view
  // opened (by a plug-in, or by OpenDocumentView, which calls it once more
  // when the view has its zoom and page) or closed. An empty listener stops
  // the calls. The listener runs inside whatever call changed the view, a
  // plug-in's included, so it must not raise. Never raises.
  void SetActiveViewListener(std::function<void()> listener);
  // Every document view, in the order they opened.
  std::vector<AVDoc> Views() const;
  // Makes a view the active one (AVAppGetActiveDoc), or none with null; a
  // handle that is not a view is ignored. Calls no listener. Never raises.
  void SetActiveView(AVDoc view);
  // Changes what a page view shows; a page number out of range is ignored.
  void SetZoom(AVPageView pageView, ASFixed zoom);
  void SetPageNum(AVPageView pageView, int pageNum);

  // Resources that callers must give back: host path objects not yet
  // released, documents not yet closed, pages not yet released.
  int LivePathCount() const;
  int OpenDocumentCount() const;
  int AcquiredPageCount() const;
  // Exception frames pushed and not yet popped.
  int ExceptionFrameCount() const;
  // Pages the plug-in acquired that were read ahead while it worked on the
  // page before.
  int PagesTakenFromReadAhead() const;
  // The plug-in's draw calls whose pixels were drawn ahead, and whether a
  // drawing ahead is held now.
  int DrawsTakenFromAhead() const;
  bool HoldsAheadDrawing() const;
  // Of those, the calls drawn ahead in the memory their bitmap then took.
  int DrawsTakenInTheirBitmaps() const;
  // Of those, the calls drawn in greys (the page draws alike in greys).
  int DrawsTakenAsGreys() const;
  // Calls drawn by the worker that read their page ahead (asked for before
  // it was read), then held as a drawing ahead.
  int DrawsAdoptedFromReading() const;
  // Waits until every page being read ahead is read, so that what a draw
  // call may draw ahead does not depend on how far a worker got.
  void FinishReadingAhead();
  // Bytes the PDF library keeps cached for later draws (decoded images,
  // fonts).
  size_t CachedBytes() const;

  Menubar& Menus();
  // The cursor last made current with AVSysSetCursor (null: the arrow).
  AVCursor CurrentCursor() const;
  // The dialogs handed over with WinAppRegisterModelessDialog.
  const std::set<void*>& ModelessDialogs() const;

 private:
  std::unique_ptr<HostState> state_;
};

}  // namespace viewer
