#include "platform/framework/registry_text_impl.h"

#include <QFileDevice>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringDecoder>
#include <optional>
#include <utility>

namespace {

constexpr QStringView kVersionLine = u"Windows Registry Editor Version 5.00";
constexpr QStringView kNumberPrefix = u"dword:";
// A registry number is 32 bits wide: at most 8 hexadecimal digits.
constexpr qsizetype kMaxNumberDigits = 8;
constexpr int kNumberBase = 16;

bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

// The editor's own export is UTF-16LE after its byte-order mark; ours is
// UTF-8. The decoder drops either byte-order mark.
QString DecodeText(const QByteArray& bytes) {
  QStringDecoder decode(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf8);
  return decode(bytes);
}

// A quoted text starting at line[pos]; on success pos is past its closing
// quote. Only '\' and '"' may follow an escaping '\'.
std::optional<QString> ReadQuoted(QStringView line, qsizetype& pos) {
  if (pos >= line.size() || line[pos] != u'"') return std::nullopt;
  QString text;
  for (++pos; pos < line.size(); ++pos) {
    if (line[pos] == u'"') {
      ++pos;
      return text;
    }
    if (line[pos] == u'\\') {
      ++pos;
      if (pos == line.size() || (line[pos] != u'\\' && line[pos] != u'"')) return std::nullopt;
    }
    text += line[pos];
  }
  return std::nullopt;
}

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

std::optional<int> ReadNumber(QStringView digits) {
  if (digits.isEmpty() || digits.size() > kMaxNumberDigits) return std::nullopt;
  quint32 value = 0;
  for (QChar c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<quint32>(digit);
  }
  // Negative numbers are stored as their two's complement.
  return static_cast<qint32>(value);
}

// "name"="text" or "name"=dword:hhhhhhhh, the whole line.
std::optional<std::pair<QString, QVariant>> ReadValueLine(QStringView line) {
  qsizetype pos = 0;
  std::optional<QString> name = ReadQuoted(line, pos);
  if (!name || !framework::IsRegistryValueName(*name)) return std::nullopt;
  if (pos == line.size() || line[pos] != u'=') return std::nullopt;
  ++pos;
  const QStringView rest = line.sliced(pos);
  if (rest.startsWith(kNumberPrefix, Qt::CaseInsensitive)) {
    std::optional<int> number = ReadNumber(rest.sliced(kNumberPrefix.size()));
    if (!number) return std::nullopt;
    return std::pair{*name, QVariant(*number)};
  }
  std::optional<QString> text = ReadQuoted(line, pos);
  if (!text || pos != line.size() || !framework::IsRegistryStringValue(*text)) return std::nullopt;
  return std::pair{*name, QVariant(*text)};
}

// The settings-map path of a section header "[A\B\C]": "A/B/C".
std::optional<QString> ReadSectionPath(QStringView line) {
  if (!line.startsWith(u'[') || !line.endsWith(u']')) return std::nullopt;
  const QList<QStringView> components = line.sliced(1, line.size() - 2).split(u'\\');
  QString path;
  for (QStringView component : components) {
    if (!framework::IsRegistryKeyName(component)) return std::nullopt;
    if (!path.isEmpty()) path += u'/';
    path += component;
  }
  return path;
}

QString Quoted(QStringView text) {
  QString quoted(u'"');
  for (QChar c : text) {
    if (c == u'\\' || c == u'"') quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

QString ValueText(const QVariant& value) {
  if (value.typeId() == QMetaType::Int) {
    return kNumberPrefix.toString() +
           QStringLiteral("%1").arg(static_cast<quint32>(value.toInt()), kMaxNumberDigits, kNumberBase, QChar(u'0'));
  }
  return Quoted(value.toString());
}

}  // namespace

namespace framework {

bool IsRegistryKeyName(QStringView name) {
  if (name.isEmpty()) return false;
  for (QChar c : name) {
    if (IsControl(c) || c == u'\\' || c == u'/' || c == u'[' || c == u']') return false;
  }
  return true;
}

bool IsRegistryValueName(QStringView name) {
  if (name.isEmpty()) return false;
  for (QChar c : name) {
    if (IsControl(c) || c == u'/') return false;
  }
  return true;
}

bool IsRegistryStringValue(QStringView text) {
  for (QChar c : text) {
    if (IsControl(c) && c != u'\t') return false;
  }
  return true;
}

bool ReadRegistryText(QIODevice& device, QSettings::SettingsMap& map) {
  const QString text = DecodeText(device.readAll());
  // The key path of the section being read; none after an unreadable header,
  // so its values are skipped rather than filed under another key.
  std::optional<QString> section;
  for (QStringView line : QStringView(text).split(u'\n')) {
    line = line.trimmed();
    if (line.startsWith(u'[')) {
      section = ReadSectionPath(line);
      continue;
    }
    // The version line, blank lines and anything else that is not a value.
    if (!section || !line.startsWith(u'"')) continue;
    if (std::optional<std::pair<QString, QVariant>> value = ReadValueLine(line)) {
      map.insert(*section + u'/' + value->first, value->second);
    }
  }
  return true;
}

bool WriteRegistryText(QIODevice& device, const QSettings::SettingsMap& map) {
  QMap<QString, QList<QString>> sections;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const qsizetype slash = it.key().lastIndexOf(u'/');
    if (slash <= 0) continue;
    QString path = it.key().left(slash);
    path.replace(u'/', u'\\');
    sections[path].append(Quoted(QStringView(it.key()).sliced(slash + 1)) + u'=' + ValueText(it.value()));
  }
  QString text = kVersionLine.toString() + QLatin1String("\n\n");
  for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
    text += u'[' + it.key() + QLatin1String("]\n");
    for (const QString& line : it.value()) text += line + u'\n';
    text += u'\n';
  }
  const QByteArray bytes = text.toUtf8();
  if (device.write(bytes) != bytes.size()) return false;
  // A buffered file reports a failed write (a full disk) only when it is
  // flushed, and a save file is committed even when its last flush fails:
  // flush here, so the failure keeps the old file instead of replacing it
  // by a cut-short one.
  auto* file = qobject_cast<QFileDevice*>(&device);
  return !file || file->flush();
}

}  // namespace framework
