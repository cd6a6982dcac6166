#include "platform/framework/profile_store_impl.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/framework/application.h"
#include "platform/framework/registry_text_impl.h"
#include "platform/win32/application_settings.h"

namespace {

constexpr char kStoreExtension[] = "reg";
// Every profile lives under the user's own part of the registry.
constexpr char kRootPath[] = "HKEY_CURRENT_USER/Software/";

// Another process may be writing the store: wait this long for its lock,
// then give up (the write fails) rather than freeze the caller. A lock left
// by a process that died is taken over once it is this old.
constexpr int kLockWaitMs = 5000;
constexpr int kStaleLockMs = 10000;

// The store holds a handful of short values, well under a kilobyte. A file
// larger than this is not a store this program wrote, and reading it would
// cost its size in memory several times over: it reads as empty.
constexpr off_t kMaxStoreBytes = 1 << 20;
// A file changed this recently may change again within one tick of the file
// system's clock without its times or size showing it, so it is read again
// for every value rather than taken from what was read (file systems keep
// times to 2 s at the coarsest).
constexpr std::chrono::nanoseconds kUnsettledTime = std::chrono::seconds(2);

// Says once per process, for each store and fault, that the store is not
// read.
void SayNotRead(const QString& file, const QString& why) {
  static std::mutex mutex;
  static QSet<QString> said;
  std::lock_guard<std::mutex> guard(mutex);
  const QString key = file + u'\n' + why;
  if (said.contains(key)) return;
  said.insert(key);
  std::fprintf(stderr, "%s: the settings store %s %s; it is not read, and the defaults apply.\n",
               program_invocation_short_name, file.toLocal8Bit().constData(), why.toLocal8Bit().constData());
  std::fflush(stderr);
}

std::chrono::nanoseconds Time(const timespec& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// What identifies one state of a file: any write changes its change time,
// a replacement its inode as well.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::chrono::nanoseconds modified{0};
  std::chrono::nanoseconds changed{0};
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, Time(status.st_mtim), Time(status.st_ctim)};
}

// The store as last read, kept while its file stays as it was.
struct StoreCache {
  std::mutex mutex;
  QString file;
  FileState state;
  QSettings::SettingsMap map;
};

StoreCache& Cache() {
  static StoreCache cache;
  return cache;
}

// Reads the whole open file, at most kMaxStoreBytes of it; none when it
// cannot be read or turns out longer.
std::optional<QByteArray> ReadBounded(int fd) {
  QByteArray bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (bytes.size() + n > kMaxStoreBytes) return std::nullopt;
    bytes.append(buffer, n);
  }
}

// The whole store as a settings map: empty when there is no file yet; none,
// said once on standard error, when there is a file that is not read (not
// a regular file, larger than the bound, or unreadable), which a write must
// then not replace. Opening never waits: a FIFO or a device at the store's
// path is refused, not read. A file read before and unchanged since is not
// read again.
std::optional<QSettings::SettingsMap> ReadStore(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return QSettings::SettingsMap{};
    SayNotRead(file, QStringLiteral("cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return std::nullopt;
  }
  struct stat status;
  const bool stated = ::fstat(fd, &status) == 0;
  std::optional<QSettings::SettingsMap> map;
  StoreCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.mutex);
  if (!stated || !S_ISREG(status.st_mode)) {
    SayNotRead(file, QStringLiteral("is not a regular file"));
  } else if (status.st_size > kMaxStoreBytes) {
    SayNotRead(file, QStringLiteral("is larger than %1 bytes").arg(kMaxStoreBytes));
  } else if (cache.file == file && cache.state == StateOf(status)) {
    map = cache.map;
  } else if (const std::optional<QByteArray> bytes = ReadBounded(fd)) {
    QByteArray text = *bytes;
    QBuffer device(&text);
    device.open(QIODevice::ReadOnly);
    map.emplace();
    framework::ReadRegistryText(device, *map);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const bool settled = now - Time(status.st_mtim) > kUnsettledTime && now - Time(status.st_ctim) > kUnsettledTime;
    cache.file = settled ? file : QString();
    cache.state = StateOf(status);
    cache.map = settled ? *map : QSettings::SettingsMap{};
  } else {
    SayNotRead(file, QStringLiteral("cannot be read whole within %1 bytes").arg(kMaxStoreBytes));
  }
  ::close(fd);
  return map;
}

// True when the lock file can be taken or waited for: a FIFO or anything
// else than a regular file there would block or fool the lock.
bool LockPathUsable(const QString& lock) {
  struct stat status;
  if (::lstat(QFile::encodeName(lock).constData(), &status) != 0) return errno == ENOENT;
  return S_ISREG(status.st_mode);
}

// The registry key and the application name are also a folder and a file
// name.
bool IsStoreName(const QString& name) {
  return framework::IsRegistryKeyName(name) && name != QLatin1String(".") && name != QLatin1String("..");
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
  const QString configHome = win32::ConfigHome();
  if (!IsStoreName(key) || !IsStoreName(name) || configHome.isEmpty()) return {};
  return configHome + u'/' + key + u'/' + name + u'.' + QLatin1String(kStoreExtension);
}

QVariant ReadProfileValue(const CWinApp& app, const char* section, const char* entry) {
  const QString file = ProfileStorePath(app);
  const std::optional<QString> key = EntryKey(app, section, entry);
  if (file.isEmpty() || !key) return {};
  // Look at the file each time, so that a value written by another process
  // is never missed; it is read again only when it has changed.
  const std::optional<QSettings::SettingsMap> map = ReadStore(file);
  return map ? map->value(*key) : QVariant();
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
  const QString lockFile = file + QLatin1String(".lock");
  if (!LockPathUsable(lockFile)) return false;
  QLockFile lock(lockFile);
  lock.setStaleLockTime(kStaleLockMs);
  if (!lock.tryLock(kLockWaitMs)) return false;
  // A store that cannot be read is not replaced: its contents would be lost.
  std::optional<QSettings::SettingsMap> stored = ReadStore(file);
  if (!stored) return false;
  QSettings::SettingsMap& map = *stored;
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
