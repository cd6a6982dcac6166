#include "platform/framework/profile_store_impl.h"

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

// Registered once per module; Qt keeps a handful of custom formats, so a
// failed registration leaves the module without a store.
QSettings::Format RegistryFormat() {
  static const QSettings::Format format =
      QSettings::registerFormat(kStoreExtension, framework::ReadRegistryText, framework::WriteRegistryText);
  return format;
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
  if (file.isEmpty() || !key || RegistryFormat() == QSettings::InvalidFormat) return {};
  const QSettings store(file, RegistryFormat());
  return store.value(*key);
}

bool WriteProfileValue(const CWinApp& app, const char* section, const char* entry, const QVariant& value) {
  const QString file = ProfileStorePath(app);
  const std::optional<QString> key = entry ? EntryKey(app, section, entry) : SectionPath(app, section);
  if (file.isEmpty() || !key || RegistryFormat() == QSettings::InvalidFormat) return false;
  if (value.typeId() == QMetaType::QString && !IsRegistryStringValue(value.toString())) return false;
  QSettings store(file, RegistryFormat());
  if (store.status() != QSettings::NoError) return false;
  const QVariant previous = store.value(*key);
  if (entry && value.isValid())
    store.setValue(*key, value);
  else
    store.remove(*key);
  store.sync();
  if (store.status() == QSettings::NoError) return true;
  // A change that could not be saved stays pending in Qt's shared copy of
  // the file, where this process's later reads would find it and a later
  // write would save it: put back what the file holds. (A section that
  // could not be removed stays removed for this process.)
  if (entry && previous.isValid())
    store.setValue(*key, previous);
  else if (entry)
    store.remove(*key);
  return false;
}

}  // namespace framework
