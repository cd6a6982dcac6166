// Where and how an application's profile settings are kept (the layout is
// described in application.h), in the registry's text form
// (registry_text_impl.h). A write locks the file, rereads it and replaces it
// whole, so a crash never leaves half a store; a read looks at the file, so
// a value written by another process is never missed, and reads it again
// only when it has changed. Only a regular file of at most 1 MiB is read as
// the store; anything else at its path reads as an empty store (said once
// on standard error), is never waited on, and is not replaced by a write.
#pragma once

#include <QString>
#include <QVariant>

class CWinApp;

namespace framework {

// The file of the application's store; empty when the application has no
// registry key (it then has no store: reads give their defaults and writes
// fail), when its key or name cannot be a file and key name, or when there
// is no configuration folder (XDG_CONFIG_HOME and HOME both unset or
// relative). Never raises.
QString ProfileStorePath(const CWinApp& app);

// The stored value of entry in section (a QString or an int); invalid when
// the store, the section or the value is missing or could not be read.
// A section may name a sub-key path, its components joined by '\'.
// Never raises.
QVariant ReadProfileValue(const CWinApp& app, const char* section, const char* entry);

// Stores value (a QString or an int) as entry of section, removes the entry
// when value is invalid, or the whole section when entry is null. False,
// changing nothing, when the store cannot be written or a name or string
// cannot be kept in the text form. Never raises.
bool WriteProfileValue(const CWinApp& app, const char* section, const char* entry, const QVariant& value);

}  // namespace framework
