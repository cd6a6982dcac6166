// One viewer host with the plug-in in it, for the lifecycle tests: the
// runtime and configuration folders moved into a scratch folder of the
// test (so the automation service of one test meets no other), the real
// velquin-dde client to ask whether the service answers, and the menu
// items' names.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/viewer/host.h"
#include "platform/viewer/menubar.h"
#include "tests/support/event_loop.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace host_test {

constexpr char kAboutItem[] = "OKRD:VelquinAbout";
constexpr char kPluginsExportItem[] = "OKRD:VelquinPlugin";
constexpr char kFileExportItem[] = "OKRD:VelquinExportImageMenuItem";
constexpr char kHelpItem[] = "OKRD:VezadUvavoziHelp";

// velquin-dde's exit status when no service answers.
constexpr int kNoServiceExit = 3;

class PluginSession : public testing::Test {
 protected:
  PluginSession() {
    std::filesystem::create_directory(RuntimeDir());
    std::filesystem::create_directory(ConfigDir());
  }

  std::string RuntimeDir() const { return scratch_.File("run"); }
  std::string ConfigDir() const { return scratch_.File("config"); }

  // Loads a plug-in file and initialises it; false when it did not bind.
  bool Load(const std::filesystem::path& file) {
    if (!host_.LoadPlugin(file).Bound()) return false;
    host_.InitPlugins();
    return true;
  }
  bool Initialised() const { return !host_.Plugins().empty() && host_.Plugins().front().initialised; }

  // velquin-dde --probe in this session's folders, while this thread's
  // event loop runs (the service lives on it): 0 when the service answers.
  int Probe() {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(RuntimeDir()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(ConfigDir()));
    process.setProcessEnvironment(environment);
    return velquin_test::RunWhilePumping(process, VELQUIN_BIN_DIR "/velquin-dde",
                                         velquin_test::ArgumentList({"--probe", "--timeout", "10"}),
                                         std::chrono::seconds(60))
        .exitCode;
  }

  velquin_test::ScratchDir scratch_;
  velquin_test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", RuntimeDir()};
  velquin_test::ScopedEnv config_{"XDG_CONFIG_HOME", ConfigDir()};
  viewer::Host host_;
};

}  // namespace host_test
