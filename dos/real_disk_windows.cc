#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dos/disk.h"

namespace tambriel {

namespace {

// Others may read, write, rename and delete what the program holds open,
// and it may rename and replace its own open files, as on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Without it CreateFileW refuses to open a folder.
constexpr DWORD kOpenAny = FILE_FLAG_BACKUP_SEMANTICS;

// ReadFile and WriteFile take a DWORD count.
constexpr size_t kMostChunk = size_t{1} << 30;

// From 1601, where FILETIME counts from, to 1970, in its 100 ns units.
constexpr int64_t kFileTimeTo1970 = 116444736000000000;

#ifndef IO_REPARSE_TAG_LX_SYMLINK
#define IO_REPARSE_TAG_LX_SYMLINK 0xA000001DL
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

// MinGW's headers leave it out of the enum; Windows 10 has it as 22.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
// Windows 10 1809 and later: a rename replaces a read-only target, as
// rename(2) does.  Older ones refuse the flag, and the fallback below
// clears the attribute itself.
constexpr DWORD kRenameIgnoreReadOnly = 0x00000040;

// ---------------------------------------------------------------- errors

int ErrnoOf(DWORD code) {
  static const struct {
    DWORD code;
    int err;
  } kTable[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},
      {ERROR_BAD_PATHNAME, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      // Held by another program: busy, which DOS calls access denied too.
      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
      {ERROR_INVALID_FUNCTION, EOPNOTSUPP},
      {ERROR_CALL_NOT_IMPLEMENTED, ENOSYS},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
      {ERROR_STOPPED_ON_SYMLINK, ELOOP},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_MORE_DATA, ENAMETOOLONG},  // a name longer than the call can give
      {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_INVALID_PARAMETER, EINVAL},
      {ERROR_NEGATIVE_SEEK, EINVAL},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_PRIVILEGE_NOT_HELD, EPERM},
      {ERROR_BUSY, EBUSY},
  };
  for (const auto& entry : kTable) {
    if (entry.code == code) return entry.err;
  }
  return EIO;
}

Errno ErrnoFromCode(DWORD code) { return Errno(ErrnoOf(code)); }

Errno LastError() { return ErrnoFromCode(GetLastError()); }

// ---------------------------------------------------------------- paths

bool Widen(std::string_view text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  if (text.size() > INT_MAX) return false;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide->data(), n) ==
         n;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

bool IsDrive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The path as the API takes it: "/C:/BBS/X" is \\?\C:\BBS\X, "//srv/share/X"
// is \\?\UNC\srv\share\X, so that no length limit and no DOS device name
// (CON, NUL) applies.  Such a path is taken as it is, so "." and ".." are
// resolved here, as Windows resolves them in a plain path.  ENOENT for
// what no file can be named: "/" itself, above the drives; a name holding a
// backslash, which would be a separator here, or a colon, which would name
// a stream of a file.
Errno WidePath(const HostPath& path, std::wstring* wide) {
  const std::string& s = path.str();
  if (s.size() < 2 || s[0] != '/') return Errno(ENOENT);
  const bool unc = s[1] == '/';
  std::vector<std::string_view> parts;
  size_t at = unc ? 2 : 1;
  while (at <= s.size()) {
    size_t end = s.find('/', at);
    if (end == std::string::npos) end = s.size();
    const std::string_view part(s.data() + at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Never above the drive or the share, as in Windows' own paths.
      if (parts.size() > (unc ? 2u : 1u)) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  const size_t root = unc ? 2 : 1;
  if (parts.size() < root) return Errno(ENOENT);
  if (!unc && !IsDrive(parts[0])) return Errno(ENOENT);
  std::string text = unc ? "\\\\?\\UNC" : "\\\\?";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].find('\\') != std::string_view::npos) return Errno(ENOENT);
    if (i > 0 && parts[i].find(':') != std::string_view::npos) return Errno(ENOENT);
    text += '\\';
    text += parts[i];
  }
  // The root of a drive or a share is its folder only with the backslash.
  if (parts.size() == root) text += '\\';
  if (!Widen(text, wide)) return Errno(ENOENT);
  return Errno();
}

