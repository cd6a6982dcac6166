/*
 * Gives each test its own folder tree and runs the export program inside it. A Folders object
 * makes the tree and supplies the environment that points a child process at it; RunExport and
 * StartExport both apply that environment and use the root as working directory, so relative names
 * resolve there. RunExport returns a finished result, while StartExport hands over a process that
 * may still be running.
 */
#include "oneshot_support.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/scratch_dir.h"

namespace oneshot_test {

Folders::Folders() {
  for (const char* folder : {"in", "out", "run", "config"}) std::filesystem::create_directory(root_.Path() / folder);
  // The XDG convention wants the runtime folder accessible to its owner alone, whatever the umask
  // gave.
  std::filesystem::permissions(root_.Path() / "run", std::filesystem::perms::owner_all);
}

QProcessEnvironment Folders::Environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(RuntimeDir()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString((root_.Path() / "config").string()));
  // Qt's offscreen platform needs no display server.
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  return environment;
}

std::string Folders::Pdf(const std::string& name, const std::vector<velquin_test::PdfPage>& pages) const {
  const std::string path = In(name);
  velquin_test::WriteFile(path, velquin_test::MakePdf(pages));
  return path;
}

ToolResult RunExport(const Folders& folders, std::vector<std::string> arguments) {
  std::string program = kExportProgram;
  // Both leading arguments are erased, so {"--program", "/p/x", "a.pdf"} runs /p/x with just
  // "a.pdf".
  if (arguments.size() >= 2 && arguments[0] == "--program") {
    program = arguments[1];
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  QProcess process;
  process.setProcessEnvironment(folders.Environment());
  process.setWorkingDirectory(QString::fromStdString(folders.Root().string()));
  return velquin_test::RunWhilePumping(process, QString::fromStdString(program), velquin_test::ArgumentList(arguments),
                                       kRunTimeout);
}

std::unique_ptr<QProcess> StartExport(const Folders& folders, const std::vector<std::string>& arguments,
                                      bool ownProcessGroup) {
  auto process = std::make_unique<QProcess>();
  // Runs in the child before exec; the group id becomes the child's pid, so kill(-pid) reaches its
  // descendants in that group too.
  if (ownProcessGroup) process->setChildProcessModifier([] { ::setpgid(0, 0); });
  process->setProcessEnvironment(folders.Environment());
  process->setWorkingDirectory(QString::fromStdString(folders.Root().string()));
  process->start(QString::fromStdString(kExportProgram), velquin_test::ArgumentList(arguments));
  return process;
}

std::vector<int> TiffCompressions(const std::string& path) {
  std::vector<int> compressions;
  // The handler is global to the process, hence the restore below.
  const TIFFErrorHandler previous = TIFFSetWarningHandler(nullptr);
  if (TIFF* tiff = TIFFOpen(path.c_str(), "r")) {
    do {
      uint16_t compression = 0;
      TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
      compressions.push_back(compression);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
  }
  TIFFSetWarningHandler(previous);
  return compressions;
}

std::vector<velquin_test::PdfPage> Letters(int pages, bool landscape) {
  std::vector<velquin_test::PdfPage> letters = velquin_test::NumberedPages(pages);
  if (landscape)
    for (velquin_test::PdfPage& page : letters) std::swap(page.width, page.height);
  return letters;
}

}  // namespace oneshot_test
