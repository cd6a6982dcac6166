// Loading and binding plug-ins: PlugInMain, the setup procedure with the
// Core table, the handshake callback; later the initialisation callback,
// and at shutdown the unload callback before the file is unloaded.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include "platform/viewer/host_impl.h"

namespace viewer {

namespace {

// The name the host gives itself in the handshake.
constexpr char kAppName[] = "velquin-viewer";

void Report(const std::string& line) {
  std::fprintf(stderr, "velquin-viewer: %s\n", line.c_str());
  std::fflush(stderr);
}

// Ten characters and the terminator fit the buffer: 0x20000 becomes "0x00020000".
std::string Hex(ASUns32 version) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(version));
  return text;
}

// Resolves links and dots in the part of the path that exists, so two spellings of one file
// compare equal; on an error the path is compared as given.
std::filesystem::path Canonical(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
  return ec ? file : canonical;
}

// Sets the step before each call into the plug-in, so a refused binding tells the caller how far
// it got. Only a plug-in that passes all three steps joins host.plugins. The library handle is
// merely stored here; after a refusal, closing it is left to the caller.
PluginBinding Bind(HostState& host, PlugInMainProc entryPoint, const std::string& label, void* library) {
  PluginBinding binding;
  binding.path = label;
  binding.reached = PluginBinding::Step::Entry;
  const ASUns32 offered = host.config.handshakeVersion;
  ASUns32 answered = 0;
  PISetupSDKProcType setup = nullptr;
  PIWindowData windowData{nullptr, nullptr};
  const ASBool entered = entryPoint(offered, &answered, &setup, &windowData);
  binding.answeredVersion = answered;
  // The plug-in may answer with a lower version than offered, never a higher one; later steps use
  // the answered version.
  if (!entered || !setup || answered > offered) {
    Report("plug-in " + label + " not loaded: its entry point refused handshake version " + Hex(offered));
    return binding;
  }

  binding.reached = PluginBinding::Step::Setup;
  // The counter moves on even when setup then refuses, so the next plug-in gets a different ID.
  binding.extensionID = reinterpret_cast<ExtensionID>(host.nextExtensionID++);
  PISDKData_V0200 sdkData{answered, binding.extensionID, host.tables[kCoreHFTName].data(), nullptr};
  // The callback starts out null and setup has to fill it in; success without one counts as a
  // refusal.
  if (!setup(answered, &sdkData) || !sdkData.handshakeCallback) {
    Report("plug-in " + label + " not loaded: its setup refused handshake version " + Hex(answered));
    return binding;
  }
  binding.handshakeCallback = sdkData.handshakeCallback;

  binding.reached = PluginBinding::Step::Handshake;
  PIHandshakeData_V0200 handshake{};
  handshake.handshakeVersion = answered;
  handshake.appName = host.Atom(kAppName);
  handshake.extensionName = ASAtomNull;
  if (!reinterpret_cast<PIHandshakeProc>(binding.handshakeCallback)(answered, &handshake)) {
    Report("plug-in " + label + " not loaded: its handshake refused version " + Hex(answered));
    return binding;
  }
  binding.handshake = handshake;
  // The plug-in supplies this atom, so it is checked against the table before indexing; one out of
  // range gives an empty name.
  binding.extensionName =
      handshake.extensionName < host.atomTexts.size() ? host.atomTexts[handshake.extensionName] : "";
  binding.reached = PluginBinding::Step::Bound;
  // Stored after the step is set to Bound, as the list keeps its own copy: later changes, such as
  // the initialised flag, do not reach the binding returned here.
  host.plugins.push_back({binding, library});
  Report("bound plug-in " + binding.extensionName + " (" + label + ")");
  return binding;
}

}  // namespace

PluginBinding Host::BindEntryPoint(PlugInMainProc entryPoint, const std::string& label) {
  // The null library keeps this entry out of LoadPlugin's duplicate check and of dlclose at
  // unloading.
  return Bind(*state_, entryPoint, label, nullptr);
}

PluginBinding Host::LoadPlugin(const std::filesystem::path& file) {
  PluginBinding failed;
  failed.path = file.string();
  // Loading a file twice would give one set of plug-in globals two
  // bindings.
  for (const LoadedPlugin& p : state_->plugins) {
    if (p.library && Canonical(p.binding.path) == Canonical(file)) {
      Report("plug-in " + failed.path + " not loaded again: it is loaded already");
      return failed;
    }
  }
  // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a later call; RTLD_LOCAL
  // keeps one plug-in's symbols from resolving another's.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    Report("plug-in " + failed.path + " not loaded: " + (why ? why : "it cannot be loaded"));
    return failed;
  }
  auto entryPoint = reinterpret_cast<PlugInMainProc>(dlsym(library, kPlugInMainName));
  if (!entryPoint) {
    Report("plug-in " + failed.path + " not loaded: it has no " + kPlugInMainName);
    dlclose(library);
    return failed;
  }
  PluginBinding binding = Bind(*state_, entryPoint, failed.path, library);
  // A bound plug-in keeps its library open until UnloadPlugins closes it.
  if (!binding.Bound()) dlclose(library);
  return binding;
}

void Host::LoadPlugins(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".so" && entry.is_regular_file(ec)) files.push_back(entry.path());
  if (ec) Report("cannot read the plug-ins folder " + folder.string() + ": " + ec.message());
  // Directory order is unspecified; sorting makes the order of binding, and so of extension IDs,
  // repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) LoadPlugin(file);
  // Runs once every file has been tried, so each initialisation callback finds all the plug-ins
  // bound.
  InitPlugins();
}

void Host::InitPlugins() {
  for (LoadedPlugin& p : state_->plugins) {
    if (p.initCalled) continue;
    // Marked before the call, so a plug-in that fails is not tried again by a later InitPlugins.
    p.initCalled = true;
    auto init = reinterpret_cast<PIInitProc>(p.binding.handshake.initCallback);
    // Having no callback counts as success. A plug-in that fails stays in the list, and its unload
    // callback still runs.
    p.binding.initialised = init ? init() != 0 : true;
    if (!p.binding.initialised) Report("plug-in " + p.binding.extensionName + " failed to initialise");
  }
}

// Goes from the last bound to the first. Each entry is copied and removed before its callback
// runs, and dlclose comes after the callback because that code lives in the library.
void Host::UnloadPlugins() {
  while (!state_->plugins.empty()) {
    const LoadedPlugin p = state_->plugins.back();
    state_->plugins.pop_back();
    if (auto unload = reinterpret_cast<PIUnloadProc>(p.binding.handshake.unloadCallback)) unload();
    state_->menubar.RemoveItemsOf(p.binding.extensionID);
    if (p.library) dlclose(p.library);
    Report("unloaded plug-in " + p.binding.extensionName + " (" + p.binding.path + ")");
  }
}

std::vector<PluginBinding> Host::Plugins() const {
  std::vector<PluginBinding> bindings;
  for (const LoadedPlugin& p : state_->plugins) bindings.push_back(p.binding);
  return bindings;
}

}  // namespace viewer
