// The names of the image files that an export writes: the file format gives
// the extension, a base comes from the user's choice (the Save As file, the
// batch output folder, the automation request's output text), and a page
// ordinal is added when a document gives more than one file.
//
// The rules are text operations on paths with '/' as the separator; they
// touch no file and never look at whether a name exists. A name that would
// be longer than its buffer is refused (std::nullopt), never cut short: a cut
// name would put the pages of a document into some other, shorter file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/engine/output_format.h"

// Every output file name fits a buffer of 260 characters with its
// terminator: the platform's MAX_PATH.
constexpr size_t MaxPathChars = 259;
// A batch base name lives in a buffer of 256 characters with its terminator.
constexpr size_t MaxBatchBaseChars = 255;
// Every output name of an automation request fits 255 characters, the limit
// of the request's own text fields.
constexpr size_t MaxDdeNameChars = 255;

// ".tif", ".bmp" or ".jpg". Never raises.
const char* FormatExtension(FormatKind kind);

// The base of an export of the open document: the chosen path less its file
// name's extension, which starts at the first '.' after the last '/'. A file
// name without a point leaves the whole path; the folder part is never cut.
// Cannot fail: the result is never longer than the chosen path. Never raises.
std::string BaseFromChosenFile(std::string_view chosenPath);

// The base of one document of a batch: the folder, a '/' unless the folder
// already ends with one (the root "/" does), and the PDF file's name up to
// its last '.' (a name without a point is taken whole). Nullopt when the
// result would exceed MaxBatchBaseChars. Never raises.
std::optional<std::string> BatchBaseName(std::string_view folder, std::string_view pdfPath);

// The file of the page at position pageIndex (from 0) of pageCount pages:
// base "-" ordinal extension when pageCount > 1 (ordinal pageIndex + 1,
// decimal, no leading zeros), base extension when pageCount <= 1. Nullopt
// when the name would exceed MaxPathChars, or when pageCount > 1 and
// pageIndex is not a position in it. Never raises.
std::optional<std::string> PageFileName(std::string_view base, int pageIndex, int pageCount, FormatKind kind);

// One page's file of an automation request: base "." ordinal extension,
// the ordinal padded with leading zeros to at least three digits; a set of
// one page (or fewer) still gets ".001". Nullopt when the name would exceed
// MaxDdeNameChars, or when pageCount > 1 and pageIndex is not a position in
// it. Never raises.
std::optional<std::string> DdePageFileName(std::string_view base, int pageIndex, int pageCount, FormatKind kind);

// The one file of a multi-page TIFF export of a batch document: base ".tif".
// Nullopt when it would exceed MaxPathChars. Never raises.
std::optional<std::string> MultiPageFileName(std::string_view base);

// The one file of a multi-page TIFF automation request: base ".tif".
// Nullopt when it would exceed MaxDdeNameChars. Never raises.
std::optional<std::string> DdeMultiPageFileName(std::string_view base);
