#include "fuzz/memory_disk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The host layer is handed paths with doubled or trailing slashes, "." and
// ".." too, which the kernel would resolve.
std::string Normal(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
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
  while (folders_.insert(p).second && p != "/") p = Parent(p);
}

void MemoryDisk::AddFile(const std::string& path, std::string bytes) {
  std::string p = Normal(path);
  AddFolder(Parent(p));
  files_[p] = std::move(bytes);
}

const std::string* MemoryDisk::File(const std::string& path) const {
  auto it = files_.find(Normal(path));
  return it == files_.end() ? nullptr : &it->second;
}

int MemoryDisk::Open(const std::string& path, int flags, int* fd) {
  std::string p = Normal(path);
  if (folders_.count(p)) return EISDIR;
  auto it = files_.find(p);
  if (it == files_.end()) {
    if (!(flags & O_CREAT)) return ENOENT;
    if (!folders_.count(Parent(p))) return ENOENT;
    files_[p];
  } else {
    if ((flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
    if (flags & O_TRUNC) it->second.clear();
  }
  *fd = next_fd_++;
  open_[*fd] = p;
  return 0;
}

int MemoryDisk::Close(int fd) { return open_.erase(fd) ? 0 : EBADF; }

int MemoryDisk::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  *got = 0;
  auto it = open_.find(fd);
  if (it == open_.end()) return EBADF;
  if (offset < 0) return EINVAL;
  const std::string& bytes = files_[it->second];
  if (static_cast<uint64_t>(offset) >= bytes.size()) return 0;
  *got = std::min(n, bytes.size() - static_cast<size_t>(offset));
  if (*got != 0) std::memcpy(buf, bytes.data() + offset, *got);
  return 0;
}

int MemoryDisk::WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) {
  *put = 0;
  auto it = open_.find(fd);
  if (it == open_.end()) return EBADF;
  if (offset < 0) return EINVAL;
  if (offset > kLargestFile || n > static_cast<size_t>(kLargestFile - offset)) return EFBIG;
  std::string& bytes = files_[it->second];
  size_t end = static_cast<size_t>(offset) + n;
  if (bytes.size() < end) bytes.resize(end);
  if (n != 0) std::memcpy(bytes.data() + offset, buf, n);
  *put = n;
  return 0;
}

int MemoryDisk::Size(int fd, int64_t* size) {
  auto it = open_.find(fd);
  if (it == open_.end()) return EBADF;
  *size = static_cast<int64_t>(files_[it->second].size());
  return 0;
}

int MemoryDisk::Truncate(int fd, int64_t size) {
  auto it = open_.find(fd);
  if (it == open_.end()) return EBADF;
  if (size < 0 || size > kLargestFile) return EINVAL;
  files_[it->second].resize(static_cast<size_t>(size));
  return 0;
}

int MemoryDisk::Sync(int fd) { return open_.count(fd) ? 0 : EBADF; }

int MemoryDisk::Stat(const std::string& path, FileInfo* info) {
  *info = FileInfo{};
  std::string p = Normal(path);
  if (folders_.count(p)) {
    info->kind = FileKind::kDirectory;
    info->any_write_bit = true;
  } else if (auto it = files_.find(p); it != files_.end()) {
    info->kind = FileKind::kRegular;
    info->any_write_bit = true;
    info->size = static_cast<int64_t>(it->second.size());
  }
  return 0;
}

int MemoryDisk::ListDir(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  std::string p = Normal(path);
  if (!folders_.count(p)) return files_.count(p) ? ENOTDIR : ENOENT;
  const std::string prefix = p == "/" ? "/" : p + "/";
  auto add = [&](const std::string& entry) {
    if (entry.size() > prefix.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
        entry.find('/', prefix.size()) == std::string::npos) {
      names->push_back(entry.substr(prefix.size()));
    }
  };
  for (const std::string& f : folders_) add(f);
  for (const auto& [f, bytes] : files_) add(f);
  return 0;
}

int MemoryDisk::Unlink(const std::string& path) {
  std::string p = Normal(path);
  if (folders_.count(p)) return EISDIR;
  return files_.erase(p) ? 0 : ENOENT;
}

int MemoryDisk::Rename(const std::string& from, const std::string& to) {
  std::string f = Normal(from), t = Normal(to);
  auto it = files_.find(f);
  if (it == files_.end()) return ENOENT;
  if (folders_.count(t)) return EISDIR;
  if (!folders_.count(Parent(t))) return ENOENT;
  std::string bytes = std::move(it->second);
  files_.erase(it);
  files_[t] = std::move(bytes);
  return 0;
}

int MemoryDisk::SyncDir(const std::string& path) { return folders_.count(Normal(path)) ? 0 : ENOENT; }
int MemoryDisk::SyncFileSystem(const std::string& dir) { return SyncDir(dir); }

int MemoryDisk::GetCwd(std::string* path) {
  *path = cwd_;
  return 0;
}

int MemoryDisk::ChDir(const std::string& path) {
  if (!folders_.count(Normal(path))) return ENOENT;
  cwd_ = Normal(path);
  return 0;
}
