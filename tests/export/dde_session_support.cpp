/*
 * Backs the export tests with real child processes and with independent readings of the files they
 * write. A Folders object supplies the environment and the working folder, and the viewer and the
 * client must share it to find the same service. Viewer starts the server, then WaitForService
 * runs the client as a probe through RunTool until one succeeds. Standard error gathers in the
 * Viewer across calls, so it can still be read after the process has ended.
 */
#include "dde_session_support.h"

#include <tiffio.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace export_test {

namespace {

const QString kViewerProgram = QStringLiteral(VELQUIN_BIN_DIR "/velquin-viewer");
const QString kToolProgram = QStringLiteral(VELQUIN_BIN_DIR "/velquin-dde");

}  // namespace

Folders::Folders() {
  for (const char* folder : {"in", "out", "work", "run", "config"})
    std::filesystem::create_directory(root_.Path() / folder);
}

std::vector<std::string> Folders::PrivateFiles() const {
  std::vector<std::string> files;
  // With an error code, a folder that does not exist gives an empty list instead of an exception.
  std::error_code ec;
  const std::filesystem::path folder = root_.Path() / "run" / ("velquin-" + std::to_string(::getuid()));
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (!entry.is_directory()) files.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(files.begin(), files.end());
  return files;
}

QProcessEnvironment Folders::Environment() const {
  // Starts from the inherited variables, so PATH and the like survive; the inserts below replace
  // inherited values of the same name.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(RuntimeDir()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(ConfigDir()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  return environment;
}

ToolResult RunTool(const Folders& folders, const std::vector<std::string>& arguments,
                   const std::optional<std::string>& currentFolder, std::chrono::milliseconds timeout) {
  QProcess process;
  process.setProcessEnvironment(folders.Environment());
  process.setWorkingDirectory(QString::fromStdString(currentFolder.value_or(folders.Work(""))));
  return velquin_test::RunWhilePumping(process, kToolProgram, velquin_test::ArgumentList(arguments), timeout);
}

bool WaitForService(const Folders& folders, const std::function<bool()>& alive) {
  QElapsedTimer timer;
  timer.start();
  // The limit is checked only between probes, so one begun just before it can still run on for up
  // to its own 30 s.
  while (timer.elapsed() < std::chrono::milliseconds(kStartTimeout).count()) {
    if (RunTool(folders, {"--probe", "--timeout", "5"}, std::nullopt, 30s).exitCode == 0) return true;
    // Asked only after a failed probe, so a dead server ends the wait early.
    if (!alive()) return false;
    // The condition never holds, making this a 100 ms pause that keeps events flowing, which
    // QProcess needs to notice that its child has ended.
    velquin_test::PumpUntil([] { return false; }, 100ms);
  }
  return false;
}

Viewer::Viewer(const Folders& folders, const std::optional<std::string>& pdf) {
  process_.setProcessEnvironment(folders.Environment());
  process_.setWorkingDirectory(QString::fromStdString(folders.Work("")));
  std::vector<std::string> arguments = {"--headless"};
  if (pdf) arguments.push_back(*pdf);
  process_.start(kViewerProgram, velquin_test::ArgumentList(arguments));
  if (!process_.waitForStarted(10000)) return;
  ready_ = WaitForService(folders, [this] { return process_.state() == QProcess::Running; });
}

Viewer::~Viewer() {
  if (process_.state() != QProcess::NotRunning) Stop();
}

std::string Viewer::Errors() {
  // Reading drains QProcess's buffer, hence the appending: a later call still returns the earlier
  // text.
  errors_ += process_.readAllStandardError().toStdString();
  return errors_;
}

int Viewer::Stop() {
  if (process_.state() == QProcess::NotRunning) return -1;
  process_.terminate();  // SIGTERM
  if (!process_.waitForFinished(static_cast<int>(std::chrono::milliseconds(kExitTimeout).count()))) {
    process_.kill();
    process_.waitForFinished(5000);
    Errors();
    return -1;
  }
  Errors();
  // After a death by signal the exit code means nothing, so it is not passed on.
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void Viewer::Kill() {
  process_.kill();  // SIGKILL
  process_.waitForFinished(static_cast<int>(std::chrono::milliseconds(kExitTimeout).count()));
  Errors();
}

int TiffPagesByLibtiff(const std::string& path) {
  // libtiff reports what it cannot read through its handlers; the count
  // says it all here.
  const TIFFErrorHandler previous = TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  int pages = -1;
  if (tiff) {
    pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
  }
  // The handler is global to the process, so the earlier one is put back for other users of
  // libtiff.
  TIFFSetWarningHandler(previous);
  return pages;
}

int TiffPagesByTiffinfo(const std::string& path) {
  std::string printed;
  if (velquin_test::RunProgram({"tiffinfo", path}, &printed) != 0) return -1;
  int pages = 0;
  for (size_t at = printed.find("TIFF Directory at offset"); at != std::string::npos;
       at = printed.find("TIFF Directory at offset", at + 1))
    ++pages;
  return pages;
}

std::string Magic(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // A short file sets the stream's fail state but keeps what was read: 2 bytes with count 4 give a
  // string of 2.
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

std::optional<std::string> TextOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string EmptyPdf() {
  const std::string objects[] = {"<< /Type /Pages /Kids [] /Count 0 >>", "<< /Type /Catalog /Pages 1 0 R >>"};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::size(objects); ++i) {
    // Offsets are taken just before each object is added: 9 after the header line, then 61,
    // leaving the xref table at 110.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The 3 counts the free entry 0 and both objects; it and /Size must change if an object is
  // added.
  out += "xref\n0 3\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    // Each entry must be exactly 20 bytes, which is why a space precedes the newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size 3 /Root 2 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace export_test
