#include "tools/client/run_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Error files hold a few lines; a larger one is reported by its first bytes.
constexpr size_t kMaxReportedBytes = 64 * 1024;
// The end of the service's line for a PDF file that cannot be opened:
// "Error, PDF File <path> can not be opened. File does not exist."
constexpr char kCannotOpenSentence[] = "can not be opened. File does not exist.";

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameFile(const FileStamp& a, const FileStamp& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

// The first bytes of a regular file; empty for anything else (a named pipe
// would keep the reader waiting, a link is not followed).
std::string HeadOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string head;
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    head.resize(kMaxReportedBytes);
    size_t got = 0;
    for (ssize_t n; got < head.size() && (n = ::read(fd, head.data() + got, head.size() - got)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      got += static_cast<size_t>(n);
    }
    head.resize(got);
  }
  ::close(fd);
  return head;
}

// The folder of a path: the text before its last '/' ("/" for a file of
// the root), "." for a name without a folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> OutputFolderProblem(const DdeExportCommand& command) {
  const std::string folder = FolderOf(command.outputBase);
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0)
    return "The output folder " + folder + " does not exist (" + std::strerror(errno) + ").";
  if (!S_ISDIR(status.st_mode)) return "The output folder " + folder + " is not a folder.";
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "The output folder " + folder + " cannot be written (" + std::strerror(errno) + ").";
  if (const std::optional<std::string> errorFile = DdeRunErrorFileName(command.outputBase)) {
    // A symbolic link there is replaced by the file, never followed; what
    // the export cannot replace or append to is a folder or a file it may
    // not write.
    struct stat error;
    if (::lstat(errorFile->c_str(), &error) == 0 && !S_ISLNK(error.st_mode) &&
        (!S_ISREG(error.st_mode) || ::access(errorFile->c_str(), W_OK) != 0))
      return "The error file " + *errorFile + " cannot be written, so a failure of the export could not be told.";
  }
  return std::nullopt;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return stamp;
  stamp.exists = true;
  stamp.regular = S_ISREG(status.st_mode);
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.modified = status.st_mtim;
  stamp.changed = status.st_ctim;
  return stamp;
}

RunWatch::RunWatch(const std::string& command)
    : command_(command),
      fields_(ParseDdeExportCommand(command)),
      kind_(FormatKindOf(fields_.compression)),
      multiPage_(kind_ == FormatKind::Tiff && fields_.multiPage == 1) {
  // File times come from the kernel's coarse clock, and some file systems
  // keep whole seconds only: the second the run began is a safe lower bound.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  startSecond_ = now.tv_sec;
  for (int index = 0;; ++index) {
    const std::optional<std::string> name = OutputName(index);
    if (!name) break;
    const FileStamp stamp = StampOf(*name);
    if (!stamp.exists) break;
    outputsBefore_.emplace(*name, stamp);
  }
  for (const std::optional<std::string>& name :
       {DdeRunErrorFileName(fields_.outputBase), DdeErrorFileName(fields_.pdfPath)}) {
    if (!name || (!errorFilesBefore_.empty() && errorFilesBefore_.front().path == *name)) continue;
    errorFilesBefore_.push_back({*name, StampOf(*name), HeadOf(*name)});
  }
}

std::optional<std::string> RunWatch::OutputName(int index) const {
  if (index < 0) return std::nullopt;
  if (multiPage_) return index == 0 ? DdeMultiPageFileName(fields_.outputBase) : std::nullopt;
  // A page's name does not depend on the page count beyond "one or more":
  // the count given is the least that holds the index.
  return DdePageFileName(fields_.outputBase, index, index + 1, kind_);
}

bool RunWatch::WrittenByRun(const std::string& path) const {
  const FileStamp now = StampOf(path);
  if (!now.exists || !now.regular || now.modified.tv_sec < startSecond_) return false;
  const auto before = outputsBefore_.find(path);
  return before == outputsBefore_.end() || !SameFile(before->second, now);
}

RunOutcome RunWatch::Finish() const {
  RunOutcome outcome;
  for (const ErrorFileBefore& file : errorFilesBefore_) {
    const FileStamp now = StampOf(file.path);
    const std::string head = HeadOf(file.path);
    if (!now.exists || (SameFile(file.stamp, now) && head == file.head)) continue;
    const bool appended =
        file.stamp.exists && head.size() > file.head.size() && head.compare(0, file.head.size(), file.head) == 0;
    std::string text = appended ? head.substr(file.head.size()) : head;
    if (text.empty() || text.back() != '\n') text += '\n';
    // The PDF's error file may be the run's too (/d/a.pdf and /d/a both
    // give /d/a.err); then only the service's sentence tells.
    if (file.path == DdeErrorFileName(fields_.pdfPath) &&
        (file.path != DdeRunErrorFileName(fields_.outputBase) || text.find(kCannotOpenSentence) != std::string::npos))
      outcome.pdfNotOpened = true;
    outcome.errorFiles.push_back({file.path, text});
  }
  if (const std::optional<std::string> fault = DdeFieldOverLimit(command_); fault && !DdeRefusalFileName(fields_))
    outcome.unnamedRefusal = *fault;

  const bool runStoppedEarly = !outcome.errorFiles.empty() || outcome.unnamedRefusal;
  for (int index = 0;; ++index) {
    const std::optional<std::string> name = OutputName(index);
    if (!name) break;
    if (!WrittenByRun(*name)) {
      // Without a word of failure, the first file not written after one that
      // was is the end of the document.
      if (runStoppedEarly || index == 0) {
        const FileStamp stamp = StampOf(*name);
        std::string why = "was not written";
        if (stamp.exists && !stamp.regular)
          why = "was not written (what stands at its name is not a regular file)";
        else if (stamp.exists)
          why = "was not written by this run (the file there is older)";
        if (!multiPage_ && runStoppedEarly) why += "; nor were the pages after it, if any";
        outcome.missing.push_back({*name, why});
      }
      break;
    }
    ImageCheck check = CheckImage(*name, kind_);
    if (check.whole() && !multiPage_ && check.pages.size() != 1)
      check.fault = "holds " + std::to_string(check.pages.size()) + " pages instead of one";
    if (check.whole())
      outcome.written.push_back({*name, std::move(check.pages)});
    else
      outcome.missing.push_back({*name, check.fault, true});
  }
  return outcome;
}
