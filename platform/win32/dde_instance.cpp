// Instances, string handles, data handles and the last error.
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "dde_impl.h"

namespace {

// Windows limits a string handle's text to 255 characters.
constexpr size_t kMaxStringChars = 255;

// Instance identifiers are never reused in the process, so an old
// identifier never reaches a later instance.
std::atomic<DWORD> nextInstanceId{1};

}  // namespace

namespace win32 {

// The -1 marks the descriptor as empty, so a repeated Reset, or the destructor after it, does not
// close a number the process may have reused.
void Descriptor::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Replaces the previous failure, code and detail together. The constant false lets a bool function
// record and return in one statement.
bool DdeInstance::Fail(UINT error, DdeFailure failure, std::string text) {
  lastError = error;
  detail = {failure, std::move(text)};
  return false;
}

// Each thread has its own state, so the maps need no lock, and an instance or handle is unknown on
// any thread but the one that made it.
DdeThreadState& DdeThread() {
  thread_local DdeThreadState state;
  return state;
}

DdeInstance* FindInstance(DWORD id) {
  auto& instances = DdeThread().instances;
  auto it = instances.find(id);
  return it == instances.end() ? nullptr : it->second.get();
}

// The pointer leads into the separately allocated entry, so adding other strings leaves it valid;
// freeing this handle ends it.
const std::string* StringText(const DdeInstance& instance, HSZ hsz) {
  auto it = instance.strings.find(hsz);
  return it == instance.strings.end() ? nullptr : &it->second->text;
}

// The handle is the entry's own address, taken before the move. Equal texts get different handles,
// each to be freed by itself.
HSZ MakeString(DdeInstance& instance, std::string text) {
  auto entry = std::make_unique<DdeString>(DdeString{std::move(text)});
  HSZ handle = reinterpret_cast<HSZ>(entry.get());
  instance.strings.emplace(handle, std::move(entry));
  return handle;
}

void FreeString(DdeInstance& instance, HSZ hsz) { instance.strings.erase(hsz); }

}  // namespace win32

using win32::DdeFailure;

UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD flags, DWORD reserved) {
  if (!instance || *instance != 0 || reserved != 0) return DMLERR_INVALIDPARAMETER;
  // Compared as whole values, so a combination of flags is refused.
  if (flags != APPCLASS_STANDARD && flags != APPCMD_CLIENTONLY) return DMLERR_INVALIDPARAMETER;
  // Only a client-only instance may do without a callback, since it cannot register a service that
  // would call one.
  if (!callback && flags != APPCMD_CLIENTONLY) return DMLERR_INVALIDPARAMETER;
  auto state = std::make_unique<win32::DdeInstance>();
  state->id = nextInstanceId.fetch_add(1);
  state->callback = callback;
  state->flags = flags;
  *instance = state->id;
  win32::DdeThread().instances.emplace(state->id, std::move(state));
  return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD instance) {
  win32::DdeInstance* state = win32::FindInstance(instance);
  if (!state) return FALSE;
  state->server.reset();  // withdraws its services, calling no callback
  // Frees the remaining strings and closes the client conversations, so their handles end with the
  // instance.
  win32::DdeThread().instances.erase(instance);
  return TRUE;
}

HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int codePage) {
  win32::DdeInstance* state = win32::FindInstance(instance);
  if (!state) return nullptr;
  if (!text || (codePage != 0 && codePage != CP_WINANSI)) {
    state->Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter,
                "A string handle needs a text in the ANSI code page.");
    return nullptr;
  }
  if (std::strlen(text) > kMaxStringChars) {
    state->Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter, "A string handle holds at most 255 characters.");
    return nullptr;
  }
  return win32::MakeString(*state, text);
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz) {
  win32::DdeInstance* state = win32::FindInstance(instance);
  if (!state || !win32::StringText(*state, hsz)) return FALSE;
  win32::FreeString(*state, hsz);
  return TRUE;
}

// Returns the length without the terminating zero; a null buffer asks for the length alone. A text
// that does not fit is cut: of "Sheet" with maxChars 4, "She" is copied and 3 returned.
DWORD DdeQueryString(DWORD instance, HSZ hsz, LPSTR buffer, DWORD maxChars, int codePage) {
  win32::DdeInstance* state = win32::FindInstance(instance);
  if (!state || (codePage != 0 && codePage != CP_WINANSI)) return 0;
  const std::string* text = win32::StringText(*state, hsz);
  if (!text) return 0;
  if (!buffer) return static_cast<DWORD>(text->size());
  // Returning here keeps maxChars - 1 from wrapping round to a huge count.
  if (maxChars == 0) return 0;
  const size_t copied = std::min<size_t>(text->size(), maxChars - 1);
  std::memcpy(buffer, text->data(), copied);
  buffer[copied] = '\0';
  return static_cast<DWORD>(copied);
}

// Finds data only while the execute callback it was made for runs, since the server side erases
// the entry afterwards. The bytes still belong to that entry, so the pointer must not be kept or
// freed.
LPBYTE DdeAccessData(HDDEDATA data, DWORD* size) {
  auto& live = win32::DdeThread().data;
  auto it = live.find(data);
  if (it == live.end()) return nullptr;
  if (size) *size = static_cast<DWORD>(it->second->bytes.size());
  return it->second->bytes.data();
}

// Accesses are not counted; this only tells whether the handle is still live.
BOOL DdeUnaccessData(HDDEDATA data) { return win32::DdeThread().data.count(data) ? TRUE : FALSE; }

// Reading the code clears it, so a second call gives DMLERR_NO_ERROR. The detail is left in place.
UINT DdeGetLastError(DWORD instance) {
  win32::DdeInstance* state = win32::FindInstance(instance);
  if (!state) return DMLERR_INVALIDPARAMETER;
  const UINT error = state->lastError;
  state->lastError = DMLERR_NO_ERROR;
  return error;
}

namespace win32 {

// Neither success nor DdeGetLastError clears the detail, so it describes the latest failure,
// however long ago.
DdeErrorDetail DdeLastErrorDetail(DWORD instance) {
  DdeInstance* state = FindInstance(instance);
  if (!state) return {DdeFailure::InvalidParameter, "The DDE instance is not one of this thread's."};
  return state->detail;
}

// Applies from the next DdeConnect on; transactions bring their own time-out.
BOOL SetDdeConnectTimeout(DWORD instance, DWORD milliseconds) {
  DdeInstance* state = FindInstance(instance);
  if (!state) return FALSE;
  state->connectTimeoutMs = milliseconds;
  return TRUE;
}

// Connections take the limit when they are accepted, so those already open keep the earlier one.
BOOL SetDdeIdleLimit(DWORD instance, DWORD milliseconds) {
  DdeInstance* state = FindInstance(instance);
  if (!state || milliseconds == 0) return FALSE;
  state->idleLimitMs = milliseconds;
  return TRUE;
}

}  // namespace win32
