// velquin-dde: sends one execute command to an automation service and
// prints the answer, or probes whether the service answers. After the
// answer it reports the error files that the command's export run wrote.
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/dde.h"
#include "platform/win32/dde_wire.h"
#include "plugin/export/dde_command.h"

namespace {

constexpr char kDefaultService[] = "VEZADUVAVOZI";
// The server accepts any topic; this is the one DDE clients name by custom.
constexpr char kDefaultTopic[] = "System";
// The answer comes only when the whole export has ended, and a large
// document at a high resolution takes minutes.
constexpr double kDefaultTimeoutSeconds = 600;
// A day is more than any export takes; it also keeps the milliseconds
// within a 32-bit count.
constexpr double kMaxTimeoutSeconds = 86400;
// Error files hold a few lines; a larger one is reported by its first bytes.
constexpr size_t kMaxReportedBytes = 64 * 1024;

enum ExitCode {
  kAnswered = 0,   // the service answered (the answer is printed), or is up
  kFailed = 1,     // the server went away before answering, or a system call failed
  kUsage = 2,      // the command line is wrong
  kNoService = 3,  // no server offers the service
  kRefused = 4,    // the server refused the conversation, or is another user's
  kTimedOut = 5,   // no answer within the time-out
  kRunFailed = 6,  // the export run wrote an error file, or the command cannot be run
};

constexpr char kHelp[] =
    "Usage: velquin-dde [--service NAME] [--topic NAME] [--timeout SECONDS] COMMAND\n"
    "       velquin-dde --probe [--service NAME] [--topic NAME] [--timeout SECONDS]\n"
    "       velquin-dde --help\n"
    "\n"
    "Sends COMMAND as one execute transaction to the automation service and\n"
    "prints the server's answer word. The export's own outcome is written to its\n"
    "error files, not to the answer: after the answer, each error file of the\n"
    "command that was written while it ran (its time or size changed) is named on\n"
    "standard error with its new text, and the exit status is 6. The files are\n"
    "outputBase.err and the PDF path up to \".pdf\" followed by \".err\" (\".err\"\n"
    "without \".pdf\"); relative names are looked for in this program's current\n"
    "folder, while the viewer resolves them in its own. With --probe, opens and\n"
    "closes a conversation without a command, to learn whether the service answers.\n"
    "\n"
    "A command of the Velquin service has eight fields, each ended by a comma:\n"
    "  pdfPath,outputBase,dpi,compression,black,colorOutput,colorBits,multiPage,\n"
    "for example\n"
    "  velquin-dde '/in/report.pdf,/out/report,200,JPEG,0,1,24,0,'\n"
    "\n"
    "Options:\n"
    "  --service NAME     the service (default VEZADUVAVOZI; letters, digits, '_', '-', '.')\n"
    "  --topic NAME       the conversation's topic (default System)\n"
    "  --timeout SECONDS  how long to wait for the service, in all (default 600;\n"
    "                     the answer comes only when the export has ended)\n"
    "  --probe            connect and disconnect only\n"
    "  --help             show this text\n"
    "\n"
    "Exit status:\n"
    "  0  the service answered (the answer is printed), or with --probe: it is up\n"
    "  1  the server went away before answering, or a system call failed\n"
    "  2  the command line is wrong\n"
    "  3  no server offers the service\n"
    "  4  the server refused the conversation, or belongs to another user\n"
    "  5  no answer within the time-out\n"
    "  6  the export run wrote an error file (its new text is printed), or the\n"
    "     command has a field beyond its limit and no error file can be named\n";

struct Options {
  std::string service = kDefaultService;
  std::string topic = kDefaultTopic;
  double timeoutSeconds = kDefaultTimeoutSeconds;
  bool probe = false;
  bool help = false;
  std::optional<std::string> command;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "velquin-dde: %s\nTry 'velquin-dde --help'.\n", message.c_str());
  return kUsage;
}

std::optional<double> ParseSeconds(const std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxTimeoutSeconds)
    return std::nullopt;
  return seconds;
}

