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

// What the service's texts in an error file say of the outputs: a file
// that cannot be created, or names too long for the service.
bool SaysOutputCannotBeWritten(const RunOutcome& outcome) {
  for (const ErrorFileText& file : outcome.errorFiles)
    if (file.text.find("can not be created") != std::string::npos ||
        file.text.find("made from outputBase") != std::string::npos)
      return true;
  return false;
}

int ExitCodeOf(const RunOutcome& outcome, bool privateViewer) {
  if (outcome.Complete()) return kDone;
  if (outcome.pdfNotOpened) return kPdfNotOpened;
  if (SaysOutputCannotBeWritten(outcome)) return kOutputNotWritten;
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
  // The private viewer was started with the PDF file: without a document
  // view it could not open it, and its own words follow.
  const std::string nothingWrittenWhy =
      privateViewer ? "The viewer cannot open the PDF file " + run.pdfPath + "; what it said follows." : "";
  if (!quiet) PrintOutcome(kProgram, outcome, run.options.progress, listed, nothingWrittenWhy);
  const int code = ExitCodeOf(outcome, privateViewer);
  if (code != kDone && viewer && !quiet) {
    const std::string log = viewer->Log();
    if (!log.empty()) std::fprintf(stderr, "%s: the viewer said:\n%s", kProgram, log.c_str());
  }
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