// The slash form of a path Windows gives back: \\?\C:\BBS, C:\BBS -> /C:/BBS;
// \\?\UNC\srv\share, \\srv\share -> //srv/share.  Empty for any other form
// (a volume without a drive letter).
std::string SlashForm(std::wstring_view wide) {
  std::string text = Narrow(wide);
  // Appended piece by piece: GCC 12 takes "/" + text.substr(n) at -O3
  // for an overlapping copy (-Wrestrict).
  std::string out;
  if (text.rfind("\\\\?\\UNC\\", 0) == 0) {
    out.append("//").append(text, 8, std::string::npos);
  } else if (text.rfind("\\\\?\\", 0) == 0 || text.rfind("\\\\.\\", 0) == 0) {
    out.append("/").append(text, 4, std::string::npos);
  } else if (text.rfind("\\\\", 0) == 0) {
    out = text;
  } else {
    out.append("/").append(text);
  }
  std::replace(out.begin(), out.end(), '\\', '/');
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out.rfind("//", 0) == 0) return out.size() > 2 ? out : std::string();
  const size_t slash = out.find('/', 1);
  if (!IsDrive(std::string_view(out).substr(1, slash == std::string::npos ? slash : slash - 1))) {
    return {};
  }
  // One spelling for a drive, whichever case the call gave it in.
  if (out[1] >= 'a' && out[1] <= 'z') out[1] = static_cast<char>(out[1] - 'a' + 'A');
  return out;
}

// ERROR_PATH_NOT_FOUND does not tell a missing folder on the way from a
// file that stands where a folder should: the nearest part of the path
// that is there says which.
int NotFoundErrno(const HostPath& path) {
  for (HostPath up = path.Parent(); !up.IsRoot(); up = up.Parent()) {
    std::wstring wide;
    if (!WidePath(up, &wide).ok()) break;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ENOENT : ENOTDIR;
    }
  }
  return ENOENT;
}

Errno PathError(const HostPath& path, DWORD code) {
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) return Errno(NotFoundErrno(path));
  return ErrnoFromCode(code);
}

Errno LastPathError(const HostPath& path) { return PathError(path, GetLastError()); }

// ---------------------------------------------------------------- descriptors

// The interface speaks descriptors; Windows, handles.  The program is
// single-threaded, so one table serves the whole process, as the kernel's
// does on Linux.
struct Descriptor {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool locked = false;  // holds the lock of Lock()
  // An open file never moves to another volume, but Wine forgets the
  // volume of one renamed while open: it is taken once, at the open.
  uint64_t device = 0;
};

constexpr int kFirstFd = 3;
std::vector<Descriptor> descriptors;

Descriptor* Find(int fd) {
  if (fd < kFirstFd) return nullptr;
  const size_t i = static_cast<size_t>(fd - kFirstFd);
  if (i >= descriptors.size() || descriptors[i].handle == INVALID_HANDLE_VALUE) return nullptr;
  return &descriptors[i];
}

int Add(HANDLE handle, uint64_t device) {
  size_t i = 0;
  while (i < descriptors.size() && descriptors[i].handle != INVALID_HANDLE_VALUE) ++i;
  if (i == descriptors.size()) descriptors.emplace_back();
  descriptors[i] = Descriptor{handle, false, device};
  return static_cast<int>(i) + kFirstFd;
}

// ---------------------------------------------------------------- file info

int64_t NsOf(int64_t filetime) { return (filetime - kFileTimeTo1970) * 100; }

int64_t NsOf(const FILETIME& t) {
  return NsOf(static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime));
}

bool IsLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT ||
         tag == static_cast<DWORD>(IO_REPARSE_TAG_LX_SYMLINK);
}

// Whether the open handle is a symbolic link or a junction itself, as it
// is only when opened with FILE_FLAG_OPEN_REPARSE_POINT.
Errno IsLink(HANDLE handle, bool* link) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  *link = false;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    return LastError();
  }
  *link = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(tag.ReparseTag);
  return Errno();
}

