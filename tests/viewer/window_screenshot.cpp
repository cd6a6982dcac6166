// Makes docs/viewer.png: the viewer's window on the offscreen platform,
// showing a document at 100 % with the plug-ins of a folder loaded, grabbed
// to a PNG file.
//
//   velquin_window_screenshot PLUGINS_DIR FILE.pdf OUTPUT.png
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/viewer/host.h"
#include "platform/viewer/viewer_window.h"
#include "platform/viewer/viewer_windows.h"

namespace {

// Wide and tall enough for a US-letter page whole at 100 %.
constexpr int kWidth = 700;
constexpr int kHeight = 900;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: velquin_window_screenshot PLUGINS_DIR FILE.pdf OUTPUT.png\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  viewer::Host host;
  host.LoadPlugins(argv[1]);
  if (host.Plugins().empty()) {
    std::fprintf(stderr, "velquin_window_screenshot: no plug-in in %s\n", argv[1]);
    return 1;
  }
  int status = 1;
  {
    viewer::ViewerWindows windows(host);
    viewer::ViewerWindow& window = *windows.Current();
    window.resize(kWidth, kHeight);
    if (viewer::OpenForUser(host, argv[2], fixedOne, 0)) {
      QApplication::processEvents();
      status = window.grab().save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
      if (status) std::fprintf(stderr, "velquin_window_screenshot: cannot write %s\n", argv[3]);
    }
  }
  host.UnloadPlugins();
  return status;
}