// Fills options; answers an exit code when the command line is wrong.
std::optional<int> Parse(int argc, char** argv, Options* options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        options->help = true;
        continue;
      }
      if (arg == "--probe") {
        options->probe = true;
        continue;
      }
      std::string_view name = arg;
      std::optional<std::string> value;
      if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = std::string(arg.substr(equals + 1));
      }
      if (name != "--service" && name != "--topic" && name != "--timeout")
        return UsageError("unknown option " + std::string(arg) + ".");
      if (!value) {
        if (i + 1 >= argc) return UsageError(std::string(name) + " needs a value.");
        value = argv[++i];
      }
      if (name == "--service") {
        options->service = *value;
      } else if (name == "--topic") {
        options->topic = *value;
      } else if (std::optional<double> seconds = ParseSeconds(*value)) {
        options->timeoutSeconds = *seconds;
      } else {
        return UsageError("--timeout needs a number of seconds above 0 and at most 86400, not \"" + *value + "\".");
      }
      continue;
    }
    if (options->command) return UsageError("only one command may be given (quote it as one argument).");
    options->command = std::string(arg);
  }
  if (options->help) return std::nullopt;
  if (options->probe && options->command) return UsageError("--probe takes no command.");
  if (!options->probe && !options->command) return UsageError("a command is needed (or --probe).");
  if (options->command && options->command->size() + 1 > win32::kMaxExecuteBytes)
    return UsageError("the command is longer than " + std::to_string(win32::kMaxExecuteBytes - 1) + " bytes.");
  return std::nullopt;
}

int ExitCodeOf(win32::DdeFailure failure) {
  switch (failure) {
    case win32::DdeFailure::InvalidParameter:
      return kUsage;
    case win32::DdeFailure::NoService:
      return kNoService;
    case win32::DdeFailure::Refused:
      return kRefused;
    case win32::DdeFailure::TimedOut:
      return kTimedOut;
    case win32::DdeFailure::None:
    case win32::DdeFailure::NotProcessed:
    case win32::DdeFailure::ServerGone:
    case win32::DdeFailure::Unavailable:
    case win32::DdeFailure::System:
      break;
  }
  return kFailed;
}

int Failure(DWORD instance, const Options& options) {
  const win32::DdeErrorDetail detail = win32::DdeLastErrorDetail(instance);
  // The library counts the time of its own call; the user set the whole.
  if (detail.failure == win32::DdeFailure::TimedOut)
    std::fprintf(stderr, "velquin-dde: The service %s did not answer within %g s.\n", options.service.c_str(),
                 options.timeoutSeconds);
  else
    std::fprintf(stderr, "velquin-dde: %s\n", detail.text.c_str());
  return ExitCodeOf(detail.failure);
}

const char* Meaning(DWORD word) {
  if (word & DDE_FACK) return "acknowledged";
  if (word & DDE_FBUSY) return "busy";
  return "not processed";
}

// What an error file was like before the command was sent, so as to tell
// afterwards whether the run wrote it.
struct FileState {
  bool exists = false;
  off_t size = 0;
  timespec modified{};
  std::string head;  // the first kMaxReportedBytes bytes
};

struct WatchedFile {
  std::string path;
  FileState before;
};

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return state;
  state.exists = true;
  state.size = status.st_size;
  state.modified = status.st_mtim;
  // Only a regular file is read: a named pipe would keep the reader waiting.
  if (!S_ISREG(status.st_mode)) return state;
  std::ifstream in(path, std::ios::binary);
  state.head.resize(kMaxReportedBytes);
  in.read(state.head.data(), static_cast<std::streamsize>(state.head.size()));
  state.head.resize(static_cast<size_t>(in.gcount()));
  return state;
}

bool Changed(const FileState& before, const FileState& after) {
  return before.exists != after.exists || before.size != after.size ||
         before.modified.tv_sec != after.modified.tv_sec || before.modified.tv_nsec != after.modified.tv_nsec ||
         before.head != after.head;
}