// |links|: a link is told as one (the handle is of the link itself).
Errno InfoOf(HANDLE handle, bool links, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION file;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(handle, &file) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return LastError();
  }
  bool link = false;
  if (links && (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (Errno err = IsLink(handle, &link); !err.ok()) return err;
  }
  const bool folder = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  *info = FileInfo{};
  if (link) {
    info->kind = FileKind::kLink;
  } else if (folder) {
    info->kind = FileKind::kDirectory;
  } else if (GetFileType(handle) != FILE_TYPE_DISK) {
    info->kind = FileKind::kOther;
  } else {
    info->kind = FileKind::kRegular;
  }
  // Windows ignores the read-only attribute of folders, and so does this.
  const bool read_only = !folder && !link && (file.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  info->any_write_bit = !read_only;
  info->mode = folder || link ? 0777 : read_only ? 0444 : 0666;
  info->size = static_cast<int64_t>((static_cast<uint64_t>(file.nFileSizeHigh) << 32) |
                                    file.nFileSizeLow);
  // ReFS numbers its files in 128 bits, which the older call cuts to 64;
  // NTFS's own 64 come back whole either way.
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    uint64_t low = 0;
    uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    info->device = id.VolumeSerialNumber;
    info->inode = low ^ high;
  } else {
    info->device = file.dwVolumeSerialNumber;
    info->inode = (static_cast<uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
  }
  info->modified_ns = NsOf(file.ftLastWriteTime);
  info->changed_ns = NsOf(basic.ChangeTime.QuadPart);
  // Holes are sparse files' alone, which FileInfo need not tell here
  // (NextHole does).
  info->blocks = (info->size + 511) / 512;
  return Errno();
}

// Opened to be looked at only: no read or write access, so no share mode
// of another program's stands in the way.
HANDLE OpenToLook(const std::wstring& wide, bool follow) {
  return CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     kOpenAny | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

Errno StatOf(const HostPath& path, bool follow, FileInfo* info) {
  *info = FileInfo{};
  std::wstring wide;
  // A path no file can have is missing.
  if (!WidePath(path, &wide).ok()) return Errno();
  HANDLE handle = OpenToLook(wide, follow);
  if (handle == INVALID_HANDLE_VALUE) {
    Errno err = LastPathError(path);
    return err.value() == ENOENT ? Errno() : err;
  }
  Errno err = InfoOf(handle, !follow, info);
  CloseHandle(handle);
  if (!err.ok()) *info = FileInfo{};
  return err;
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

// Windows' locks are mandatory: one on the file's bytes would stop other
// programs, and the program's own other handles, from reading them (the
// lock file's holder, a rebuilt file read back after it is put in place).
// So the lock is taken on one byte far past the end of any file here,
// which only another Lock asks about.
constexpr int64_t kLockByte = INT64_MAX - 1;

}  // namespace


// No FIFO or device can hold up an open here: named pipes live under
// \\.\pipe\, never on a drive's path, and under \\?\ a name like CON is a
// file like any other.  So |no_wait| asks for nothing.
Errno RealDisk::Open(const HostPath& path, OpenFlags flags, int* fd) {
  std::wstring wide;
  if (Errno err = WidePath(path, &wide); !err.ok()) return err;
  const DWORD access = GENERIC_READ | (flags.write || flags.truncate ? GENERIC_WRITE : 0);
  // A folder is never made in a file's place.
  DWORD disposition = OPEN_EXISTING;
  if (flags.create && !flags.folder) disposition = flags.exclusive ? CREATE_NEW : OPEN_ALWAYS;
  const DWORD how = FILE_ATTRIBUTE_NORMAL | kOpenAny;
  // No security attributes: the handle is not inherited.
  HANDLE handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                              how | (flags.no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A folder may refuse to be opened for writing: it is a folder all the
    // same, as open(2) says.
    if (code == ERROR_ACCESS_DENIED && !flags.folder) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Errno(EISDIR);
      }
    }
    return PathError(path, code);
  }
  if (flags.no_follow) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
      Errno err = LastError();
      CloseHandle(handle);
      return err;
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      CloseHandle(handle);
      if (IsLinkTag(tag.ReparseTag)) return Errno(ELOOP);
      // Any other reparse point (a deduplicated or a cloud file) is the
      // file itself, read through its file system's filter: opened again
      // without the flag that would bypass it.
      handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, how, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return LastPathError(path);
    }
  }
  FileInfo info;
  if (Errno err = InfoOf(handle, false, &info); !err.ok()) {
    CloseHandle(handle);
    return err;
  }
  const bool folder = info.kind == FileKind::kDirectory;
  if (folder != flags.folder) {
    CloseHandle(handle);
    return Errno(folder ? EISDIR : ENOTDIR);
  }
  // Cut here rather than by CREATE_ALWAYS, which would make the file anew
  // with other attributes.
  if (flags.truncate) {
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
      Errno err = LastError();
      CloseHandle(handle);
      return err;
    }
  }
  *fd = Add(handle, info.device);
  return Errno();
}

