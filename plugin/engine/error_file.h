// The engine's error file: where a silent conversion (an automation
// request) tells what went wrong with a page, and where a damaged page is
// always reported. It lies beside the output: the output path up to, not
// including, its first ".", then ".err"; just ".err", a file of the
// current folder, when the path holds no ".". /scans/report-1.bmp gives
// /scans/report-1.err, and /scans.old/page-1.bmp gives /scans.err.
#pragma once

#include <string>

// The error file's name for an output path (null counts as empty). May
// raise std::bad_alloc; call it before a host exception frame is armed.
std::string ErrorFileName(const char* outputPath);

// Creates (or empties) the file, C library mode "w", and writes the text.
// Writes nothing when the file cannot be created. Never raises.
void WriteErrorFile(const char* fileName, const char* text);
