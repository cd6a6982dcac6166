#include "platform/framework/profile_store_impl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <cstdlib>
#include <optional>

#include "platform/framework/application.h"
#include "platform/framework/registry_text_impl.h"

namespace {

constexpr char kStoreExtension[] = "reg";
// Every profile lives under the user's own part of the registry.
constexpr char kRootPath[] = "HKEY_CURRENT_USER/Software/";

// Another process may be writing the store: wait this long for its lock,
// then give up (the write fails) rather than freeze the caller. A lock left
// by a process that died is taken over once it is this old.
constexpr int kLockWaitMs = 5000;
constexpr int kStaleLockMs = 10000;

// The whole store as a settings map; empty when there is no file yet.
QSettings::SettingsMap ReadStore(const QString& file) {
  QSettings::SettingsMap map;
  QFile in(file);
  if (in.open(QIODevice::ReadOnly)) framework::ReadRegistryText(in, map);
  return map;
}

// The registry key and the application name are also a folder and a file
// name.
bool IsStoreName(const QString& name) {
  return framework::IsRegistryKeyName(name) && name != QLatin1String(".") && name != QLatin1String("..");
}

QString ConfigHome() {
  // As the XDG base directory rules say, a relative XDG_CONFIG_HOME is
  // ignored.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') return QString::fromLocal8Bit(configHome);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return QString::fromLocal8Bit(home) + QLatin1String("/.config");
  return {};
}

// The settings-map path of a section of the application's profile:
// "HKEY_CURRENT_USER/Software/<key>/<application>/<section>", with the
// section's own '\' separators as '/'.
std::optional<QString> SectionPath(const CWinApp& app, const char* section) {
  if (!section) return std::nullopt;
  QString path = QLatin1String(kRootPath) + QString::fromStdString(app.RegistryKey()) + u'/' +
                 QString::fromStdString(app.AppName());
  const QString sectionText = QString::fromUtf8(section);
  for (QStringView component : QStringView(sectionText).split(u'\\')) {
    if (!framework::IsRegistryKeyName(component)) return std::nullopt;
    path += u'/';
    path += component;
  }
  return path;
}

// The settings-map key of entry in section, or none when a name is unusable.
std::optional<QString> EntryKey(const CWinApp& app, const char* section, const char* entry) {
  std::optional<QString> path = SectionPath(app, section);
  if (!path || !entry) return std::nullopt;
  const QString name = QString::fromUtf8(entry);
  if (!framework::IsRegistryValueName(name)) return std::nullopt;
  return *path + u'/' + name;
}

}  // namespace

namespace framework {

QString ProfileStorePath(const CWinApp& app) {
  const QString key = QString::fromStdString(app.RegistryKey());
  const QString name = QString::fromStdString(app.AppName());
  const QString configHome = ConfigHome();
  if (!IsStoreName(key) || !IsStoreName(name) || configHome.isEmpty()) return {};
  return configHome + u'/' + key + u'/' + name + u'.' + QLatin1String(kStoreExtension);
}

QVariant ReadProfileValue(const CWinApp& app, const char* section, const char* entry) {
  const QString file = ProfileStorePath(app);
  const std::optional<QString> key = EntryKey(app, section, entry);
  if (file.isEmpty() || !key) return {};
  // Read from the file each time: the store is small, and a value written by
  // another process is then never missed.
  return ReadStore(file).value(*key);
}

bool WriteProfileValue(const CWinApp& app, const char* section, const char* entry, const QVariant& value) {
  const QString file = ProfileStorePath(app);
  const std::optional<QString> key = entry ? EntryKey(app, section, entry) : SectionPath(app, section);
  if (file.isEmpty() || !key) return false;
  if (value.typeId() == QMetaType::QString && !IsRegistryStringValue(value.toString())) return false;
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;

  // Lock, reread and replace the file whole, so that writers in other
  // processes lose nothing of each other's and a crash never leaves half a
  // store.
  QLockFile lock(file + QLatin1String(".lock"));
  lock.setStaleLockTime(kStaleLockMs);
  if (!lock.tryLock(kLockWaitMs)) return false;
  QSettings::SettingsMap map = ReadStore(file);
  if (entry && value.isValid()) {
    map.insert(*key, value);
  } else if (entry) {
    map.remove(*key);
  } else {
    const QString prefix = *key + u'/';
    for (auto it = map.begin(); it != map.end();) it = it.key().startsWith(prefix) ? map.erase(it) : std::next(it);
  }
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || !WriteRegistryText(out, map)) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

}  // namespace framework
