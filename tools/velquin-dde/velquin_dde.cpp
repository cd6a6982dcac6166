// velquin-dde: sends one execute command to an automation service and
// prints the answer, or probes whether the service answers. After the
// answer it checks what the command's export run wrote (run_watch.h): each
// output file written, each one missing, the error files; it exits 0 only
// when every output file of the command was written whole by this run.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/dde.h"
#include "platform/win32/dde_wire.h"
#include "tools/client/run_report.h"
#include "tools/client/run_watch.h"
#include "tools/client/service_call.h"

namespace {

// The answer comes only when the whole export has ended, and a large
// document at a high resolution takes minutes.
constexpr double kDefaultTimeoutSeconds = 600;

enum ExitCode {
  kAnswered = 0,       // every output of the command was written whole by this run; or the service is up
  kFailed = 1,         // the server went away before answering, or a system call failed
  kUsage = 2,          // the command line is wrong
  kNoService = 3,      // no server offers the service
  kRefused = 4,        // the server refused the conversation, or is another user's
  kTimedOut = 5,       // no answer within the time-out
  kRunFailed = 6,      // the export run wrote an error file, or the command cannot be run
  kNotAllWritten = 7,  // an output file is missing or not whole, and no error file says why
  kBadFolder = 8,      // the output folder cannot take the files: nothing was sent
};

constexpr char kHelp[] =
    "Usage: velquin-dde [--service NAME] [--topic NAME] [--timeout SECONDS] COMMAND\n"
    "       velquin-dde --probe [--service NAME] [--topic NAME] [--timeout SECONDS]\n"
    "       velquin-dde --help | --version\n"
    "\n"
    "Sends COMMAND as one execute transaction to the automation service and\n"
    "prints the server's answer word. The answer says nothing of the export's\n"
    "outcome, so after it velquin-dde looks at the files the command names: it\n"
    "prints \"wrote FILE (pages, pixel size)\" for each output file written whole\n"
    "by this run, and names on standard error each one missing or not whole and\n"
    "each error file the run wrote, with its new text. The output files are\n"
    "outputBase.tif for a multi-page TIFF, else outputBase.001.ext,\n"
    "outputBase.002.ext and so on, up to the first one not written; the error\n"
    "files are outputBase.err and the PDF path up to the last \".pdf\" of its\n"
    "file name, followed by \".err\".\n"
    "Before anything is sent, the output folder must exist and be writable.\n"
    "Relative names are looked for in this program's current folder, while the\n"
    "viewer resolves them in its own: give absolute paths. With --probe, opens\n"
    "and closes a conversation without a command, to learn whether the service\n"
    "answers.\n"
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
    "  --version          show the version\n"
    "\n"
    "Exit status:\n"
    "  0  every output file of the command was written whole by this run; with\n"
    "     --probe: the service is up\n"
    "  1  the server went away before answering, or a system call failed\n"
    "  2  the command line is wrong\n"
    "  3  no server offers the service\n"
    "  4  the server refused the conversation, or belongs to another user\n"
    "  5  no answer within the time-out\n"
    "  6  the export run wrote an error file (its new text is printed), or the\n"
    "     command has a field beyond its limit and no error file can be named\n"
    "  7  not every output file was written: one is missing or not a whole image,\n"
    "     or none was written (no document open in the viewer), and no error\n"
    "     file says why\n"
    "  8  the output folder is missing or cannot be written, or outputBase.err\n"
    "     cannot be: nothing was sent\n";

struct Options {
  std::string service = ServiceCall().service;
  std::string topic = ServiceCall().topic;
  double timeoutSeconds = kDefaultTimeoutSeconds;
  bool probe = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> command;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "velquin-dde: %s\nTry 'velquin-dde --help'.\n", message.c_str());
  return kUsage;
}

std::optional<double> ParseSeconds(const std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxServiceTimeoutSeconds)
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
      if (arg == "--version" || arg == "-v") {
        options->version = true;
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
  if (options->help || options->version) return std::nullopt;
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

int Failure(const ServiceAnswer& answer, const ServiceCall& call) {
  // The library counts the time of its own call; the user set the whole.
  if (answer.failure.failure == win32::DdeFailure::TimedOut)
    std::fprintf(stderr, "velquin-dde: The service %s did not answer within %g s.\n", call.service.c_str(),
                 call.timeoutSeconds);
  else
    std::fprintf(stderr, "velquin-dde: %s\n", answer.failure.text.c_str());
  // What a new user does next.
  if (answer.failure.failure == win32::DdeFailure::NoService && !call.probe)
    std::fputs(
        "velquin-dde: Start velquin-viewer with a document open first, or use velquin-export, which starts "
        "a viewer of its own.\n",
        stderr);
  return ExitCodeOf(answer.failure.failure);
}

int ExitCodeOf(const RunOutcome& outcome) {
  if (!outcome.errorFiles.empty() || outcome.unnamedRefusal) return kRunFailed;
  if (!outcome.Complete()) return kNotAllWritten;
  return kAnswered;
}

int Run(const Options& options) {
  ServiceCall call;
  call.service = options.service;
  call.topic = options.topic;
  call.timeoutSeconds = options.timeoutSeconds;
  call.probe = options.probe;
  call.command = options.command.value_or("");
  if (options.probe) {
    const ServiceAnswer answer = CallService(call);
    if (!answer.answered) return Failure(answer, call);
    std::printf("The service %s answers.\n", options.service.c_str());
    return kAnswered;
  }
  if (const std::optional<std::string> problem = OutputFolderProblem(ParseDdeExportCommand(*options.command))) {
    std::fprintf(stderr, "velquin-dde: %s Nothing was sent.\n", problem->c_str());
    return kBadFolder;
  }
  std::optional<RunWatch> watch;
  const ServiceAnswer answer = CallService(call, [&] { watch.emplace(*options.command); });
  if (!answer.answered) return Failure(answer, call);
  std::printf("answer: %u (%s)\n", static_cast<unsigned>(answer.word), AnswerMeaning(answer.word));
  const RunOutcome outcome = watch->Finish();
  PrintOutcome("velquin-dde", outcome, true);
  return ExitCodeOf(outcome);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<int> wrong = Parse(argc, argv, &options)) return *wrong;
  if (options.help) {
    std::fputs(kHelp, stdout);
    return kAnswered;
  }
  if (options.version) {
    std::printf("velquin-dde (Velquin) %s\n", VELQUIN_VERSION);
    return kAnswered;
  }
  return Run(options);
}
