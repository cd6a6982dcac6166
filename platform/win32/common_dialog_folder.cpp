/*
 * Keeps one folder under one key of the program's ini file: a choice writes it, and a later dialog
 * start reads it back and checks that it is still a folder.
 */
#include "platform/win32/common_dialog_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "platform/win32/application_settings.h"

namespace win32 {

namespace {

constexpr char kFolderKey[] = "CommonDialogs/lastFolder";

}  // namespace

std::string CommonDialogStartFolder() {
  const QString file = ApplicationSettingsFile();
  if (file.isEmpty()) return {};
  const QString folder = QSettings(file, QSettings::IniFormat).value(kFolderKey).toString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
  return QFile::encodeName(folder).toStdString();
}

bool RememberCommonDialogChoice(const std::string& chosenFile) {
  const size_t slash = chosenFile.rfind('/');
  if (chosenFile.empty() || chosenFile[0] != '/' || slash == std::string::npos) return true;
  const QString file = ApplicationSettingsFile();
  if (file.isEmpty()) return false;
  QSettings settings(file, QSettings::IniFormat);
  // The root keeps its slash: "/a.txt" has slash 0 and stores "/", while "/docs/a.txt" has slash 5
  // and stores "/docs".
  settings.setValue(kFolderKey, QFile::decodeName(chosenFile.substr(0, slash == 0 ? 1 : slash).c_str()));
  // Writes at once, so that status() below covers this write.
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace win32
