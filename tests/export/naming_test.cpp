// The output naming rules over the documented examples and their edge
// cases, with '/' paths: C:\Scans\report.tif is /scans/report.tif, the drive
// root D:\ is "/".
#include "plugin/export/naming.h"

#include <climits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using Name = std::optional<std::string>;

// An open-document export: the base from the chosen file, then one page's name.
Name Chosen(const char* chosen, int pageIndex, int pageCount, const char* compression) {
  // The rows expect a base cut at the first point of the file name, while points in folder names
  // don't count: "/scans/report.final.tif" becomes "/scans/report", and position 0 of 2 as JPEG
  // gives "/scans/report-1.jpg". Positions count from 0 and ordinals from 1. With a page count of
  // 0 or 1 the name has no ordinal.
  return PageFileName(BaseFromChosenFile(chosen), pageIndex, pageCount, FormatKindOf(compression));
}

// A batch export: the base from folder and PDF path, then one page's name.
Name Batch(const char* folder, const char* pdfPath, int pageIndex, int pageCount, const char* compression) {
  // Unlike a chosen file, a PDF name loses only its last extension: "/out" with
  // "/docs/plan.final.pdf" gives the base "/out/plan.final". A folder that already ends in '/'
  // gets no second one.
  Name base = BatchBaseName(folder, pdfPath);
  // A refused base has to come back as a refused name, since dereferencing an empty optional is
  // undefined.
  if (!base) return std::nullopt;
  return PageFileName(*base, pageIndex, pageCount, FormatKindOf(compression));
}

// The base is used as it stands, with no step to derive it, and even a single page gets an
// ordinal. Ordinals are padded to three digits but not held to them: position 8 gives ".009" and
// position 999 gives ".1000", one character longer, which matters near the limit.
Name Dde(const std::string& base, int pageIndex, int pageCount, const char* compression) {
  return DdePageFileName(base, pageIndex, pageCount, FormatKindOf(compression));
}

// A path of exactly `length` characters, of folders of 50 characters.
std::string PathOf(size_t length) {
  // A '/' goes in at sizes 0, 51, 102 and so on, with 50 letters after each, so no single
  // component grows long while the whole path reaches the limit under test.
  std::string path;
  while (path.size() < length) path += (path.size() % 51 == 0) ? '/' : 'a';
  // A length one above a multiple of 51, such as 256, ends in '/'. The batch rows use 250 and 251,
  // which end in a letter, so the join adds a separator that counts towards the limit.
  return path;
}

struct NamingCase {
  const char* what;
  // A plain function pointer is enough because the lambdas capture nothing; each row's arguments
  // are written in its body. The call waits until the test runs, so the naming code isn't entered
  // while the table is being initialised.
  Name (*derive)();
  Name expected;  // nullopt: refused
};

