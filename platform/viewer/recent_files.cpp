/*
 * Keeps the list as one string list in an INI file, opened afresh for each call. Both changes pass
 * a small edit to one routine that reads the stored list, applies the edit, trims it and writes it
 * back. Without a settings file, reading gives an empty list and changing gives false.
 */
#include "platform/viewer/recent_files.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include "platform/win32/application_settings.h"

namespace viewer {

namespace {

constexpr char kListKey[] = "RecentFiles/files";

QStringList Stored(QSettings& settings) {
  QStringList files = settings.value(kListKey).toStringList();
  files.removeAll(QString());
  return files;
}

// Changes the list as kept, under the settings' own lock.
template <class Change>
bool Update(Change change) {
  const QString file = win32::ApplicationSettingsFile();
  if (file.isEmpty()) return false;
  QSettings settings(file, QSettings::IniFormat);
  QStringList files = Stored(settings);
  change(files);
  while (files.size() > static_cast<qsizetype>(kMaxRecentFiles)) files.removeLast();
  settings.setValue(kListKey, files);
  // setValue alone changes only the copy in memory; syncing first lets the status tell whether the
  // write succeeded.
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace

std::vector<std::string> RecentFiles() {
  const QString file = win32::ApplicationSettingsFile();
  if (file.isEmpty()) return {};
  QSettings settings(file, QSettings::IniFormat);
  std::vector<std::string> paths;
  for (const QString& path : Stored(settings)) {
    if (paths.size() == kMaxRecentFiles) break;
    paths.push_back(QFile::encodeName(path).toStdString());
  }
  return paths;
}

bool AddRecentFile(const std::string& path) {
  const QString added = QFile::decodeName(path.c_str());
  return Update([&](QStringList& files) {
    // Removing before prepending keeps each path once: adding C to A, B, C gives C, A, B.
    files.removeAll(added);
    files.prepend(added);
  });
}

bool RemoveRecentFile(const std::string& path) {
  const QString removed = QFile::decodeName(path.c_str());
  return Update([&](QStringList& files) { files.removeAll(removed); });
}

}  // namespace viewer