// Windows frees a closed handle's locks only in its own time: freed first.
Errno RealDisk::Close(int fd) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  const Descriptor held = *d;
  *d = Descriptor{};
  if (held.locked) {
    OVERLAPPED at = At(kLockByte);
    UnlockFileEx(held.handle, 0, 1, 0, &at);
  }
  return CloseHandle(held.handle) ? Errno() : LastError();
}

Errno RealDisk::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  *got = 0;
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  if (offset < 0) return Errno(EINVAL);
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    const DWORD chunk = static_cast<DWORD>(std::min(n - done, kMostChunk));
    OVERLAPPED at = At(offset + static_cast<int64_t>(done));
    DWORD r = 0;
    if (!ReadFile(d->handle, p + done, chunk, &r, &at)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      *got = done;
      return ErrnoFromCode(code);
    }
    if (r == 0) break;
    done += r;
  }
  *got = done;
  return Errno();
}

Errno RealDisk::WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) {
  *put = 0;
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  if (offset < 0) return Errno(EINVAL);
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < n) {
    const DWORD chunk = static_cast<DWORD>(std::min(n - done, kMostChunk));
    OVERLAPPED at = At(offset + static_cast<int64_t>(done));
    DWORD w = 0;
    if (!WriteFile(d->handle, p + done, chunk, &w, &at)) {
      const DWORD code = GetLastError();
      done += w;
      *put = done;
      return ErrnoFromCode(code);
    }
    if (w == 0) {
      *put = done;
      return Errno(ENOSPC);
    }
    done += w;
  }
  *put = done;
  return Errno();
}

Errno RealDisk::FileStat(int fd, FileInfo* info) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  if (Errno err = InfoOf(d->handle, false, info); !err.ok()) return err;
  info->device = d->device;
  return Errno();
}

Errno RealDisk::Truncate(int fd, int64_t size) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  if (size < 0) return Errno(EINVAL);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(d->handle, FileEndOfFileInfo, &end, sizeof end) ? Errno()
                                                                                      : LastError();
}

// FlushFileBuffers wants a handle that may write, which fsync(2) does not:
// a file opened for reading is flushed through a second handle of its own,
// which flushes the same cache.
Errno RealDisk::Sync(int fd) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  if (FlushFileBuffers(d->handle)) return Errno();
  if (GetLastError() != ERROR_ACCESS_DENIED) return LastError();
  HANDLE writer = ReOpenFile(d->handle, GENERIC_WRITE, kShareAll, kOpenAny);
  if (writer == INVALID_HANDLE_VALUE) return LastError();
  Errno err = FlushFileBuffers(writer) ? Errno() : LastError();
  CloseHandle(writer);
  return err;
}

// Flushing a whole volume needs an administrator: the held file alone is
// flushed, and SyncsWholeFileSystem says so.
Errno RealDisk::SyncFileSystem(int fd) { return Sync(fd); }

bool RealDisk::SyncsWholeFileSystem(const HostPath&) { return false; }

Errno RealDisk::Lock(int fd, LockRequest request, bool* busy) {
  *busy = false;
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  // Windows would refuse this handle its own lock a second time; on Linux
  // the holder takes it again and sees nobody else.
  if (d->locked) return Errno();
  // A test takes the lock shared: it sees a holder, and two tests at once
  // do not see each other.
  const DWORD how =
      LOCKFILE_FAIL_IMMEDIATELY | (request == LockRequest::kTest ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
  // Another process's test holds the byte shared for an instant: a take
  // that meets one tries again a few times before it says busy.
  constexpr int kTakeTries = 20;
  for (int tries = request == LockRequest::kTest ? 1 : kTakeTries;;) {
    OVERLAPPED at = At(kLockByte);
    if (LockFileEx(d->handle, how, 0, 1, 0, &at)) break;
    const DWORD code = GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) return ErrnoFromCode(code);
    if (--tries == 0) {
      *busy = true;
      return Errno();
    }
    Sleep(1);
  }
  if (request == LockRequest::kTest) {
    OVERLAPPED at = At(kLockByte);
    UnlockFileEx(d->handle, 0, 1, 0, &at);
    return Errno();
  }
  d->locked = true;
  return Errno();
}

Errno RealDisk::Stat(const HostPath& path, FileInfo* info) { return StatOf(path, true, info); }

Errno RealDisk::LinkStat(const HostPath& path, FileInfo* info) { return StatOf(path, false, info); }

