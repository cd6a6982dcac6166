// libFuzzer target for the settings store's reader: any bytes at the store's
// path, read as the store reads them. Every value read must be one the text
// form can hold (a string or a number under a key path of usable names), and
// writing what was read and reading it back must give the same values, so a
// store that was read and rewritten loses or changes nothing.
#include <QBuffer>
#include <QByteArray>
#include <QSettings>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/framework/registry_text_impl.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

QSettings::SettingsMap Read(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer device(&copy);
  Check(device.open(QIODevice::ReadOnly));
  QSettings::SettingsMap map;
  Check(framework::ReadRegistryText(device, map));
  return map;
}

void CheckValue(const QString& key, const QVariant& value) {
  const qsizetype slash = key.lastIndexOf(u'/');
  Check(slash > 0);
  Check(framework::IsRegistryValueName(QStringView(key).sliced(slash + 1)));
  for (QStringView component : QStringView(key).first(slash).split(u'/'))
    Check(framework::IsRegistryKeyName(component));
  if (value.typeId() == QMetaType::Int) return;
  Check(value.typeId() == QMetaType::QString);
  Check(framework::IsRegistryStringValue(value.toString()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QSettings::SettingsMap map = Read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  for (auto it = map.cbegin(); it != map.cend(); ++it) CheckValue(it.key(), it.value());

  QByteArray written;
  QBuffer out(&written);
  Check(out.open(QIODevice::WriteOnly));
  Check(framework::WriteRegistryText(out, map));
  out.close();
  Check(Read(written) == map);
  return 0;
}
