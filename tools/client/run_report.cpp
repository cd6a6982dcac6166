/*
 * Prints the results of an export run, partly while it goes on and the rest from its final
 * outcome. A polling thread lists finished page files in page order and counts them. Stop() ends
 * it and returns that count, which PrintOutcome takes as alreadyListed so that no file is listed
 * twice.
 */
#include "tools/client/run_report.h"

#include <chrono>

namespace {

// How often the progress thread looks for the next file: often enough for
// a person, rare enough to cost nothing beside a page's conversion.
constexpr auto kProgressPoll = std::chrono::milliseconds(100);

}  // namespace

std::string WrittenLine(const WrittenOutput& output) {
  return "wrote " + output.path + " (" + DescribePages(output.pages) + ")";
}

void PrintOutcome(const char* program, const RunOutcome& outcome, bool listWritten, size_t alreadyListed,
                  const std::string& nothingWrittenWhy) {
  if (listWritten) {
    for (size_t i = alreadyListed; i < outcome.written.size(); ++i)
      std::printf("%s\n", WrittenLine(outcome.written[i]).c_str());
    // Flushed before anything goes to standard error, so the two streams keep their order when
    // they share a terminal.
    std::fflush(stdout);
  }
  for (const ErrorFileText& file : outcome.errorFiles)
    std::fprintf(stderr, "%s: the export wrote the error file %s:\n%s", program, file.path.c_str(), file.text.c_str());
  if (outcome.unnamedRefusal)
    std::fprintf(stderr, "%s: the service refuses the command, and no error file can be named: %s.\n", program,
                 outcome.unnamedRefusal->c_str());
  for (const MissingOutput& missing : outcome.missing)
    std::fprintf(stderr, "%s: %s %s.\n", program, missing.path.c_str(), missing.why.c_str());
  if (!outcome.NothingBegunUnsaid()) return;
  if (!nothingWrittenWhy.empty())
    std::fprintf(stderr, "%s: %s\n", program, nothingWrittenWhy.c_str());
  else
    std::fprintf(stderr,
                 "%s: no output file was written, and no error file says why: the viewer may have no document "
                 "open (it says so on its standard error or in a message box), or the document has no page.\n",
                 program);
}

// thread_ is the last member declared, so the mutex, flag and counter that Watch() uses exist
// before it starts.
OutputProgress::OutputProgress(const RunWatch& watch) : watch_(watch), thread_([this] { Watch(); }) {}

OutputProgress::~OutputProgress() { Stop(); }

size_t OutputProgress::Stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // The join makes reading printed_ without the lock sound, and joinable() lets the destructor
  // call Stop() again.
  if (thread_.joinable()) thread_.join();
  return printed_;
}

void OutputProgress::Watch() {
  if (watch_.multiPage()) return;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A stop returns without a last scan; PrintOutcome lists what is left.
      if (wake_.wait_for(lock, kProgressPoll, [this] { return stop_; })) return;
    }
    for (;;) {
      const std::optional<std::string> name = watch_.OutputName(static_cast<int>(printed_));
      // With three pages, printed_ 0 and 1 pass; at 2 there is no fourth file, so the last page is
      // left to PrintOutcome.
      const std::optional<std::string> next = watch_.OutputName(static_cast<int>(printed_) + 1);
      if (!name || !next || !watch_.WrittenByRun(*next) || !watch_.WrittenByRun(*name)) break;
      const ImageCheck check = CheckImage(*name, watch_.kind());
      // printed_ stays put, so the next poll tries this file again and later pages wait behind it.
      if (!check.whole()) break;  // told by PrintOutcome
      std::printf("%s\n", WrittenLine({*name, check.pages}).c_str());
      std::fflush(stdout);
      ++printed_;
    }
  }
}