// The limit rows sit on either side of a boundary. A page name may have 259 characters: 255 +
// ".tif" fits, 253 + "-10" + ".bmp" is 260 and doesn't. A batch base may have 255: 250 + '/' +
// "abcd" fits, 251 is one too many. A DDE name may also have 255: 247 + ".001.bmp" fits, but
// ordinal 1000 makes the same base 256. A change to a suffix or its padding shifts these sums, so
// the path lengths must change with it.
const NamingCase kCases[] = {
    // The open document (a chosen Save As file).
    {"three pages: first", [] { return Chosen("/scans/report.tif", 0, 3, "TIFF Group 4"); }, "/scans/report-1.tif"},
    {"three pages: second", [] { return Chosen("/scans/report.tif", 1, 3, "TIFF Group 4"); }, "/scans/report-2.tif"},
    {"three pages: third", [] { return Chosen("/scans/report.tif", 2, 3, "TIFF Group 4"); }, "/scans/report-3.tif"},
    {"one page has no ordinal", [] { return Chosen("/scans/report.tif", 0, 1, "TIFF Group 4"); }, "/scans/report.tif"},
    {"no pages count as one", [] { return Chosen("/scans/report.tif", 0, 0, "TIFF LZW"); }, "/scans/report.tif"},
    {"folder with a point: first", [] { return Chosen("/My.Files/scan.bmp", 0, 2, "BMP"); }, "/My.Files/scan-1.bmp"},
    {"folder with a point: second", [] { return Chosen("/My.Files/scan.bmp", 1, 2, "BMP"); }, "/My.Files/scan-2.bmp"},
    {"folder with a point, name without one", [] { return Chosen("/My.Files/scan", 0, 2, "BMP"); },
     "/My.Files/scan-1.bmp"},
    {"two points cut at the first", [] { return Chosen("/scans/report.final.tif", 0, 2, "JPEG"); },
     "/scans/report-1.jpg"},
    {"no point keeps the whole path", [] { return Chosen("/scans/report", 0, 1, "TIFF None"); }, "/scans/report.tif"},
    {"another extension: several pages", [] { return Chosen("/scans/scan.tiff", 0, 2, "TIFF PackBits"); },
     "/scans/scan-1.tif"},
    {"another extension: one page", [] { return Chosen("/scans/scan.tiff", 0, 1, "TIFF PackBits"); },
     "/scans/scan.tif"},
    {"page ten of twelve", [] { return Chosen("/scans/report.tif", 9, 12, "TIFF Group 3"); }, "/scans/report-10.tif"},
    {"ten-digit ordinal", [] { return Chosen("/s/r.tif", INT_MAX - 1, INT_MAX, "BMP"); }, "/s/r-2147483647.bmp"},

    // FormatKind compares exactly; everything else is TIFF.
    {"\"bmp\" in lower case is TIFF", [] { return Name(FormatExtension(FormatKindOf("bmp"))); }, ".tif"},
    {"\"jpeg\" in lower case is TIFF", [] { return Name(FormatExtension(FormatKindOf("jpeg"))); }, ".tif"},
    {"\"BMP \" with a blank is TIFF", [] { return Name(FormatExtension(FormatKindOf("BMP "))); }, ".tif"},
    {"stored default \"Group 4\" is TIFF", [] { return Name(FormatExtension(FormatKindOf("Group 4"))); }, ".tif"},
    {"empty text is TIFF", [] { return Name(FormatExtension(FormatKindOf(""))); }, ".tif"},
    {"\"TIFF Huffman's\" is TIFF", [] { return Name(FormatExtension(FormatKindOf("TIFF Huffman's"))); }, ".tif"},
    {"\"BMP\" is BMP", [] { return Name(FormatExtension(FormatKindOf("BMP"))); }, ".bmp"},
    {"\"JPEG\" is JPEG", [] { return Name(FormatExtension(FormatKindOf("JPEG"))); }, ".jpg"},

    // A batch into a folder.
    {"batch: first", [] { return Batch("/out", "/docs/plan.final.pdf", 0, 2, "JPEG"); }, "/out/plan.final-1.jpg"},
    {"batch: second", [] { return Batch("/out", "/docs/plan.final.pdf", 1, 2, "JPEG"); }, "/out/plan.final-2.jpg"},
    {"batch into the root", [] { return Batch("/", "/docs/plan.final.pdf", 0, 2, "JPEG"); }, "/plan.final-1.jpg"},
    {"batch: folder ending in '/'", [] { return Batch("/out/", "/docs/plan.pdf", 0, 1, "BMP"); }, "/out/plan.bmp"},
    {"batch: PDF name without a point", [] { return Batch("/out", "/docs/plan", 0, 1, "BMP"); }, "/out/plan.bmp"},
    {"batch: point in the PDF's folder only", [] { return Batch("/out", "/my.docs/plan", 0, 1, "BMP"); },
     "/out/plan.bmp"},
    {"batch: multi-page file", [] { return MultiPageFileName(*BatchBaseName("/out", "/docs/plan.final.pdf")); },
     "/out/plan.final.tif"},

    // An automation request.
    {"dde: ordinal 1 of 12", [] { return Dde("/out/doc", 0, 12, "TIFF Group 4"); }, "/out/doc.001.tif"},
    {"dde: ordinal 12 of 12", [] { return Dde("/out/doc", 11, 12, "TIFF Group 4"); }, "/out/doc.012.tif"},
    {"dde: ordinal 9", [] { return Dde("/out/doc", 8, 2000, "JPEG"); }, "/out/doc.009.jpg"},
    {"dde: ordinal 10", [] { return Dde("/out/doc", 9, 2000, "JPEG"); }, "/out/doc.010.jpg"},
    {"dde: ordinal 99", [] { return Dde("/out/doc", 98, 2000, "JPEG"); }, "/out/doc.099.jpg"},
    {"dde: ordinal 100", [] { return Dde("/out/doc", 99, 2000, "JPEG"); }, "/out/doc.100.jpg"},
    {"dde: ordinal 1000", [] { return Dde("/out/doc", 999, 2000, "JPEG"); }, "/out/doc.1000.jpg"},
    {"dde: one page still numbered (TIFF)", [] { return Dde("/out/a", 0, 1, "TIFF Group 4"); }, "/out/a.001.tif"},
    {"dde: one page still numbered (BMP)", [] { return Dde("/out/a", 0, 1, "BMP"); }, "/out/a.001.bmp"},
    {"dde: one page still numbered (JPEG)", [] { return Dde("/out/a", 0, 1, "JPEG"); }, "/out/a.001.jpg"},
    {"dde: \"bmp\" gives TIFF names", [] { return Dde("/out/a", 0, 3, "bmp"); }, "/out/a.001.tif"},
    {"dde: multi-page file", [] { return DdeMultiPageFileName("/out/a"); }, "/out/a.tif"},

    // Names at and over their limits: refused, never cut.
    {"page name of exactly 259", [] { return PageFileName(PathOf(255), 0, 1, FormatKind::Tiff); },
     PathOf(255) + ".tif"},
    {"page name of 260 refused", [] { return PageFileName(PathOf(256), 0, 1, FormatKind::Tiff); }, std::nullopt},
    {"page name with ordinal over 259 refused", [] { return PageFileName(PathOf(253), 9, 12, FormatKind::Bmp); },
     std::nullopt},
    {"batch base of exactly 255", [] { return BatchBaseName(PathOf(250), "/docs/abcd.pdf"); }, PathOf(250) + "/abcd"},
    {"batch base of 256 refused", [] { return BatchBaseName(PathOf(251), "/docs/abcd.pdf"); }, std::nullopt},
    {"multi-page name over 259 refused", [] { return MultiPageFileName(PathOf(256)); }, std::nullopt},
    {"dde name of exactly 255", [] { return Dde(PathOf(247), 0, 1, "BMP"); }, PathOf(247) + ".001.bmp"},
    {"dde name of 256 refused", [] { return Dde(PathOf(248), 0, 1, "BMP"); }, std::nullopt},
    {"dde ordinal 1000 over 255 refused", [] { return Dde(PathOf(247), 999, 1000, "BMP"); }, std::nullopt},
    {"dde multi-page name of 256 refused", [] { return DdeMultiPageFileName(PathOf(252)); }, std::nullopt},

    // Positions outside the set of pages are refused rather than signed.
    {"negative position refused", [] { return PageFileName("/a", -1, 3, FormatKind::Tiff); }, std::nullopt},
    {"position past the set refused", [] { return PageFileName("/a", 3, 3, FormatKind::Tiff); }, std::nullopt},
    {"dde position past the set refused", [] { return DdePageFileName("/a", 12, 12, FormatKind::Tiff); }, std::nullopt},
};

TEST(Naming, DerivesDocumentedNames) {
  for (const NamingCase& c : kCases) {
    // All rows share one expectation, so without this label a failure wouldn't say which row it
    // came from.
    SCOPED_TRACE(c.what);
    // Comparing optionals checks refusal and text together: an empty result equals only nullopt.
    // EXPECT rather than ASSERT lets the remaining rows run after a failure.
    EXPECT_EQ(c.derive(), c.expected);
  }
}

}  // namespace
