/*
 * Builds the settings path from environment variables and the /proc link of the running
 * executable, without checking that anything exists there. An empty string carries a failure of
 * either half up to the caller, which must test for it before opening the path.
 */
#include "platform/win32/application_settings.h"

#include <QFile>
#include <cstdlib>
#include <filesystem>

namespace win32 {

namespace {

// The executable's file name, as the system knows it (not argv[0], which a
// caller chooses).
QString ProgramName() {
  // With an error_code, a link that cannot be read gives an empty name instead of an exception.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? QString() : QFile::decodeName(self.filename().c_str());
}

}  // namespace

QString ConfigHome() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') return QFile::decodeName(configHome);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return QFile::decodeName(home) + QLatin1String("/.config");
  return {};
}

QString ApplicationSettingsFile() {
  const QString home = ConfigHome();
  const QString program = ProgramName();
  if (home.isEmpty() || program.isEmpty()) return {};
  return home + u'/' + program + u'/' + program + QLatin1String(".ini");
}

}  // namespace win32
