// libFuzzer target for the viewer's recovery of a damaged file's earlier
// revision: the scan for end-of-file markers and the opening of what it
// finds, over any bytes at the file's path. Every length found must end just
// after a marker and its line ends, the lengths must come latest first and
// stay within the bound, and an opened revision must have pages.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/viewer/revision_recovery_impl.h"
#include "tests/fuzz/fuzz_input_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckLengths(std::string_view file) {
  const std::vector<size_t> lengths = viewer::EarlierRevisionLengths(file);
  Check(lengths.size() <= static_cast<size_t>(viewer::kMaxRevisionsTried));
  size_t previous = file.size() + 1;
  for (const size_t length : lengths) {
    Check(length < previous);
    previous = length;
    std::string_view revision = file.substr(0, length);
    while (!revision.empty() && (revision.back() == '\r' || revision.back() == '\n')) revision.remove_suffix(1);
    Check(revision.ends_with("%%EOF"));
  }
}

void Quiet(void*, const char*) {}

fz_context* Context() {
  static fz_context* ctx = [] {
    fz_context* made = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    Check(made != nullptr);
    fz_set_warning_callback(made, Quiet, nullptr);
    fz_set_error_callback(made, Quiet, nullptr);
    return made;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckLengths({reinterpret_cast<const char*>(data), size});

  static FuzzInputFile input("input.pdf");
  const char* path = input.Write(data, size);
  int pageCount = -1;
  if (pdf_document* pdf = viewer::OpenEarlierRevision(Context(), path, &pageCount)) {
    Check(pageCount > 0);
    pdf_drop_document(Context(), pdf);
  }
  return 0;
}
