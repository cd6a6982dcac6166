// Recovery of a document whose last update is damaged: a PDF file keeps
// every earlier revision whole in front of the updates appended to it, each
// ending with its own end-of-file marker, so when the file as a whole
// yields no page, the latest earlier revision that does is the document as
// it last stood sound.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace viewer {

// At most this many earlier revisions are tried: a repair of each reads it
// whole, so a file of many updates cannot make an open take very long.
constexpr int kMaxRevisionsTried = 16;

// The lengths of the file's revisions before its last one, latest first, at
// most kMaxRevisionsTried: each ends after an end-of-file marker and the line
// ends that follow it. Never throws.
std::vector<size_t> EarlierRevisionLengths(std::string_view file);

// Opens the latest revision before the file's last one that opens and has
// pages (the library repairing it where it must), trying at most
// kMaxRevisionsTried of them from the end. Null when there is none; else
// the document, whose page count is then *pageCount. The document reads
// from its own copy of that part of the file. Never throws.
pdf_document* OpenEarlierRevision(fz_context* ctx, const char* path, int* pageCount);

}  // namespace viewer
