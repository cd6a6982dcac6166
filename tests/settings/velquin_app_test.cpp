// The plug-in's application object, observed in the built plug-in without
// any export of its own: the plug-in's symbol table (read by nm) gives the
// place of the framework's AfxGetApp inside the loaded plug-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/application.h"

extern char** environ;

namespace {

// nm's output over the plug-in file, run without a shell.
std::string RunNm(std::vector<std::string> options) {
  options.insert(options.begin(), "nm");
  options.push_back(VELQUIN_PLUGIN_PATH);
  std::vector<char*> argv;
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "nm", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  if (spawned == 0) waitpid(child, nullptr, 0);
  return text;
}

struct Symbol {
  uintptr_t value;
  char type;
  std::string name;
};

std::vector<Symbol> ParseNm(const std::string& text) {
  std::vector<Symbol> symbols;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string value, type, name;
    if (fields >> value >> type >> name) symbols.push_back({std::stoull(value, nullptr, 16), type[0], name});
  }
  return symbols;
}

std::optional<uintptr_t> SymbolValue(const std::vector<Symbol>& symbols, const std::string& name) {
  for (const Symbol& symbol : symbols) {
    if (symbol.name == name) return symbol.value;
  }
  return std::nullopt;
}

TEST(VelquinApp, PlugInExportsOnlyItsEntryPoint) {
  const std::vector<Symbol> exported = ParseNm(RunNm({"-D", "--defined-only"}));
  ASSERT_EQ(exported.size(), 1u) << RunNm({"-D", "--defined-only"});
  EXPECT_EQ(exported[0].name, "PlugInMain");
}

TEST(VelquinApp, LoadingThePlugInMakesAnApplicationNamedForItsFileWithTheRegistryKey) {
  void* module = dlopen(VELQUIN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  void* entry = dlsym(module, "PlugInMain");
  ASSERT_NE(entry, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(entry, &info), 0);
  const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);

  const std::vector<Symbol> symbols = ParseNm(RunNm({"--defined-only"}));
  const std::optional<uintptr_t> entryValue = SymbolValue(symbols, "PlugInMain");
  const std::optional<uintptr_t> getAppValue = SymbolValue(symbols, "_Z9AfxGetAppv");
  ASSERT_TRUE(entryValue && getAppValue) << "the plug-in's symbol table lacks PlugInMain or AfxGetApp";
  // The symbol table's addresses are where the loaded plug-in has them.
  ASSERT_EQ(base + *entryValue, reinterpret_cast<uintptr_t>(entry));

  // The plug-in's own AfxGetApp, on its own application object. PlugInMain
  // has not been called: the object was made and started by loading alone.
  using GetAppProc = CWinApp* (*)();
  const CWinApp* app = reinterpret_cast<GetAppProc>(base + *getAppValue)();
  ASSERT_NE(app, nullptr);
  EXPECT_NE(app, AfxGetApp());
  EXPECT_EQ(app->AppName(), "Velquin");
  EXPECT_EQ(app->RegistryKey(), "Okrid-Velquin2");
  EXPECT_EQ(dlclose(module), 0);
}

}  // namespace