Errno RealDisk::RealPath(const HostPath& path, std::string* resolved) {
  std::wstring wide;
  if (Errno err = WidePath(path, &wide); !err.ok()) return err;
  HANDLE handle = OpenToLook(wide, true);
  if (handle == INVALID_HANDLE_VALUE) return LastPathError(path);
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = 0;
  for (;;) {
    n = GetFinalPathNameByHandleW(handle, buf.data(), static_cast<DWORD>(buf.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n < buf.size()) break;
    buf.resize(n);  // the size it needs, its terminator counted
  }
  Errno err = n == 0 ? LastError() : Errno();
  CloseHandle(handle);
  if (!err.ok()) return err;
  std::string slash = SlashForm(std::wstring_view(buf.data(), n));
  if (slash.empty()) return Errno(ENOENT);
  *resolved = std::move(slash);
  return Errno();
}

// Asked of the file system without changing anything: a handle that may
// write a file, or add a file to a folder, is opened and closed again, so
// that the permissions decide.  A file's read-only attribute refuses it
// too; a folder's, Windows ignores.
Errno RealDisk::CanWrite(const HostPath& path) {
  std::wstring wide;
  if (Errno err = WidePath(path, &wide); !err.ok()) return err;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastPathError(path);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return Errno(EACCES);
  }
  HANDLE handle =
      CreateFileW(wide.c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, kOpenAny, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Held by a program that shares no writing: that says nothing of the
    // permission.
    if (code == ERROR_SHARING_VIOLATION) return Errno();
    return PathError(path, code);
  }
  CloseHandle(handle);
  return Errno();
}

// Windows has one permission of its own here: the read-only attribute,
// which stands for no write bit at all.
Errno RealDisk::SetMode(int fd, uint32_t mode) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(d->handle, FileBasicInfo, &basic, sizeof basic)) {
    return LastError();
  }
  DWORD attributes = basic.FileAttributes;
  if ((mode & 0222) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  if (attributes == basic.FileAttributes) return Errno();
  FILE_BASIC_INFO change{};  // times of 0 stay as they are
  // Attributes of 0 would also mean "as they are".
  change.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  if (SetFileInformationByHandle(d->handle, FileBasicInfo, &change, sizeof change)) return Errno();
  // As with fchmod(2), a descriptor opened for reading will do.
  if (GetLastError() != ERROR_ACCESS_DENIED) return LastError();
  HANDLE writer = ReOpenFile(d->handle, FILE_WRITE_ATTRIBUTES, kShareAll, kOpenAny);
  if (writer == INVALID_HANDLE_VALUE) return LastError();
  Errno err =
      SetFileInformationByHandle(writer, FileBasicInfo, &change, sizeof change) ? Errno() : LastError();
  CloseHandle(writer);
  return err;
}

Errno RealDisk::ListDir(const HostPath& path, std::vector<DirEntry>* entries) {
  entries->clear();
  std::wstring wide;
  if (Errno err = WidePath(path, &wide); !err.ok()) return err;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastPathError(path);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Errno(ENOTDIR);
  std::wstring pattern = wide;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." or "..": empty, it has nothing to find.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return Errno();
    return LastPathError(path);
  }
  Errno err;
  for (;;) {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") {
      DirEntry e;
      e.name = Narrow(name);
      // A link is what it points at, which the folder can't say.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        e.kind = FileKind::kMissing;
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        e.kind = FileKind::kDirectory;
      } else {
        e.kind = FileKind::kRegular;
      }
      entries->push_back(std::move(e));
    }
    if (!FindNextFileW(find, &found)) {
      if (GetLastError() != ERROR_NO_MORE_FILES) err = LastError();
      break;
    }
  }
  FindClose(find);
  return err;
}

namespace {

// |call| (true when it did what it should), once more with the read-only
// attribute of |wide| cleared where that was what refused it, and the
// attribute given back should it fail again.  A name goes, or takes
// another's place, whatever that attribute says, as with unlink(2) and
// rename(2): the program does so only with files of its own, and one that
// copied the attribute of the file it replaced (a rebuilt file, put back)
// must not stay behind for every later run to trip on.
template <typename Call>
Errno DespiteReadOnly(const HostPath& path, const std::wstring& wide, Call call) {
  if (call()) return Errno();
  const DWORD code = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_READONLY)) {
    return PathError(path, code);
  }
  SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (call()) return Errno();
  const DWORD again = GetLastError();
  SetFileAttributesW(wide.c_str(), attributes);
  return PathError(path, again);
}

}  // namespace

