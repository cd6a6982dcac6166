// velquin-viewer: the host application. Loads the plug-ins, shows its
// window (unless headless), opens the PDF file given as the active document
// view, and runs until its last window closes, File > Quit, or SIGTERM or
// SIGINT arrives; then unloads the plug-ins and exits 0.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/viewer/host.h"
#include "platform/viewer/quit_signals.h"
#include "platform/viewer/service_conflicts.h"
#include "platform/viewer/viewer_window.h"
#include "platform/viewer/viewer_windows.h"
#include "platform/win32/gdi_row_bands.h"
#include "platform/win32/private_directory.h"
#include "platform/win32/process_state.h"

namespace {

constexpr char kUsage[] =
    "usage: velquin-viewer [--headless] [--plugins DIR] [--zoom PERCENT] [--page N] [--display-depth BITS]\n"
    "                      [--threads N] [--ready-fd FD] [FILE.pdf]\n"
    "  --headless            no window; alerts and message boxes go to standard error\n"
    "  --plugins DIR         the plug-ins folder (default: plugins/ beside the program, or\n"
    "                        ../lib/velquin/plugins/ from it where it is installed)\n"
    "  --zoom PERCENT        zoom of the document view (default 100)\n"
    "  --page N              page shown, from 1 (default 1)\n"
    "  --display-depth BITS  bits per pixel of the display: 8, 16, 24 or 32 (default 32)\n"
    "  --threads N           threads that draw a page and fetch its pixels, 1 to 64\n"
    "                        (default: one per core the viewer may run on, at most 8)\n"
    "  --ready-fd FD         write one byte to the open file descriptor FD once the file\n"
    "                        is open and the automation service listens; FD stays open\n"
    "                        until the viewer ends, so its reader sees the end then\n"
    "  -v, --version         show the version\n";

struct Options {
  bool headless = false;
  std::optional<std::filesystem::path> plugins;
  double zoomPercent = 100;
  long page = 1;
  int displayDepth = 32;
  int threads = 0;   // 0: as the cores allow
  int readyFd = -1;  // -1: nobody waits for the start
  std::optional<std::string> file;
};

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "velquin-viewer: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

// A whole or decimal number filling the whole text, or nothing.
std::optional<double> NumberOf(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Refuse(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--version" || arg == "-v") {
      std::printf("velquin-viewer (Velquin) %s\n", VELQUIN_VERSION);
      std::exit(0);
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--plugins") {
      o.plugins = value();
    } else if (arg == "--zoom") {
      const auto zoom = NumberOf(value());
      if (!zoom || *zoom < viewer::kMinZoomPercent || *zoom > viewer::kMaxZoomPercent)
        Refuse("--zoom takes a percentage from 1 to 6400");
      o.zoomPercent = *zoom;
    } else if (arg == "--page") {
      const auto page = NumberOf(value());
      if (!page || *page < 1 || *page != std::floor(*page) || *page > 1e9) Refuse("--page takes a page number from 1");
      o.page = static_cast<long>(*page);
    } else if (arg == "--display-depth") {
      const auto depth = NumberOf(value());
      if (!depth || (*depth != 8 && *depth != 16 && *depth != 24 && *depth != 32))
        Refuse("--display-depth takes 8, 16, 24 or 32");
      o.displayDepth = static_cast<int>(*depth);
    } else if (arg == "--threads") {
      const auto threads = NumberOf(value());
      if (!threads || *threads < 1 || *threads > 64 || *threads != std::floor(*threads))
        Refuse("--threads takes a whole number from 1 to 64");
      o.threads = static_cast<int>(*threads);
    } else if (arg == "--ready-fd") {
      const auto fd = NumberOf(value());
      if (!fd || *fd < 3 || *fd > INT_MAX || *fd != std::floor(*fd) || ::fcntl(static_cast<int>(*fd), F_GETFD) < 0)
        Refuse("--ready-fd takes an open file descriptor from 3");
      o.readyFd = static_cast<int>(*fd);
    } else if (arg.size() > 1 && arg[0] == '-') {
      Refuse("unknown option " + arg);
    } else if (o.file) {
      Refuse("only one file can be opened");
    } else {
      o.file = arg;
    }
  }
  return o;
}

// Each page of an export takes and gives back the same large buffers (the
// drawn bitmap, its DIBs, the coder's rows). Left to the allocator's
// defaults, every one is a fresh mapping that the kernel must fault in and
// clear page by page, again for every page; kept in the heap, the next page
// reuses them. The bound is the allocator's largest: a buffer above it (a
// poster at a high resolution) is mapped and given back as before.
// The price, once per process: the TIFF writer's strip tables, made on a
// page's first rows, land in the hole of the first band's freed bitmap, so
// the next band's bitmap no longer fits there and the heap grows by the
// bitmap's excess over the band's DIB (3 MB for a 36 x 48 in page at
// 100 dpi). The allocator's defaults cost more: six 24-bit TIFF pages at
// 200 dpi fault in some 14,000 pages again on every run, a quarter more
// CPU time.
void KeepPageBuffersForReuse() {
  constexpr int kLargestPooledBuffer = 32 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargestPooledBuffer);
  mallopt(M_TRIM_THRESHOLD, 2 * kLargestPooledBuffer);
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

