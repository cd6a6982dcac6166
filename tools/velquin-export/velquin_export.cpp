// velquin-export: the one-shot export command. Exports the pages of one
// PDF file through the automation service: of a viewer of this user's that
// serves it already (the warm path), or else of a private headless viewer
// started for this command alone and stopped after it. Then checks every
// output file as velquin-dde does (run_watch.h) and exits with the codes of
// pdftoppm: 0 done, 1 the PDF file cannot be opened, 2 an output cannot be
// written, 99 anything else.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/client/run_report.h"
#include "tools/client/run_watch.h"
#include "tools/client/service_call.h"
#include "tools/velquin-export/export_options.h"
#include "tools/velquin-export/private_viewer.h"
#include "tools/velquin-export/program_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

enum ExitCode {
  kDone = 0,
  kPdfNotOpened = 1,
  kOutputNotWritten = 2,
  kOther = 99,
};

// A viewer of the user's answers a probe at once, unless it is busy with
// another export; then the command goes to a private viewer instead.
constexpr double kWarmProbeSeconds = 2;

constexpr char kProgram[] = "velquin-export";

// A disk that cannot take one block of a file is full.
constexpr size_t kRoomProbeBytes = 4096;

bool quiet = false;

void Say(const std::string& sentence) {
  if (!quiet) std::fprintf(stderr, "%s: %s\n", kProgram, sentence.c_str());
}

int Fail(int code, const std::string& sentence) {
  Say(sentence);
  return code;
}

// The viewer of this program's own, for the signal handler.
std::atomic<pid_t> viewerToStop{-1};
volatile sig_atomic_t signalled = 0;

// SIGINT, SIGTERM, SIGHUP: the private viewer ends the run after the page
// in hand and answers; the command then ends as usual, its files checked,
// and this program ends by the signal.
void OnSignal(int signal) {
  signalled = signal;
  const pid_t viewer = viewerToStop.load();
  if (viewer > 0) ::kill(viewer, SIGTERM);
}

void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// The input must be a regular file this user can read: the service would
// only say that it cannot open it.
std::optional<std::string> InputProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "The PDF file " + path + " cannot be opened: " + std::strerror(errno) + ".";
  struct stat status;
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  if (!regular) return "The PDF file " + path + " is not a regular file.";
  return std::nullopt;
}

// The service's lines in an error file that say a page's file could not
// be made: a TIFF file that cannot be created, names too long for the
// service, a bitmap file that cannot be written, the JPEG path's temporary
// bitmap that cannot be written (or read back).
constexpr const char* kOutputFailureLines[] = {"can not be created", "made from outputBase",
                                               "Error writing the bitmap file", "swap file is missing"};
// Of those, the ones a full disk gives.
constexpr const char* kFullDiskLines[] = {"Error writing the bitmap file", "swap file is missing"};
// What the engine says of a file it cannot write only in a message box, on
// the headless viewer's standard error: a TIFF page, a JPEG file that
// cannot be made or written. The run's error file then holds its line for
// a failed page alone.
constexpr const char* kWriteFailureMessages[] = {"Possible not enough space to save the TIFF file",
                                                 "JpegFile :", "Output file write error"};
// The engine's lines for a page that cannot be converted, whatever else
// failed after.
constexpr const char* kPageFaultLines[] = {"Suspected Bad PDF file", "resolution you chose is too high"};

template <size_t N>
bool HoldsAny(const std::string& text, const char* const (&sentences)[N]) {
  for (const char* sentence : sentences)
    if (text.find(sentence) != std::string::npos) return true;
  return false;
}

template <size_t N>
bool ErrorFilesSay(const RunOutcome& outcome, const char* const (&sentences)[N]) {
  for (const ErrorFileText& file : outcome.errorFiles)
    if (HoldsAny(file.text, sentences)) return true;
  return false;
}

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Whether the folder takes a block of bytes now: a file without a name is
// made there, written and dropped. False only when the write is refused for
// want of room (a full disk, a quota, a file size limit); a folder that
// cannot make such files is taken to have room.
bool FolderHasRoom(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return !NoRoom(errno);
  static const char kBlock[kRoomProbeBytes] = {};
  ssize_t written;
  do written = ::write(fd, kBlock, sizeof kBlock);
  while (written < 0 && errno == EINTR);
  const bool full = written < 0 && NoRoom(errno);
  ::close(fd);
  return !full;
}

