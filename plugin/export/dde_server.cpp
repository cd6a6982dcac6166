#include "plugin/export/dde_server.h"

#include <cstring>
#include <string>

#include "plugin/export/dde_export.h"
#include "plugin/host/c_edge.h"

namespace {

// The server's state, one per loaded plug-in.
struct DdeServer {
  DWORD instance = 0;
  HSZ serviceName = nullptr;
  bool listening = false;
};

DdeServer gServer;

// The command text of an execute transaction, up to its terminating zero.
// The data handle belongs to the DDE library and is not freed here.
std::string CommandText(HDDEDATA data) {
  DWORD size = 0;
  const LPBYTE bytes = ::DdeAccessData(data, &size);
  if (!bytes) return std::string();
  const char* text = reinterpret_cast<const char*>(bytes);
  const void* zero = std::memchr(text, 0, size);
  const std::string command(text, zero ? static_cast<const char*>(zero) - text : size);
  ::DdeUnaccessData(data);
  return command;
}

}  // namespace

bool DdeServerStart() {
  gServer.instance = 0;
  if (::DdeInitialize(&gServer.instance, &DdeCallback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) {
    gServer.listening = false;
    return false;
  }
  gServer.serviceName = ::DdeCreateStringHandle(gServer.instance, kDdeServiceName, CP_WINANSI);
  if (!gServer.serviceName) {
    ::DdeUninitialize(gServer.instance);
    gServer.listening = false;
    return false;
  }
  if (!::DdeNameService(gServer.instance, gServer.serviceName, nullptr, DNS_REGISTER)) {
    ::DdeFreeStringHandle(gServer.instance, gServer.serviceName);
    ::DdeUninitialize(gServer.instance);
    gServer.serviceName = nullptr;
    gServer.listening = false;
    return false;
  }
  gServer.listening = true;
  return true;
}

bool DdeServerStop() {
  if (!gServer.listening) return true;
  gServer.listening = false;
  const bool unregistered = ::DdeNameService(gServer.instance, gServer.serviceName, nullptr, DNS_UNREGISTER) != nullptr;
  const bool freed = ::DdeFreeStringHandle(gServer.instance, gServer.serviceName);
  const bool ended = ::DdeUninitialize(gServer.instance);
  gServer.serviceName = nullptr;
  return unregistered && freed && ended;
}

HDDEDATA CALLBACK DdeCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(TRUE));
  if (type != XTYP_EXECUTE) return nullptr;
  // Only memory exhaustion throws here (the command's text), and the run
  // has nothing to tell yet.
  AtCEdge([&] { RunDdeExport(CommandText(data)); }, [] {});
  return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FNOTPROCESSED));
}
