#include "dos/dos.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "dos/dos_error.h"
#include "dos/interrupt.h"

Dos::Dos(Disk& disk, DriveMap drives, std::string cwd)
    : disk_(disk), drives_(std::move(drives)), cwd_(std::move(cwd)) {}

HostPath Dos::Resolve(std::string_view dos_path, PathUse use) {
  PollInterrupt();
  note_.clear();  // a note belongs to the latest lookup only
  return ToHostPath(disk_, drives_, cwd_, dos_path, use);
}

int Dos::Fail(const HostPath& p) {
  if (!p.note.empty()) note_ = p.note;
  return p.error;
}

int Dos::OpenExisting(std::string_view dos_path, bool write, int* fd, std::string* host) {
  HostPath p = Resolve(dos_path, PathUse::kExisting);
  if (p.error) return Fail(p);
  const FileInfo& info = p.info;
  if (info.kind == FileKind::kMissing) return doserr::kFileNotFound;
  if (info.kind != FileKind::kRegular) return doserr::kAccessDenied;
  if (write && !info.any_write_bit) return doserr::kAccessDenied;
  if (int e = disk_.Open(p.path, write ? O_RDWR : O_RDONLY, fd)) return DosErrorFromErrno(e);
  if (host) *host = p.path;
  return 0;
}

int Dos::Create(std::string_view dos_path, int* fd, std::string* host) {
  HostPath p = Resolve(dos_path, PathUse::kCreate);
  if (p.error) return Fail(p);
  const FileInfo& info = p.info;
  if (info.kind == FileKind::kDirectory || info.kind == FileKind::kOther)
    return doserr::kAccessDenied;
  if (info.kind == FileKind::kRegular && !info.any_write_bit) return doserr::kAccessDenied;
  if (int e = disk_.Open(p.path, O_RDWR | O_CREAT | O_TRUNC, fd)) return DosErrorFromErrno(e);
  if (host) *host = p.path;
  return 0;
}

int Dos::CreateNew(std::string_view dos_path, int* fd, std::string* host) {
  HostPath p = Resolve(dos_path, PathUse::kCreate);
  if (p.error) return Fail(p);
  if (p.exists) return doserr::kAccessDenied;
  if (int e = disk_.Open(p.path, O_RDWR | O_CREAT | O_EXCL, fd)) return DosErrorFromErrno(e);
  if (host) *host = p.path;
  return 0;
}

int Dos::Delete(std::string_view dos_path) {
  HostPath p = Resolve(dos_path, PathUse::kExisting);
  if (p.error) return Fail(p);
  FileInfo info;
  if (int e = disk_.Stat(p.path, &info)) return DosErrorFromErrno(e);
  if (info.kind == FileKind::kDirectory) return doserr::kAccessDenied;
  if (info.kind == FileKind::kRegular && !info.any_write_bit) return doserr::kAccessDenied;
  return DosErrorFromErrno(disk_.Unlink(p.path));
}

int Dos::Rename(std::string_view from, std::string_view to) {
  HostPath src = Resolve(from, PathUse::kExisting);
  if (src.error) return Fail(src);
  HostPath dst = Resolve(to, PathUse::kCreate);
  if (dst.error) return Fail(dst);
  if (dst.exists) return doserr::kAccessDenied;
  return DosErrorFromErrno(disk_.Rename(src.path, dst.path));
}

int Dos::Replace(std::string_view from, std::string_view to) {
  HostPath src = Resolve(from, PathUse::kExisting);
  if (src.error) return Fail(src);
  HostPath dst = Resolve(to, PathUse::kCreate);
  if (dst.error) return Fail(dst);
  return DosErrorFromErrno(disk_.Rename(src.path, dst.path));
}

int Dos::List(std::string_view dos_dir, std::string_view pattern, std::vector<std::string>* names,
              std::string* host_dir) {
  names->clear();
  std::string dir = cwd_;
  if (!dos_dir.empty()) {
    HostPath p = Resolve(dos_dir, PathUse::kExisting);
    // The folder is the last component here: missing, it is a missing path.
    if (p.error) return p.error == doserr::kFileNotFound ? doserr::kPathNotFound : Fail(p);
    dir = p.path;
  } else {
    PollInterrupt();
  }
  std::vector<std::string> all;
  if (int e = disk_.ListDir(dir, &all)) return DosErrorFromErrno(e);
  for (std::string& n : all) {
    if (WildcardMatch(pattern, n)) names->push_back(std::move(n));
  }
  std::sort(names->begin(), names->end());
  if (host_dir) *host_dir = dir;
  return 0;
}

int Dos::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.ReadAt(fd, buf, n, offset, got));
}

int Dos::WriteAt(int fd, const void* buf, size_t n, int64_t offset) {
  PollInterrupt();
  size_t put = 0;
  int e = disk_.WriteAt(fd, buf, n, offset, &put);
  if (e) return DosErrorFromErrno(e);
  return put == n ? 0 : doserr::kDiskWrite;
}

int Dos::Size(int fd, int64_t* size) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.Size(fd, size));
}

int Dos::Truncate(int fd, int64_t size) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.Truncate(fd, size));
}

int Dos::Sync(int fd) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.Sync(fd));
}

int Dos::Close(int fd) {
  // No poll: closing is part of every ending, interrupted ones too.
  return DosErrorFromErrno(disk_.Close(fd));
}

int Dos::SyncDir(const std::string& host_dir) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.SyncDir(host_dir));
}

int Dos::SyncFileSystem(const std::string& host_dir) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.SyncFileSystem(host_dir));
}

int Dos::OpenDir(const std::string& host_dir, int* fd) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.Open(host_dir, O_RDONLY | O_DIRECTORY, fd));
}

int Dos::SyncFileSystemOf(int fd) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.SyncFileSystemOf(fd));
}

int Dos::UnlinkHost(const std::string& host_path) {
  return DosErrorFromErrno(disk_.Unlink(host_path));
}

int Dos::ReplaceHost(const std::string& from, const std::string& to) {
  PollInterrupt();
  return DosErrorFromErrno(disk_.Rename(from, to));
}

std::string Dos::TakeNote() {
  std::string n = std::move(note_);
  note_.clear();
  return n;
}

std::string HostDirName(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::string HostBaseName(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}