// Why the run could not write its files, told from the files, from what the
// private viewer said (viewerLog, empty for the user's own viewer) and, when
// those say nothing, from the output folder's room.
enum class WriteFault { None, Output, FullDisk };

WriteFault WriteFaultOf(const RunOutcome& outcome, const std::string& viewerLog, const std::string& outputFolder) {
  if (ErrorFilesSay(outcome, kPageFaultLines)) return WriteFault::None;
  // A file begun and not finished, or the engine's word: the disk is full.
  if (ErrorFilesSay(outcome, kFullDiskLines) || HoldsAny(viewerLog, kWriteFailureMessages) || outcome.AnyBegun())
    return WriteFault::FullDisk;
  if (ErrorFilesSay(outcome, kOutputFailureLines)) return WriteFault::Output;
  // So full that not even an error file or the viewer's words could be
  // written.
  if (!outcome.missing.empty() && !FolderHasRoom(outputFolder)) return WriteFault::FullDisk;
  return WriteFault::None;
}

// Names the file the run stopped at, when nothing else stands at its name
// (PrintOutcome says so then); empty otherwise. Never raises, short of
// memory exhaustion.
std::string FullDiskSentence(const RunOutcome& outcome) {
  if (outcome.missing.empty()) return "An output file could not be written: is the disk full?";
  const std::string& path = outcome.missing.front().path;
  const FileStamp stamp = StampOf(path);
  if (stamp.exists && !stamp.regular) return {};
  return path + " could not be written: is the disk full?";
}

int ExitCodeOf(const RunOutcome& outcome, bool privateViewer, WriteFault fault) {
  if (outcome.Complete()) return kDone;
  if (outcome.pdfNotOpened) return kPdfNotOpened;
  if (fault != WriteFault::None) return kOutputNotWritten;
  if (!outcome.errorFiles.empty() || outcome.unnamedRefusal) return kOther;
  // No error file and nothing begun: the private viewer has no document
  // view, which means it could not open the file it was started with.
  if (outcome.NothingBegunUnsaid()) return privateViewer ? kPdfNotOpened : kOther;
  return kOutputNotWritten;
}

// Seconds as the user gave them: "2", "0.5", not "2.000000".
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

struct Run {
  ExportOptions options;
  std::string pdfPath;
  std::string outputBase;
  std::string command;
  Clock::time_point deadline;
};

// Sends the command to whichever service this process's client reaches,
// and checks the outputs.
int SendAndCheck(const Run& run, bool privateViewer, const PrivateViewer* viewer) {
  ServiceCall call;
  call.command = run.command;
  call.timeoutSeconds = std::max(0.001, std::chrono::duration<double>(run.deadline - Clock::now()).count());
  std::optional<RunWatch> watch;
  std::optional<OutputProgress> progress;
  const ServiceAnswer answer = CallService(call, [&] {
    watch.emplace(run.command);
    if (run.options.progress && !quiet) progress.emplace(*watch);
  });
  const size_t listed = progress ? progress->Stop() : 0;
  if (!answer.answered) {
    if (answer.failure.failure == win32::DdeFailure::TimedOut)
      return Fail(kOther, "The export did not end within " + SecondsText(run.options.timeoutSeconds) + " s.");
    return Fail(kOther, "The automation service failed: " + answer.failure.text);
  }
  const RunOutcome outcome = watch->Finish();
  const std::string log = viewer && !outcome.Complete() ? viewer->Log() : "";
  // The private viewer has the PDF file open as its document: when it says
  // that the file has no page, there is nothing to export.
  const bool noPage = privateViewer && log.find("opened " + run.pdfPath + ": 0 pages") != std::string::npos;
  const WriteFault fault =
      noPage ? WriteFault::None
             : WriteFaultOf(outcome, log, std::filesystem::path(run.outputBase).parent_path().string());
  // Why the outputs are missing, when the files do not say.
  const std::string why = noPage                          ? "The PDF file " + run.pdfPath + " has no page."
                          : fault == WriteFault::FullDisk ? FullDiskSentence(outcome)
                                                          : "";
  // Nothing written and no error file: besides the above, the private
  // viewer, started with the PDF file, has no document view because it
  // could not open it; its own words follow.
  std::string nothingWrittenWhy = why;
  if (why.empty() && fault != WriteFault::None)
    nothingWrittenWhy = "The viewer could not write the first output file.";
  else if (why.empty() && privateViewer)
    nothingWrittenWhy = "The viewer cannot open the PDF file " + run.pdfPath + "; what it said follows.";
  if (!quiet) PrintOutcome(kProgram, outcome, run.options.progress, listed, nothingWrittenWhy);
  if (!why.empty() && !outcome.NothingBegunUnsaid()) Say(why);
  const int code = noPage ? kOther : ExitCodeOf(outcome, privateViewer, fault);
  // Stopped by the user, the viewer's words would only say so again.
  if (signalled)
    Say("Stopped after the page in hand; the files written are whole.");
  else if (code != kDone && !log.empty() && !quiet)
    std::fprintf(stderr, "%s: the viewer said:\n%s", kProgram, log.c_str());
  return code;
}

