#include "memory_disk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tambriel {

namespace {

std::string ParentOf(const std::string& normal) {
  size_t slash = normal.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return normal.substr(0, slash);
}

// A path as the fuzz target names it in setting up the tree: doubled and
// trailing slashes, "." and ".." resolved.
std::string Normal(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Offsets past this would overflow a file's length; a real disk refuses
// them too.
constexpr int64_t kLargestFile = int64_t{1} << 32;

}  // namespace

void MemoryDisk::AddFolder(const std::string& path) {
  std::string p = Normal(path);
  while (folders_.insert(p).second) {
    folder_inodes_[p] = next_inode_++;
    if (p == "/") break;
    p = ParentOf(p);
  }
}

void MemoryDisk::AddFile(const std::string& path, std::string bytes, bool writable) {
  std::string p = Normal(path);
  AddFolder(ParentOf(p));
  files_[p] = NewData(std::move(bytes), writable);
}

std::shared_ptr<MemoryDisk::Data> MemoryDisk::NewData(std::string bytes, bool writable) {
  return std::make_shared<Data>(Data{std::move(bytes), writable, next_inode_++});
}

FileInfo MemoryDisk::InfoOf(const std::string& normal) const {
  FileInfo info;
  info.device = 1;
  if (folders_.count(normal)) {
    info.kind = FileKind::kDirectory;
    info.any_write_bit = true;
    auto it = folder_inodes_.find(normal);
    info.inode = it == folder_inodes_.end() ? 0 : it->second;
  } else if (auto it = files_.find(normal); it != files_.end()) {
    info.kind = FileKind::kRegular;
    info.any_write_bit = it->second->writable;
    info.size = static_cast<int64_t>(it->second->bytes.size());
    info.inode = it->second->inode;
  } else {
    info = FileInfo{};
  }
  return info;
}

const std::string* MemoryDisk::File(const std::string& path) const {
  auto it = files_.find(Normal(path));
  return it == files_.end() ? nullptr : &it->second->bytes;
}

int MemoryDisk::Walk(const std::string& path, std::string* normal) const {
  const std::string text = path.substr(0, path.find('\0'));
  std::vector<std::string> parts;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string at = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") {
      at = ParentOf(at);
    } else if (parts[i] != ".") {
      at = at == "/" ? "/" + parts[i] : at + "/" + parts[i];
    }
    // Every component but the last is a folder the walk goes through.
    if (i + 1 < parts.size() && !folders_.count(at)) return files_.count(at) ? ENOTDIR : ENOENT;
  }
  *normal = at;
  return 0;
}

MemoryDisk::Descriptor* MemoryDisk::Find(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

Errno MemoryDisk::Open(const HostPath& path, int flags, int* fd) {
  ++changing_calls_;
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  const int access = flags & O_ACCMODE;
  Descriptor d;
  d.read = access == O_RDONLY || access == O_RDWR;
  d.write = access == O_WRONLY || access == O_RDWR;
  if (folders_.count(p)) {
    if ((flags & O_CREAT) && (flags & O_EXCL)) return Errno(EEXIST);
    if (d.write) return Errno(EISDIR);
    d.folder = p;
  } else {
    auto it = files_.find(p);
    if (it == files_.end()) {
      if (!(flags & O_CREAT)) return Errno(ENOENT);
      if (flags & O_DIRECTORY) return Errno(EINVAL);
      it = files_.emplace(p, NewData("", true)).first;
    } else {
      if ((flags & O_CREAT) && (flags & O_EXCL)) return Errno(EEXIST);
      if (flags & O_DIRECTORY) return Errno(ENOTDIR);
      if (flags & O_TRUNC) it->second->bytes.clear();
    }
    d.file = it->second;
  }
  *fd = next_fd_++;
  open_[*fd] = std::move(d);
  return Errno();
}

Errno MemoryDisk::Close(int fd) { return Errno(open_.erase(fd) ? 0 : EBADF); }

Errno MemoryDisk::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  *got = 0;
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->read) return Errno(EBADF);
  if (d->file == nullptr) return Errno(EISDIR);
  if (offset < 0) return Errno(EINVAL);
  const std::string& bytes = d->file->bytes;
  if (static_cast<uint64_t>(offset) >= bytes.size()) return Errno();
  *got = std::min(n, bytes.size() - static_cast<size_t>(offset));
  if (*got != 0) std::memcpy(buf, bytes.data() + offset, *got);
  return Errno();
}

