/*
 * Builds file names as plain text: a base, a middle part and an extension are joined, and the
 * result passes one length check that turns an overlong name into nullopt. A base is made first,
 * from the Save As path or from a folder and a PDF path; the page and multi-page functions then
 * extend it. No state is shared, so equal arguments give equal names.
 */
#include "naming.h"

#include <string>

namespace {

// The name when it fits `limit` characters; nothing is ever cut.
std::optional<std::string> Fitting(std::string name, size_t limit) {
  // The limit is inclusive and leaves out the terminator: with 259, a name of 259 characters
  // passes and one of 260 is refused.
  if (name.size() > limit) return std::nullopt;
  return name;
}

// pageCount > 1 names a position; a position outside the set is a caller's
// fault that would give a wrong or signed ordinal.
bool IsPosition(int pageIndex, int pageCount) { return pageIndex >= 0 && pageIndex < pageCount; }

std::string Joined(std::string_view base, std::string_view middle, std::string_view extension) {
  std::string name;
  name.reserve(base.size() + middle.size() + extension.size());
  name.append(base).append(middle).append(extension);
  return name;
}

}  // namespace

const char* FormatExtension(FormatKind kind) {
  switch (kind) {
    case FormatKind::Bmp:
      return ".bmp";
    case FormatKind::Jpeg:
      return ".jpg";
    case FormatKind::Tiff:
      break;
  }
  return ".tif";
}

std::string BaseFromChosenFile(std::string_view chosenPath) {
  const size_t slash = chosenPath.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  // Searching from nameStart keeps points in folder names out of it: "/a.b/scan.v2.tif" gives
  // "/a.b/scan". Without a point, npos makes substr take the whole path.
  const size_t point = chosenPath.find('.', nameStart);
  return std::string(chosenPath.substr(0, point));
}

std::optional<std::string> BatchBaseName(std::string_view folder, std::string_view pdfPath) {
  const size_t slash = pdfPath.rfind('/');
  std::string_view name = slash == std::string_view::npos ? pdfPath : pdfPath.substr(slash + 1);
  // The last point counts here, not the first as in BaseFromChosenFile: "scan.v2.pdf" gives
  // "scan.v2".
  const size_t point = name.rfind('.');
  if (point != std::string_view::npos) name = name.substr(0, point);
  const bool endsWithSeparator = !folder.empty() && folder.back() == '/';
  return Fitting(Joined(folder, endsWithSeparator ? "" : "/", name), MaxBatchBaseChars);
}

std::optional<std::string> PageFileName(std::string_view base, int pageIndex, int pageCount, FormatKind kind) {
  // pageIndex is not looked at here, so even a negative one gives a name.
  if (pageCount <= 1) return Fitting(Joined(base, "", FormatExtension(kind)), MaxPathChars);
  if (!IsPosition(pageIndex, pageCount)) return std::nullopt;
  return Fitting(Joined(base, "-" + std::to_string(pageIndex + 1), FormatExtension(kind)), MaxPathChars);
}

std::optional<std::string> DdePageFileName(std::string_view base, int pageIndex, int pageCount, FormatKind kind) {
  if (pageCount <= 1) return Fitting(Joined(base, ".001", FormatExtension(kind)), MaxDdeNameChars);
  if (!IsPosition(pageIndex, pageCount)) return std::nullopt;
  std::string ordinal = std::to_string(pageIndex + 1);
  // The test keeps the unsigned subtraction from wrapping: "7" becomes "007", while "1000" stays
  // as it is.
  if (ordinal.size() < 3) ordinal.insert(0, 3 - ordinal.size(), '0');
  return Fitting(Joined(base, "." + ordinal, FormatExtension(kind)), MaxDdeNameChars);
}

std::optional<std::string> MultiPageFileName(std::string_view base) {
  return Fitting(Joined(base, "", FormatExtension(FormatKind::Tiff)), MaxPathChars);
}

std::optional<std::string> DdeMultiPageFileName(std::string_view base) {
  // Differs from MultiPageFileName only in the limit: a base of 252 characters makes 256, which
  // passes there and is refused here.
  return Fitting(Joined(base, "", FormatExtension(FormatKind::Tiff)), MaxDdeNameChars);
}
