// Error files: where a silent conversion (an automation request) tells
// what went wrong, and where a damaged page is always reported. The
// engine's lies beside the output: the output path with its last
// component cut at that component's first ".", then ".err", so
// /scans/report-1.bmp gives /scans/report-1.err and /scans.old/page-1.bmp
// gives /scans.old/page-1.err; a last component without a "." is kept
// whole (/out/v1.2/report gives /out/v1.2/report.err), and an empty path
// gives ".err", a file of the current folder.
//
// One writer serves every error file of the plug-in. A file is written
// whole or not at all, and never through a symbolic link at its name.
#pragma once

#include <string>

// The engine's error file name for an output path (null counts as empty).
// May raise std::bad_alloc; call it before a host exception frame is armed.
std::string ErrorFileName(const char* outputPath);

enum class ErrorFileMode {
  // Made anew, replacing what was there (C library mode "w"): the text is
  // written under a unique name beside the file and renamed onto it, so a
  // failed write leaves the earlier file as it was.
  Replace,
  // Added to the end (mode "a"), the file made when missing: a write that
  // cannot be completed is taken back, and a file made for it removed.
  Append,
};

// Writes the text into the named file. A symbolic link at the name is
// replaced by the file, never followed, and so is a hard link to another
// name's file. Replace puts the new file in place
// of anything but a folder; Append writes only to a regular file (a folder,
// a pipe or a device at the name is left alone, never waited on). Nothing is written (and nothing reported) when
// the file cannot be made; the caller goes on as if written. Never raises.
void WriteErrorFile(const char* fileName, ErrorFileMode mode, const char* text);
