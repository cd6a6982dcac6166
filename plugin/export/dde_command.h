// An automation command: one line of eight comma-ended fields,
//
//   pdfPath,outputBase,dpi,compression,black,colorOutput,colorBits,multiPage,
//
// read the way the service reads it, and the error files a command's run
// writes. Both the service in the plug-in and the velquin-dde client use
// this code, so that the client looks for the very files the service
// writes. It touches no file and calls no host.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/export/naming.h"

// The limits of the fields, as the command's senders have always been told
// them. A command with a field beyond its limit is refused as a whole: a
// path cut short would name some other file, and a number read from a
// longer text would not be the number that was sent.
constexpr size_t kMaxDdePdfPathChars = 255;
constexpr size_t kMaxDdeCompressionChars = 99;
constexpr size_t kMaxDdeNumberChars = 11;  // "-2147483648"
// Every output name and error file name built from the fields holds at most
// MaxDdeNameChars characters (naming.h).

// The fields of a command. Text fields are exactly as sent: no blanks
// trimmed, no quotes removed.
struct DdeExportCommand {
  std::string pdfPath;     // the PDF file to export
  std::string outputBase;  // output names without page suffix and extension
  int dpi = 0;             // 0: the active view's own resolution
  std::string compression;
  int black = 0;
  int colorOutput = 0;
  int colorBits = 0;
  int multiPage = 0;  // 1: one multi-page TIFF file; any other value: one file per page
};

// Field k is the text after the (k-1)-th comma up to the k-th; a field that
// no comma ends is empty (so the eighth counts only when a comma ends it)
// and text after the eighth comma is ignored. Numeric fields are read by
// ReadDecimalNumber (decimal_number.h): as atoi reads them, held to the int
// range. Never raises.
DdeExportCommand ParseDdeExportCommand(std::string_view text);

// The sentence that says which field of the command is longer than its
// limit (the first such field, in field order), or nullopt when every field
// is within its limit. outputBase has no limit of its own: its names do, and
// the shortest of them (the run's error file, outputBase ".err") must fit
// MaxDdeNameChars. Never raises.
std::optional<std::string> DdeFieldOverLimit(std::string_view text);

// The sentence that says which numeric field holds a value the run cannot
// take (a negative dpi: no resolution is below 0), or nullopt when every
// value can be taken. Never raises.
std::optional<std::string> DdeFieldOutOfRange(const DdeExportCommand& command);

// The error file of a PDF file that cannot be opened: pdfPath up to, not
// including, the last ".pdf" of its last component (compared exactly:
// ".PDF" does not count), then ".err"; ".err" alone, a file of the current
// folder, when the file's name holds no ".pdf". A ".pdf" in a folder's name
// is never cut at: /d/keep.pdfs/missing.pdf gives /d/keep.pdfs/missing.err. Nullopt when the name would exceed
// MaxDdeNameChars. Never raises.
std::optional<std::string> DdeErrorFileName(std::string_view pdfPath);

// The error file of a run: outputBase followed by ".err". Nullopt when the
// name would exceed MaxDdeNameChars. Never raises.
std::optional<std::string> DdeRunErrorFileName(std::string_view outputBase);

// Where the line of a refused command goes: the run's error file when it
// can be named, else the PDF file's error file when that can be named, else
// nowhere (nullopt). Never raises.
std::optional<std::string> DdeRefusalFileName(const DdeExportCommand& command);
