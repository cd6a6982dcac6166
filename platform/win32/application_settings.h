// The settings a program keeps of its own, apart from any plug-in's store:
// one file per program, ${XDG_CONFIG_HOME:-~/.config}/<program>/<program>.ini
// in Qt's ini form, where <program> is the executable's file name
// (velquin-viewer). A write locks the file, merges and replaces it whole,
// so two processes of one program never lose each other's values.
#pragma once

#include <QString>

namespace win32 {

// The folder holding the user's configuration: XDG_CONFIG_HOME when it is
// an absolute path, else ~/.config; empty when neither can be known (as
// the XDG base directory rules say, a relative XDG_CONFIG_HOME is ignored).
// Never raises.
QString ConfigHome();

// The running program's settings file; empty when there is no
// configuration folder. Never raises.
QString ApplicationSettingsFile();

}  // namespace win32
