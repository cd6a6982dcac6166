#include "platform/viewer/revision_recovery_impl.h"

#include <string_view>
#include <vector>

namespace viewer {

namespace {

constexpr std::string_view kEndMarker = "%%EOF";

// The revision of the given length, opened from a copy, and its page
// count; null when it does not open or has no page.
pdf_document* OpenRevision(fz_context* ctx, const unsigned char* data, size_t length, int* pageCount) {
  fz_buffer* copy = nullptr;
  fz_stream* stream = nullptr;
  pdf_document* pdf = nullptr;
  int count = 0;
  fz_var(copy);
  fz_var(stream);
  fz_var(pdf);
  fz_var(count);
  fz_try(ctx) {
    copy = fz_new_buffer_from_copied_data(ctx, data, length);
    stream = fz_open_buffer(ctx, copy);
    pdf = pdf_open_document_with_stream(ctx, stream);
    if (!pdf_needs_password(ctx, pdf)) count = pdf_count_pages(ctx, pdf);
  }
  fz_always(ctx) {
    // The document holds the stream, and the stream the copy.
    fz_drop_stream(ctx, stream);
    fz_drop_buffer(ctx, copy);
  }
  fz_catch(ctx) { count = 0; }
  if (count <= 0) {
    pdf_drop_document(ctx, pdf);
    return nullptr;
  }
  *pageCount = count;
  return pdf;
}

}  // namespace

std::vector<size_t> EarlierRevisionLengths(std::string_view file) {
  std::vector<size_t> ends;
  for (size_t at = file.find(kEndMarker); at != std::string_view::npos; at = file.find(kEndMarker, at + 1)) {
    size_t end = at + kEndMarker.size();
    while (end < file.size() && (file[end] == '\r' || file[end] == '\n')) ++end;
    ends.push_back(end);
  }
  std::vector<size_t> earlier;
  // The last marker ends the file as a whole, which was tried already.
  for (size_t i = ends.size(); i-- > 1 && earlier.size() < static_cast<size_t>(kMaxRevisionsTried);)
    earlier.push_back(ends[i - 1]);
  return earlier;
}

pdf_document* OpenEarlierRevision(fz_context* ctx, const char* path, int* pageCount) {
  fz_buffer* file = nullptr;
  fz_var(file);
  fz_try(ctx) { file = fz_read_file(ctx, path); }
  fz_catch(ctx) { return nullptr; }
  unsigned char* data = nullptr;
  const size_t size = fz_buffer_storage(ctx, file, &data);
  pdf_document* pdf = nullptr;
  for (const size_t length : EarlierRevisionLengths({reinterpret_cast<const char*>(data), size})) {
    pdf = OpenRevision(ctx, data, length, pageCount);
    if (pdf) break;
  }
  fz_drop_buffer(ctx, file);
  return pdf;
}

}  // namespace viewer