// The error files that a run of the command may write, as they are now.
std::vector<WatchedFile> WatchErrorFiles(const std::string& command) {
  const DdeExportCommand fields = ParseDdeExportCommand(command);
  std::vector<WatchedFile> files;
  for (const std::optional<std::string>& name :
       {DdeRunErrorFileName(fields.outputBase), DdeErrorFileName(fields.pdfPath)}) {
    if (!name || (!files.empty() && files.front().path == *name)) continue;
    files.push_back({*name, StateOf(*name)});
  }
  return files;
}

// Names each watched file that the run wrote, with its new text: what was
// appended, or the whole text of a file written anew. kRunFailed when there
// was one, or when the service refused the command without a file to say so
// in; kAnswered otherwise.
int ReportRun(const std::string& command, const std::vector<WatchedFile>& files) {
  int code = kAnswered;
  for (const WatchedFile& file : files) {
    const FileState after = StateOf(file.path);
    if (!after.exists || !Changed(file.before, after)) continue;
    const bool appended = file.before.exists && after.head.size() > file.before.head.size() &&
                          after.head.compare(0, file.before.head.size(), file.before.head) == 0;
    std::string text = appended ? after.head.substr(file.before.head.size()) : after.head;
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fprintf(stderr, "velquin-dde: the export wrote the error file %s:\n%s", file.path.c_str(), text.c_str());
    code = kRunFailed;
  }
  if (const std::optional<std::string> fault = DdeFieldOverLimit(command);
      fault && !DdeRefusalFileName(ParseDdeExportCommand(command))) {
    std::fprintf(stderr, "velquin-dde: the service refuses the command, and no error file can be named: %s.\n",
                 fault->c_str());
    code = kRunFailed;
  }
  return code;
}

// Everything after the instance is made; the caller ends the instance.
int Run(DWORD instance, const Options& options) {
  using Clock = std::chrono::steady_clock;
  const auto totalMs = static_cast<DWORD>(std::ceil(options.timeoutSeconds * 1000));
  const Clock::time_point start = Clock::now();
  win32::SetDdeConnectTimeout(instance, totalMs);

  const HSZ service = DdeCreateStringHandle(instance, options.service.c_str(), CP_WINANSI);
  const HSZ topic = DdeCreateStringHandle(instance, options.topic.c_str(), CP_WINANSI);
  if (!service || !topic) return UsageError("a service or topic name is longer than 255 characters.");
  const HCONV conv = DdeConnect(instance, service, topic, nullptr);
  if (!conv) return Failure(instance, options);
  if (options.probe) {
    DdeDisconnect(conv);
    std::printf("The service %s answers.\n", options.service.c_str());
    return kAnswered;
  }

  const std::vector<WatchedFile> errorFiles = WatchErrorFiles(*options.command);
  const auto spentMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  const DWORD leftMs = spentMs >= totalMs ? 1 : totalMs - static_cast<DWORD>(spentMs);
  DWORD word = 0;
  auto* bytes = reinterpret_cast<LPBYTE>(const_cast<char*>(options.command->c_str()));
  const bool acknowledged = DdeClientTransaction(bytes, static_cast<DWORD>(options.command->size() + 1), conv, nullptr,
                                                 CF_TEXT, XTYP_EXECUTE, leftMs, &word) != nullptr;
  const UINT error = DdeGetLastError(instance);
  DdeDisconnect(conv);
  if (!acknowledged && error != DMLERR_NOTPROCESSED && error != DMLERR_BUSY) return Failure(instance, options);
  std::printf("answer: %u (%s)\n", static_cast<unsigned>(word), Meaning(word));
  std::fflush(stdout);
  return ReportRun(*options.command, errorFiles);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<int> wrong = Parse(argc, argv, &options)) return *wrong;
  if (options.help) {
    std::fputs(kHelp, stdout);
    return kAnswered;
  }
  DWORD instance = 0;
  if (DdeInitialize(&instance, nullptr, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    std::fprintf(stderr, "velquin-dde: the DDE library cannot be initialised.\n");
    return kFailed;
  }
  const int code = Run(instance, options);
  DdeUninitialize(instance);
  return code;
}
