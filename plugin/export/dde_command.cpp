/*
 * Cuts a command line at its commas into eight views of the caller's text, then turns them into a
 * command that owns its strings, or into the sentence that refuses it, and derives error file
 * names from the path fields. Parsing refuses nothing, so a caller must run both checks before
 * relying on the values. The length check takes the raw text, because a number already read no
 * longer shows how many characters it had.
 */
#include "plugin/export/dde_command.h"

#include <algorithm>
#include <array>

#include "plugin/settings/decimal_number.h"

namespace {

constexpr size_t kFieldCount = 8;
constexpr char kErrorExtension[] = ".err";
constexpr size_t kErrorExtensionChars = sizeof(kErrorExtension) - 1;

// The names of the fields in the order they are sent, for the sentences
// of a refused command.
constexpr std::array<const char*, kFieldCount> kFieldNames = {
    "pdfPath", "outputBase", "dpi", "compression", "black", "colorOutput", "colorBits", "multiPage",
};

// The values index both the split fields and kFieldNames, so the order here, there and in the
// command line must stay the same.
enum Field { kPdfPath, kOutputBase, kDpi, kCompression, kBlack, kColorOutput, kColorBits, kMultiPage };

// The eight texts as they stand: each field is ended by its comma; the
// text after the last comma (before the eighth or after it) is dropped.
std::array<std::string_view, kFieldCount> Split(std::string_view text) {
  std::array<std::string_view, kFieldCount> fields{};
  size_t start = 0;
  for (size_t k = 0; k < kFieldCount; ++k) {
    const size_t comma = text.find(',', start);
    // The fields not reached stay empty: "a.pdf,out,300" fills the first two and leaves dpi empty,
    // as no comma ends the 300.
    if (comma == std::string_view::npos) break;
    fields[k] = text.substr(start, comma - start);
    start = comma + 1;
  }
  return fields;
}

std::optional<std::string> Fitting(std::string name) {
  if (name.size() > MaxDdeNameChars) return std::nullopt;
  return name;
}

std::string Longer(Field field, size_t chars, size_t limit) {
  return "the field " + std::string(kFieldNames[field]) + " holds " + std::to_string(chars) +
         " characters, more than " + std::to_string(limit);
}

}  // namespace

DdeExportCommand ParseDdeExportCommand(std::string_view text) {
  const auto fields = Split(text);
  DdeExportCommand command;
  command.pdfPath = fields[kPdfPath];
  command.outputBase = fields[kOutputBase];
  command.dpi = ReadDecimalNumber(fields[kDpi]);
  command.compression = fields[kCompression];
  command.black = ReadDecimalNumber(fields[kBlack]);
  command.colorOutput = ReadDecimalNumber(fields[kColorOutput]);
  command.colorBits = ReadDecimalNumber(fields[kColorBits]);
  command.multiPage = ReadDecimalNumber(fields[kMultiPage]);
  return command;
}

std::optional<std::string> DdeFieldOverLimit(std::string_view text) {
  const auto fields = Split(text);
  for (size_t k = 0; k < kFieldCount; ++k) {
    const Field field = static_cast<Field>(k);
    const size_t chars = fields[k].size();
    size_t limit = kMaxDdeNumberChars;
    if (field == kPdfPath) limit = kMaxDdePdfPathChars;
    if (field == kCompression) limit = kMaxDdeCompressionChars;
    if (field == kOutputBase) {
      // Tested apart from the other fields, since the number limit set above would otherwise apply
      // to outputBase. The four characters of ".err" count towards the name.
      if (chars + kErrorExtensionChars <= MaxDdeNameChars) continue;
      return Longer(field, chars, MaxDdeNameChars - kErrorExtensionChars) + ", too long for the names made from it";
    }
    if (chars > limit) return Longer(field, chars, limit);
  }
  return std::nullopt;
}

std::optional<std::string> DdeFieldOutOfRange(const DdeExportCommand& command) {
  if (command.dpi >= 0) return std::nullopt;
  return "the field " + std::string(kFieldNames[kDpi]) + " holds " + std::to_string(command.dpi) +
         ", and no resolution is below 0";
}

std::optional<std::string> DdeErrorFileName(std::string_view pdfPath) {
  // Only the file's own name is looked at: a ".pdf" in a folder's name is
  // no extension.
  const size_t slash = pdfPath.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t pdf = pdfPath.rfind(".pdf");
  // The last ".pdf" lying before the name means the name holds none. In "/d/keep.pdfs/missing" it
  // is found at 7 and the name starts at 13, so the result is ".err" alone, without the folder.
  if (pdf != std::string_view::npos && pdf < nameStart) pdf = std::string_view::npos;
  const std::string_view stem = pdf == std::string_view::npos ? std::string_view() : pdfPath.substr(0, pdf);
  return Fitting(std::string(stem) + kErrorExtension);
}

std::optional<std::string> DdeRunErrorFileName(std::string_view outputBase) {
  return Fitting(std::string(outputBase) + kErrorExtension);
}

std::optional<std::string> DdeRefusalFileName(const DdeExportCommand& command) {
  // An outputBase too long for its error file is itself a reason for refusal, so the PDF file's
  // name serves as the fallback.
  if (std::optional<std::string> run = DdeRunErrorFileName(command.outputBase)) return run;
  return DdeErrorFileName(command.pdfPath);
}
