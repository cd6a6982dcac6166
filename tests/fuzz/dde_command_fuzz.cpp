// Fuzz target: an automation command as another program may send it, read
// the way the service reads it. The fields, the refusal of fields over
// their limits and every file name made from the fields must hold for any
// text: no name longer than its limit, a refused command never reaches the
// names, and numbers read as atoi would within the int range.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/export/dde_command.h"
#include "plugin/settings/decimal_number.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckName(const std::optional<std::string>& name) {
  if (name) Check(name->size() <= MaxDdeNameChars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DdeExportCommand command = ParseDdeExportCommand(text);
  CheckName(DdeErrorFileName(command.pdfPath));
  CheckName(DdeRunErrorFileName(command.outputBase));
  CheckName(DdeRefusalFileName(command));
  if (!DdeFieldOverLimit(text)) {
    Check(command.pdfPath.size() <= kMaxDdePdfPathChars);
    Check(command.compression.size() <= kMaxDdeCompressionChars);
    Check(DdeRunErrorFileName(command.outputBase).has_value());
    for (const FormatKind kind : {FormatKind::Tiff, FormatKind::Bmp, FormatKind::Jpeg}) {
      CheckName(DdePageFileName(command.outputBase, 0, 1, kind));
      CheckName(DdePageFileName(command.outputBase, 999, 1000, kind));
    }
    CheckName(DdeMultiPageFileName(command.outputBase));
  }
  // The first field, read as a number, as atoi reads a short digit string.
  const std::string_view head = text.substr(0, std::min<size_t>(text.size(), 9));
  if (!head.empty() && head.find_first_not_of("0123456789") == std::string_view::npos)
    Check(ReadDecimalNumber(head) == std::atoi(std::string(head).c_str()));
  return 0;
}