// In the build tree the plug-ins sit in plugins/ beside the program; in an
// installed tree in lib/velquin/plugins/ of the same prefix.
std::filesystem::path DefaultPluginFolder() {
  const std::filesystem::path beside = ProgramFolder() / "plugins";
  std::error_code ec;
  if (std::filesystem::is_directory(beside, ec)) return beside;
  return ProgramFolder().parent_path() / "lib" / "velquin" / "plugins";
}

// Into the window when there is one (so a password can be asked for and
// the file joins the recent files), else as a view without a window.
void OpenFile(viewer::Host& host, const Options& o, viewer::ViewerWindow* window) {
  const ASFixed zoom = viewer::ZoomFromPercent(o.zoomPercent);
  const int pageNum = static_cast<int>(o.page - 1);
  AVDoc view = window ? (window->OpenFile(*o.file, zoom, pageNum) ? window->ShownView() : nullptr)
                      : viewer::OpenForUser(host, *o.file, zoom, pageNum);
  if (!view) return;
  const HFT acroView = host.Table(kAcroViewHFTName);
  AVPageView pageView = reinterpret_cast<AVDocGetPageViewProc>(acroView[AVDocGetPageViewSEL])(view);
  const ASInt32 shown = reinterpret_cast<AVPageViewGetPageNumProc>(acroView[AVPageViewGetPageNumSEL])(pageView);
  const PDDoc doc = reinterpret_cast<AVDocGetPDDocProc>(acroView[AVDocGetPDDocSEL])(view);
  const ASInt32 pages = reinterpret_cast<PDDocGetNumPagesProc>(host.Table(kPDModelHFTName)[PDDocGetNumPagesSEL])(doc);
  std::fprintf(stderr, "velquin-viewer: opened %s: %d %s, showing page %d at %g %%\n", o.file->c_str(),
               static_cast<int>(pages), pages == 1 ? "page" : "pages", static_cast<int>(shown) + 1, o.zoomPercent);
}

// The one who started the viewer (velquin-export) waits on this instead of
// probing the service again and again. The descriptor is kept, closed on
// exec, so that its end tells the reader the viewer has ended. A reader
// that is gone already costs the viewer nothing: the SIGPIPE of the write
// is held back and taken, not delivered.
void AnnounceReady(int fd) {
  if (fd < 0) return;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const char ready = 1;
  ssize_t written;
  while ((written = ::write(fd, &ready, 1)) < 0 && errno == EINTR) {
  }
  if (written < 0 && errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
    const timespec now{0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  KeepPageBuffersForReuse();
  // Headless, no window is ever shown and nothing is drawn with Qt: its
  // minimal platform has no font database, where the offscreen one reads
  // every font configuration file and font cache as soon as a dialog (the
  // hidden progress dialog of each automation command) measures its text.
  if (o.headless) setenv("QT_QPA_PLATFORM", "minimal", 1);
  // Qt sees only the program name: every option is the viewer's own.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  if (!win32::SetDisplayDepth(o.displayDepth)) Refuse("the display depth cannot be set");

  // Runs killed before they could clean up leave their temporary bitmaps
  // behind; no later run would ever remove them.
  if (const int stale = win32::RemoveStaleTemporaryFiles())
    std::fprintf(stderr, "velquin-viewer: removed %d temporary files of ended runs\n", stale);

  viewer::QuitOnSignals quit;
  // Many viewers at once (one per job of GNU parallel) share the cores
  // among themselves: each is better on one thread then.
  viewer::HostConfig config;
  config.drawThreads = o.threads;
  if (o.threads) win32::SetRowBandLimit(o.threads);
  viewer::Host host(config);
  host.LoadPlugins(o.plugins ? *o.plugins : DefaultPluginFolder());
  // The windows show the plug-ins' menu items and follow the document
  // views from the start, so they come before the file.
  std::optional<viewer::ViewerWindows> windows;
  if (!o.headless) windows.emplace(host);
  if (o.file) OpenFile(host, o, windows ? windows->Current() : nullptr);
  // The service listens since the plug-ins' initialisation; a command sent
  // now waits in its socket until the event loop runs.
  AnnounceReady(o.readyFd);
  // Once the window shows: an alert of its own would come before it.
  const bool hasWindow = windows.has_value();
  QTimer::singleShot(0, [hasWindow] { viewer::ReportServicesServedElsewhere(hasWindow); });
  app.exec();
  if (quit.Received()) std::fprintf(stderr, "velquin-viewer: %s: shutting down\n", strsignal(quit.Received()));
  host.UnloadPlugins();
  return 0;
}
