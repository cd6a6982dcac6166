// Helpers of the automation export tests: a scratch folder with the input,
// output and working folders of one test; the real velquin-viewer program
// started headless in it as a child process, with a private runtime and
// configuration folder, reached through the real socket with the real
// velquin-dde client; and readers of what the export wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>

#include "tests/support/event_loop.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace export_test {

using namespace std::chrono_literals;

// Bounds of the waits: generous, for the sanitizer build on a busy machine.
constexpr auto kStartTimeout = 60s;
constexpr auto kExportTimeout = 300s;
constexpr auto kExitTimeout = 60s;

using ToolResult = velquin_test::ProgramResult;

// The folders of one test, under a short scratch path (socket paths are
// short): in/ for PDF files, out/ for the exports, work/ the current folder
// of the programs, run/ and config/ their XDG_RUNTIME_DIR and
// XDG_CONFIG_HOME.
class Folders {
 public:
  Folders();
  std::string In(const std::string& name) const { return (root_.Path() / "in" / name).string(); }
  std::string Out(const std::string& name) const { return (root_.Path() / "out" / name).string(); }
  std::string Work(const std::string& name) const { return (root_.Path() / "work" / name).string(); }
  std::filesystem::path Root() const { return root_.Path(); }
  std::string RuntimeDir() const { return (root_.Path() / "run").string(); }
  std::string ConfigDir() const { return (root_.Path() / "config").string(); }
  // The files (not folders) in the private folder of run/: what the runs
  // left there, sorted.
  std::vector<std::string> PrivateFiles() const;
  // The environment of the programs: this process's, with the two folders.
  QProcessEnvironment Environment() const;

 private:
  velquin_test::ScratchDir root_;
};

// Runs velquin-dde with the arguments in the folders' environment, the
// current folder work/ unless another is given, and waits for its end
// while this thread's event loop runs (so that a service of this process
// can answer).
ToolResult RunTool(const Folders& folders, const std::vector<std::string>& arguments,
                   const std::optional<std::string>& currentFolder = std::nullopt,
                   std::chrono::milliseconds timeout = kExportTimeout);

// Probes the service until it answers, at most kStartTimeout; false when
// it never did, or `alive` said the server is gone.
bool WaitForService(const Folders& folders, const std::function<bool()>& alive);

// The velquin-viewer program, headless, in the folders' environment with
// work/ as its current folder.
class Viewer {
 public:
  // Starts the viewer with the file open (none: no document view) and
  // waits until its service answers.
  Viewer(const Folders& folders, const std::optional<std::string>& pdf);
  // Stops a viewer still running.
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Ready() const { return ready_; }
  // What the viewer wrote on standard error so far (or all of it, once
  // stopped).
  std::string Errors();
  // Sends SIGTERM and waits for the end: the exit status, -1 when it did
  // not end normally in time.
  int Stop();
  // Ends it at once with SIGKILL, as a crash or the OOM killer would.
  void Kill();

 private:
  QProcess process_;
  bool ready_ = false;
  std::string errors_;
};

// The number of directories (pages) of a TIFF file as libtiff reads them,
// and as tiffinfo counts them; -1 when the file cannot be read.
int TiffPagesByLibtiff(const std::string& path);
int TiffPagesByTiffinfo(const std::string& path);

// The first bytes of a file, to tell its format; empty when unreadable.
std::string Magic(const std::string& path, size_t count = 4);

// The whole text of a file, or nullopt when there is none.
std::optional<std::string> TextOf(const std::string& path);

// A PDF file with a page tree of no pages, written correctly.
std::string EmptyPdf();

}  // namespace export_test