Errno RealDisk::Unlink(const HostPath& path) {
  std::wstring wide;
  if (Errno err = WidePath(path, &wide); !err.ok()) return err;
  return DespiteReadOnly(path, wide, [&] { return DeleteFileW(wide.c_str()) != 0; });
}

// Renamed with POSIX semantics where the file system has them: the old
// rename refuses a target that any program holds open, where rename(2)
// replaces it.  Elsewhere (FAT, older Windows) MoveFileExW does.
Errno RealDisk::Rename(const HostPath& from, const HostPath& to) {
  std::wstring source;
  std::wstring target;
  if (Errno err = WidePath(from, &source); !err.ok()) return err;
  if (Errno err = WidePath(to, &target); !err.ok()) return err;
  // The name itself is renamed, a link's too, as rename(2) does.
  HANDLE handle = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                              OPEN_EXISTING,
                              kOpenAny | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastPathError(from);
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<char> buf(offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  rename->Flags =
      FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS | kRenameIgnoreReadOnly;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(buf.data() + offsetof(FILE_RENAME_INFO, FileName), target.c_str(),
              name_bytes + sizeof(wchar_t));
  const bool renamed = SetFileInformationByHandle(handle, kFileRenameInfoEx, rename,
                                                  static_cast<DWORD>(buf.size()));
  const DWORD code = renamed ? 0 : GetLastError();
  CloseHandle(handle);
  if (renamed) return Errno();
  if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED &&
      code != ERROR_INVALID_FUNCTION && code != ERROR_CALL_NOT_IMPLEMENTED) {
    return PathError(to, code);
  }
  // The file that takes a read-only target's place carries the attribute
  // the program gave it.
  return DespiteReadOnly(to, target, [&] {
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

// Windows cannot swap two names in one step.
Errno RealDisk::Exchange(const HostPath&, const HostPath&) { return Errno(EINVAL); }

// Windows can reserve clusters (FileAllocationInfo) only at the end of a
// file, never in a sparse file's holes.
Errno RealDisk::Allocate(int, int64_t, int64_t) { return Errno(EOPNOTSUPP); }

// Only a sparse file has holes here.  Where they are is not asked: one is
// said to begin at |offset|, so that the range is written to give it room.
Errno RealDisk::NextHole(int fd, int64_t offset, int64_t* hole) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  BY_HANDLE_FILE_INFORMATION file;
  if (!GetFileInformationByHandle(d->handle, &file)) return LastError();
  const auto size = static_cast<int64_t>((static_cast<uint64_t>(file.nFileSizeHigh) << 32) |
                                         file.nFileSizeLow);
  if (offset < 0 || offset >= size) return Errno(ENXIO);
  *hole = (file.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) ? offset : size;
  return Errno();
}

// A folder's changes of names are flushed through a handle of the folder
// that may write, which NTFS takes: a rename or a removal in a folder on
// another volume than the journal's is on the disk before the journal
// moves on, as fsync of the folder makes it on Linux.  Where the file
// system cannot flush a folder (FAT), or this process may not open it so,
// nothing more can be done: within one NTFS volume the order still holds,
// since NTFS logs each change of a name in the order they were made and a
// later flush of any file there writes the log that far.
Errno RealDisk::SyncDir(const HostPath& path) {
  std::wstring wide;
  if (Errno err = WidePath(path, &wide); !err.ok()) return err;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastPathError(path);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Errno(ENOTDIR);
  HANDLE folder = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return Errno();
  const bool flushed = FlushFileBuffers(folder) != 0;
  const DWORD code = flushed ? 0 : GetLastError();
  CloseHandle(folder);
  if (flushed || code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
      code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_PARAMETER) {
    return Errno();
  }
  return PathError(path, code);
}

Errno RealDisk::GetCwd(std::string* path) {
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = 0;
  for (;;) {
    n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n < buf.size()) break;
    buf.resize(n);
  }
  if (n == 0) return LastError();
  std::string slash = SlashForm(std::wstring_view(buf.data(), n));
  if (slash.empty()) return Errno(ENOENT);
  *path = std::move(slash);
  return Errno();
}

// Windows guarantees a file's times only once the handle that wrote it is
// closed, FAT keeps them to two seconds and NTFS to its clock's tick: a
// write by a program that still holds the file open need not show in them.
bool RealDisk::TimesShowEveryWrite() { return false; }

}  // namespace tambriel
