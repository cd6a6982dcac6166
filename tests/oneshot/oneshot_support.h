// Helpers of the velquin-export tests: a scratch folder with in/, out/ and
// the programs' private runtime (run/) and configuration (config/) folders,
// and the real velquin-export and velquin-viewer programs run in it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QProcess>

#include "tests/support/event_loop.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tools/client/image_check.h"

// Pixel sizes in test messages: "1275 x 1650".
inline void PrintTo(const PixelSize& size, std::ostream* out) { *out << size.width << " x " << size.height; }

namespace oneshot_test {

using namespace std::chrono_literals;
using ToolResult = velquin_test::ProgramResult;

// Bounds of the waits: generous, for the sanitizer build on a busy machine.
constexpr auto kRunTimeout = 300s;

const std::string kExportProgram = VELQUIN_BIN_DIR "/velquin-export";
const std::string kViewerProgram = VELQUIN_BIN_DIR "/velquin-viewer";

class Folders {
 public:
  Folders();
  std::string In(const std::string& name) const { return (root_.Path() / "in" / name).string(); }
  std::string Out(const std::string& name) const { return (root_.Path() / "out" / name).string(); }
  std::string RuntimeDir() const { return (root_.Path() / "run").string(); }
  std::filesystem::path Root() const { return root_.Path(); }
  // This process's environment with the two private folders.
  QProcessEnvironment Environment() const;
  // A PDF file in in/ with the pages; its path.
  std::string Pdf(const std::string& name, const std::vector<velquin_test::PdfPage>& pages) const;

 private:
  velquin_test::ScratchDir root_;
};

// Runs velquin-export with the arguments in the folders' environment, the
// current folder the scratch root, while the event loop runs. Leading
// arguments "--program" PATH run the copy at PATH instead of the built one.
ToolResult RunExport(const Folders& folders, std::vector<std::string> arguments);

// velquin-export started and left to run, for runs at the same time; with
// ownProcessGroup in a process group of its own, which its viewer shares,
// as a shell's job has.
std::unique_ptr<QProcess> StartExport(const Folders& folders, const std::vector<std::string>& arguments,
                                      bool ownProcessGroup = false);

// The TIFF compression of each page of a file; empty when unreadable.
std::vector<int> TiffCompressions(const std::string& path);

// `pages` letter pages (612 x 792 points) saying "Page i"; with `landscape`
// 792 x 612, so that two documents' outputs differ in size.
std::vector<velquin_test::PdfPage> Letters(int pages, bool landscape = false);

}  // namespace oneshot_test
