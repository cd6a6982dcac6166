// The registry's text form, as the registry editor exports it, in which the
// profile store keeps its values:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Okrid-Velquin2\Velquin\Option]
//   "resolution"="300"
//   "black"=dword:00000001
//
// A section header names a key by its path, components joined by '\'.
// Names and strings are quoted, with '\' and '"' escaped by a '\'. Numbers
// are 32-bit, 8 hexadecimal digits, negative ones as their two's
// complement. Our files are UTF-8 with '\n' line ends; UTF-16LE files with a
// byte-order mark (the editor's own export) and "\r\n" line ends are read too.
//
// In a settings map a value is keyed by its key's path and its name, joined
// by '/' ("HKEY_CURRENT_USER/Software/.../Option/resolution"); a string is a
// QString, a number an int.
#pragma once

#include <QIODevice>
#include <QSettings>
#include <QStringView>

namespace framework {

// Reads every value that can be read; a line that cannot (damaged, of a kind
// other than string or number, outside a readable section) is skipped, so a
// damaged file still gives its other values. Always true. Never raises.
bool ReadRegistryText(QIODevice& device, QSettings::SettingsMap& map);

// Writes the whole map, one section per key path in sorted order. Values
// that are not ints are written as strings; a value outside any key has no
// place in the text form and is left out. False when the device refuses the
// text. Never raises.
bool WriteRegistryText(QIODevice& device, const QSettings::SettingsMap& map);

// True when name can be one component of a key path: not empty, without
// '\', '/', '[', ']' or control characters.
bool IsRegistryKeyName(QStringView name);

// True when name can name a value: not empty, without '/' (the settings
// map's separator) or control characters.
bool IsRegistryValueName(QStringView name);

// True when a string value fits on its line: no control characters but tab.
bool IsRegistryStringValue(QStringView text);

}  // namespace framework