Errno MemoryDisk::WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) {
  ++changing_calls_;
  ++writes_;
  *put = 0;
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->write) return Errno(EBADF);
  if (offset < 0) return Errno(EINVAL);
  if (offset > kLargestFile || n > static_cast<size_t>(kLargestFile - offset)) return Errno(EFBIG);
  std::string& bytes = d->file->bytes;
  size_t end = static_cast<size_t>(offset) + n;
  if (bytes.size() < end) bytes.resize(end);
  if (n != 0) std::memcpy(bytes.data() + offset, buf, n);
  *put = n;
  return Errno();
}

Errno MemoryDisk::FileStat(int fd, FileInfo* info) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  if (d->file == nullptr) {
    *info = InfoOf(d->folder);
  } else {
    // The file may have no name any more.
    *info = FileInfo{};
    info->kind = FileKind::kRegular;
    info->any_write_bit = d->file->writable;
    info->size = static_cast<int64_t>(d->file->bytes.size());
    info->device = 1;
    info->inode = d->file->inode;
  }
  return Errno();
}

Errno MemoryDisk::Truncate(int fd, int64_t size) {
  ++changing_calls_;
  ++writes_;
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->write) return Errno(EBADF);
  if (size < 0 || size > kLargestFile) return Errno(EINVAL);
  d->file->bytes.resize(static_cast<size_t>(size));
  return Errno();
}

Errno MemoryDisk::Sync(int fd) { return Errno(open_.count(fd) ? 0 : EBADF); }
Errno MemoryDisk::SyncFileSystem(int fd) { return Errno(open_.count(fd) ? 0 : EBADF); }

Errno MemoryDisk::Lock(int fd, LockRequest, bool* busy) {
  *busy = false;
  return Errno(open_.count(fd) ? 0 : EBADF);
}

Errno MemoryDisk::Stat(const HostPath& path, FileInfo* info) {
  *info = FileInfo{};
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err == ENOTDIR ? err : 0);
  *info = InfoOf(p);
  return Errno();
}

Errno MemoryDisk::LinkStat(const HostPath& path, FileInfo* info) { return Stat(path, info); }

Errno MemoryDisk::RealPath(const HostPath& path, std::string* resolved) {
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (!folders_.count(p) && !files_.count(p)) return Errno(ENOENT);
  *resolved = p;
  return Errno();
}

Errno MemoryDisk::CanWrite(const HostPath& path) {
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (folders_.count(p)) return Errno();
  if (auto it = files_.find(p); it != files_.end()) return Errno(it->second->writable ? 0 : EACCES);
  return Errno(ENOENT);
}

Errno MemoryDisk::ListDir(const HostPath& path, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (!folders_.count(p)) return Errno(files_.count(p) ? ENOTDIR : ENOENT);
  const std::string prefix = p == "/" ? "/" : p + "/";
  auto in_folder = [&](const std::string& entry) {
    return entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
           entry.find('/', prefix.size()) == std::string::npos;
  };
  for (const std::string& f : folders_) {
    if (in_folder(f)) entries->push_back({f.substr(prefix.size()), FileKind::kDirectory});
  }
  for (const auto& [f, data] : files_) {
    if (in_folder(f)) entries->push_back({f.substr(prefix.size()), FileKind::kRegular});
  }
  // A folder lists its entries in no order the program may count on.
  std::reverse(entries->begin(), entries->end());
  return Errno();
}

Errno MemoryDisk::Unlink(const HostPath& path) {
  ++changing_calls_;
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (folders_.count(p)) return Errno(EISDIR);
  return Errno(files_.erase(p) ? 0 : ENOENT);
}

// Files only: the program never renames a folder.
Errno MemoryDisk::Rename(const HostPath& from, const HostPath& to) {
  ++changing_calls_;
  std::string f, t;
  if (int err = Walk(from.str(), &f)) return Errno(err);
  if (int err = Walk(to.str(), &t)) return Errno(err);
  auto it = files_.find(f);
  if (it == files_.end()) return Errno(folders_.count(f) ? EINVAL : ENOENT);
  if (folders_.count(t)) return Errno(EISDIR);
  if (f == t) return Errno();
  std::shared_ptr<Data> data = std::move(it->second);
  files_.erase(it);
  files_[t] = std::move(data);
  return Errno();
}

Errno MemoryDisk::SyncDir(const HostPath& path) {
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (folders_.count(p)) return Errno();
  return Errno(files_.count(p) ? ENOTDIR : ENOENT);
}

Errno MemoryDisk::GetCwd(std::string* path) {
  *path = cwd_;
  return Errno();
}

}  // namespace tambriel
