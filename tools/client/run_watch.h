// What an automation command's export run wrote, told from the files
// themselves: the service's answer carries no outcome (it is 0, "not
// processed", whatever happened), so the client looks at the output files
// and the error files that the command names, before it is sent and after
// the answer.
//
// The expected outputs are named with the service's own naming code: one
// file outputBase.tif for a multi-page TIFF, else outputBase.001.ext,
// outputBase.002.ext and so on. The client does not know the document's
// page count, so the numbered files are taken in order up to the first one
// that this run did not write. Every run that ends early (a page that
// fails, a TIFF file that cannot be created, Cancel, a signal, a refused
// command) says so in outputBase.err, and a PDF file that cannot be opened
// in its own error file; so with no error file written, the first file not
// written marks the end of the document, and with one, it is the first page
// missing. That holds as long as the error files can be written, which
// OutputFolderProblem checks before the command goes out.
//
// A file counts as written by this run when it is a regular file (not a
// link), modified no earlier than the second the run began, and not the
// very file (device, inode, size, times) that was there before. A written
// file must also read back whole (image_check.h): a TIFF one page per file,
// a multi-page TIFF at least one page.
//
// Relative names are taken in this process's current folder; the service
// resolves them in its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/export/dde_command.h"
#include "tools/client/image_check.h"

// The output folder of a command cannot take the files: it is missing, not
// a folder, or not writable and searchable by this user; or the run's error
// file is in the way (a folder, or a file this user cannot write), so that a
// failure could go unsaid. The sentence says which; nullopt when the folder
// is fit. Never raises.
std::optional<std::string> OutputFolderProblem(const DdeExportCommand& command);

struct FileStamp {
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

// lstat of the path. Never raises.
FileStamp StampOf(const std::string& path);

struct WrittenOutput {
  std::string path;
  std::vector<PixelSize> pages;
};

struct MissingOutput {
  std::string path;
  std::string why;     // "was not written", "is cut short: ...", ...
  bool begun = false;  // written by this run, but not whole
};

struct ErrorFileText {
  std::string path;
  std::string text;  // what the run added: the appended text, or the whole new text
};

struct RunOutcome {
  std::vector<ErrorFileText> errorFiles;      // the error files the run wrote
  bool pdfNotOpened = false;                  // the PDF file's error file is among them
  std::optional<std::string> unnamedRefusal;  // the service refuses the command and no error file can say so
  std::vector<WrittenOutput> written;         // whole files written by this run, in page order
  std::vector<MissingOutput> missing;         // expected files not written, or not whole
  // Some output was begun by this run but not finished (a full disk).
  bool AnyBegun() const {
    for (const MissingOutput& output : missing)
      if (output.begun) return true;
    return false;
  }
  // Nothing was written or begun, and no error file or refusal says why:
  // the viewer had no document open, or the document has no page.
  bool NothingBegunUnsaid() const { return written.empty() && !AnyBegun() && errorFiles.empty() && !unnamedRefusal; }
  // True only when every expected output was written whole by this run and
  // no error file was written.
  bool Complete() const { return errorFiles.empty() && !unnamedRefusal && missing.empty() && !written.empty(); }
};

class RunWatch {
 public:
  // Takes the state of the command's files; call just before the command
  // is sent. Never raises, short of memory exhaustion.
  explicit RunWatch(const std::string& command);

  const DdeExportCommand& fields() const { return fields_; }
  FormatKind kind() const { return kind_; }
  bool multiPage() const { return multiPage_; }

  // The expected output at position index (from 0): the multi-page file for
  // index 0 of a multi-page TIFF, else the numbered file; nullopt past the
  // end or when the name would be too long for the service.
  std::optional<std::string> OutputName(int index) const;

  // Whether this run wrote the file (see above). Safe to call from another
  // thread while the run goes on. Never raises.
  bool WrittenByRun(const std::string& path) const;

  // Looks at everything after the answer. Never raises, short of memory
  // exhaustion.
  RunOutcome Finish() const;

 private:
  struct ErrorFileBefore {
    std::string path;
    FileStamp stamp;
    std::string head;
  };

  std::string command_;
  DdeExportCommand fields_;
  FormatKind kind_;
  bool multiPage_;
  time_t startSecond_;
  std::map<std::string, FileStamp> outputsBefore_;
  std::vector<ErrorFileBefore> errorFilesBefore_;
};