int Export(const Run& run) {
  if (!run.options.privateViewer) {
    ServiceCall probe;
    probe.probe = true;
    probe.timeoutSeconds = kWarmProbeSeconds;
    if (CallService(probe).answered) return SendAndCheck(run, false, nullptr);
  }
  const ViewerPathsOrError found = FindViewer();
  if (!found.paths) return Fail(kOther, found.error);
  PrivateViewer viewer;
  CatchSignals();
  const bool started = viewer.Start(*found.paths, run.pdfPath, run.deadline, run.options.threads);
  viewerToStop = viewer.pid();
  if (signalled) return kOther;
  if (!started) {
    const std::string log = viewer.Log();
    return Fail(kOther, viewer.error() + (log.empty() ? "" : " It said:\n" + log));
  }
  const int code = SendAndCheck(run, true, &viewer);
  viewerToStop = -1;
  viewer.Stop();
  return code;
}

int Main(int argc, char** argv) {
  Run run;
  if (const std::optional<std::string> wrong = ParseExportOptions(argc, argv, &run.options)) {
    quiet = run.options.quiet;
    return Fail(kOther, *wrong + ".\nTry 'velquin-export --help'.");
  }
  quiet = run.options.quiet;
  if (run.options.help) {
    std::fputs(kExportHelp, stdout);
    return kDone;
  }
  if (run.options.version) {
    std::printf("velquin-export (Velquin) %s\n", VELQUIN_VERSION);
    return kDone;
  }
  run.deadline = Clock::now() +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(run.options.timeoutSeconds));
  // The service resolves relative names in its own current folder.
  std::error_code ec;
  run.pdfPath = std::filesystem::absolute(run.options.pdf, ec).string();
  run.outputBase = std::filesystem::absolute(run.options.outputBase, ec).string();
  if (ec) return Fail(kOther, "The current folder cannot be read: " + ec.message() + ".");
  if (const std::optional<std::string> problem = InputProblem(run.pdfPath)) return Fail(kPdfNotOpened, *problem);
  // A command's fields are ended by commas and cannot hold one.
  if (run.pdfPath.find(',') != std::string::npos)
    return Fail(kPdfNotOpened, "The PDF file's path " + run.pdfPath + " holds a comma, which no command can carry.");
  // "out/" or "." would give hidden files ".001.jpg" inside the folder.
  if (const std::string name = std::filesystem::path(run.options.outputBase).filename().string();
      name.empty() || name == "." || name == "..")
    return Fail(
        kOther,
        "OUTBASE " + run.options.outputBase + " names a folder, not the output files: add their name, as in " +
            (std::filesystem::path(run.options.outputBase) / std::filesystem::path(run.options.pdf).stem()).string() +
            ".");
  if (run.outputBase.find(',') != std::string::npos)
    return Fail(kOutputNotWritten, "OUTBASE " + run.outputBase + " holds a comma, which no command can carry.");
  if (run.pdfPath.size() > kMaxDdePdfPathChars)
    return Fail(kPdfNotOpened, "The PDF file's path holds more than " + std::to_string(kMaxDdePdfPathChars) +
                                   " characters, the service's limit.");
  if (!DdeRunErrorFileName(run.outputBase) ||
      !DdePageFileName(run.outputBase, 0, 1, FormatKindOf(run.options.compression)))
    return Fail(kOutputNotWritten, "OUTBASE is too long for the names of the service's files (at most " +
                                       std::to_string(MaxDdeNameChars) + " characters each).");
  run.command = ExportCommand(run.options, run.pdfPath, run.outputBase);
  if (const std::optional<std::string> problem = OutputFolderProblem(ParseDdeExportCommand(run.command)))
    return Fail(kOutputNotWritten, *problem);
  return Export(run);
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Main(argc, argv);
  if (signalled) {
    // Ended by the signal, once the viewer is stopped and its folder gone.
    ::signal(signalled, SIG_DFL);
    ::raise(signalled);
  }
  return code;
}
