// The TIFF output files that the engine's callers open for a run and close
// with TIFFClose, made so that no file that is not a whole result is left
// and none is written through a symbolic link at its name:
//
//  - One page per file: the file is written beside its name, without a
//    name of its own, and renamed onto its name as soon as its page is
//    finished, so no reader sees half a page, a link at the name is
//    replaced, not followed, and the finished page stays whatever ends the
//    process after. Closed without a finished page (the page failed, the
//    run ended first) it is removed, and what the name held stays.
//  - One multi-page file: what its name held goes when it is made (a link
//    there is replaced, its target untouched), and the file is written
//    without a name until its first page is finished, then put at its
//    name. Each later page is written in place there and linked only once
//    all its bytes are on disk, so at every moment the name holds nothing
//    or a whole TIFF file of the pages finished, whatever ends the process
//    (a kill, a second quit signal). Closed without a finished page while
//    its set had pages, it is removed; a set of no pages leaves a file
//    without pages.
//
// The file's bytes go out in large blocks: libtiff's many small writes
// (strips, tags, links) are gathered in memory and written together, at
// the latest when a page is finished.
#pragma once

#include <tiffio.h>

// A file for one page, null (with errno set, nothing made) when it cannot
// be created. Never raises.
TIFF* CreateTiffPageFile(const char* path);

// A file for the pages of a set of pageCount pages, null (with errno set)
// when it cannot be created. Never raises.
TIFF* CreateMultiPageTiffFile(const char* path, int pageCount);

// Called when a page's directory has been written (TIFFWriteDirectory): puts
// what the file holds on disk, the file at its name, and counts the page as
// finished. False when it cannot be written (a full disk) or put at
// its name (a folder there now); the page then does not count. True at
// once for a handle that was not made here. Never raises.
bool FinishTiffFilePage(TIFF* tiff);
