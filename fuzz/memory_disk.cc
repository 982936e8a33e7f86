/*
 * Keeps a whole directory tree as flat tables keyed by full path: folders in one, file data in
 * another, links in a third, so a tree exists only in the shape of its keys. The methods that set
 * the disk up take a path by its text alone through NormalPath, while the calls of the Disk
 * interface resolve theirs with Walk, which follows links and checks folders, and then look the
 * resulting key up. File data is shared between its name and the descriptors open on it, so a name
 * can move or go while reads and writes carry on. Inodes, descriptor numbers and times come from
 * counters that only go up, so the same calls in the same order give the same disk.
 */
#include "memory_disk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>

namespace tambriel {

namespace {

// Expects a normal path. "/a/b" gives "/a", while "/a" and "/" both give "/", so going up from the
// root stays there.
std::string ParentOf(const std::string& normal) {
  size_t slash = normal.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return normal.substr(0, slash);
}

// Offsets past this would overflow a file's length; a real disk refuses
// them too.
constexpr int64_t kLargestFile = int64_t{1} << 32;

}  // namespace

// Splits at the slashes and keeps a stack of parts, which ".." pops; at the root there is nothing
// to pop and it is ignored. "/a//b/../c/" leaves a and c and gives "/a/c". The result starts with
// a slash even for relative text.
std::string NormalPath(const std::string& text) {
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

// Climbs from the folder towards the root and stops at the first one already there. That is enough
// because a folder is only ever added together with its parents, and "/" is there from the start.
void MemoryDisk::AddFolder(const std::string& path) {
  std::string p = NormalPath(path);
  while (folders_.insert(p).second) {
    folder_inodes_[p] = next_inode_++;
    if (p == "/") break;
    p = ParentOf(p);
  }
}

void MemoryDisk::AddFile(const std::string& path, std::string bytes, bool writable) {
  std::string p = NormalPath(path);
  AddFolder(ParentOf(p));
  // A path must not be in both files_ and links_, so the new file takes the place of a link by
  // that name.
  links_.erase(p);
  // The file gets fresh data even when the name was taken: a descriptor open on the old file goes
  // on seeing the old bytes.
  files_[p] = NewData(std::move(bytes), writable);
}

void MemoryDisk::AddLink(const std::string& path, std::string target) {
  std::string p = NormalPath(path);
  AddFolder(ParentOf(p));
  files_.erase(p);
  links_[p] = Link{std::move(target), next_inode_++};
}

// Works on the name as written, without following links; a path that is no file is left alone. The
// mask keeps the permission bits with setuid, setgid and sticky, and drops the file type bits.
void MemoryDisk::ChangeMode(const std::string& path, uint32_t mode) {
  auto it = files_.find(NormalPath(path));
  if (it == files_.end()) return;
  it->second->mode = mode & 07777;
  Changed(*it->second);
}

void MemoryDisk::HoldLock(const std::string& path) {
  auto it = files_.find(NormalPath(path));
  // The mark sits on the file's data, not on its name, so it follows the file through a rename or
  // an exchange.
  if (it != files_.end()) it->second->held_outside = true;
}

// The inode comes from the counter that folders and links share, so no two of them get the same
// one.
std::shared_ptr<MemoryDisk::Data> MemoryDisk::NewData(std::string bytes, bool writable) {
  auto data = std::make_shared<Data>();
  data->bytes = std::move(bytes);
  data->mode = writable ? 0644 : 0444;
  data->inode = next_inode_++;
  Touch(*data);
  return data;
}

FileInfo MemoryDisk::InfoOf(const std::string& normal) const {
  FileInfo info;
  info.device = 1;
  if (folders_.count(normal)) {
    info.kind = FileKind::kDirectory;
    info.any_write_bit = true;
    info.mode = 0755;
    auto it = folder_inodes_.find(normal);
    info.inode = it == folder_inodes_.end() ? 0 : it->second;
  } else if (auto it = files_.find(normal); it != files_.end()) {
    info = InfoOfData(*it->second);
  } else if (auto link = links_.find(normal); link != links_.end()) {
    info.kind = FileKind::kLink;
    info.any_write_bit = true;
    info.mode = 0777;
    info.size = static_cast<int64_t>(link->second.target.size());
    info.inode = link->second.inode;
  } else {
    // Takes back the device set above, so that a missing path reports a wholly default FileInfo.
    info = FileInfo{};
  }
  return info;
}

FileInfo MemoryDisk::InfoOfData(const Data& data) {
  FileInfo info;
  info.kind = FileKind::kRegular;
  info.any_write_bit = (data.mode & 0222) != 0;
  info.mode = data.mode;
  info.size = static_cast<int64_t>(data.bytes.size());
  info.device = 1;
  info.inode = data.inode;
  info.modified_ns = data.modified_ns;
  info.changed_ns = data.changed_ns;
  // Rounds up to whole blocks: 0 bytes take 0, 512 take 1 and 513 take 2.
  info.blocks = (info.size + 511) / 512;
  return info;
}

// The pointer leads into the live data: later writes show through it, and it is good only while a
// name or a descriptor keeps that data. Copy the string to compare across calls.
const std::string* MemoryDisk::File(const std::string& path) const {
  auto it = files_.find(NormalPath(path));
  return it == files_.end() ? nullptr : &it->second->bytes;
}

// Copies the contents, so the result stays as it was while the disk changes. Times and locks held
// by descriptors are not part of it.
std::map<std::string, MemoryDisk::Entry> MemoryDisk::Entries() const {
  std::map<std::string, Entry> all;
  for (const std::string& f : folders_) {
    auto it = folder_inodes_.find(f);
    all[f] =
        Entry{FileKind::kDirectory, "", 0755, it == folder_inodes_.end() ? 0 : it->second, false};
  }
  for (const auto& [f, data] : files_) {
    all[f] = Entry{FileKind::kRegular, data->bytes, data->mode, data->inode, data->held_outside};
  }
  for (const auto& [f, link] : links_) {
    all[f] = Entry{FileKind::kLink, link.target, 0777, link.inode, false};
  }
  return all;
}

namespace {

// Drops empty parts but keeps "." and "..", which Walk must take in the folder it has reached.
// Inserting the range at the front keeps its order: "a/b" put before "c" gives a, b, c.
void SplitInto(const std::string& text, std::deque<std::string>* parts, bool front) {
  std::vector<std::string> split;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) split.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (front) {
    parts->insert(parts->begin(), split.begin(), split.end());
  } else {
    parts->insert(parts->end(), split.begin(), split.end());
  }
}

// The kernel gives up after this many links on one path.
constexpr int kMostLinks = 40;

}  // namespace

// Works through a queue of components, from the root whatever cwd_ says. A last component that
// does not exist is no error: 0 comes back with the path it would have, which lets Open create it,
// so callers must look the result up themselves.
int MemoryDisk::Walk(const std::string& path, std::string* normal, bool follow_last) const {
  const std::string text = path.substr(0, path.find('\0'));
  if (text.empty()) return ENOENT;
  std::deque<std::string> parts;
  SplitInto(text, &parts, false);
  std::string at = "/";
  int links = 0;
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    // Taken before a link's target is queued. When the last component is a link that is followed,
    // the last part of its target becomes the last one in turn.
    const bool last = parts.empty();
    if (part == ".") continue;
    if (part == "..") {
      at = ParentOf(at);
      continue;
    }
    const std::string next = at == "/" ? "/" + part : at + "/" + part;
    if (auto link = links_.find(next); link != links_.end() && (!last || follow_last)) {
      // Counts over the whole path, so links in a circle end here: 40 are followed and the next
      // one fails.
      if (++links > kMostLinks) return ELOOP;
      if (link->second.target.empty()) return ENOENT;
      // The target is taken from the link's folder, or from the root.
      if (link->second.target[0] == '/') at = "/";
      // The target goes ahead of what is left. With a link "/a" to "b/c", the path "/a/d" leaves
      // b, c, d in the queue and ends at "/b/c/d".
      SplitInto(link->second.target, &parts, true);
      continue;
    }
    // Every component but the last is a folder the walk goes through.
    if (!last && !folders_.count(next)) {
      return files_.count(next) || links_.count(next) ? ENOTDIR : ENOENT;
    }
    at = next;
  }
  *normal = at;
  return 0;
}

// The pointer holds until that descriptor is closed; opening or closing others does not move map
// entries.
MemoryDisk::Descriptor* MemoryDisk::Find(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

Errno MemoryDisk::Open(const HostPath& path, OpenFlags flags, int* fd) {
  ++changing_calls_;
  const bool create = flags.create;
  const bool exclusive = create && flags.exclusive;
  std::string p;
  // O_CREAT|O_EXCL follows no link at the end: one there is a name taken.
  const bool follow = !flags.no_follow && !exclusive;
  if (int err = Walk(path.str(), &p, follow)) return Errno(err);
  // A link can be left at the end only when it was not followed, so one of the two flags is the
  // cause.
  if (links_.count(p)) return Errno(exclusive ? EEXIST : ELOOP);
  Descriptor d;
  d.read = true;
  d.write = flags.write;
  if (folders_.count(p)) {
    if (exclusive) return Errno(EEXIST);
    // No folder is ever open for writing. WriteAt and Truncate rely on this: once they have seen
    // the write flag, they use the file pointer without testing it.
    if (d.write) return Errno(EISDIR);
    d.folder = p;
  } else {
    auto it = files_.find(p);
    if (it == files_.end()) {
      if (!create) return Errno(ENOENT);
      if (flags.folder) return Errno(EINVAL);
      // Walk has already made sure that the folder above exists, so the name can go straight in.
      it = files_.emplace(p, NewData("", true)).first;
    } else {
      if (exclusive) return Errno(EEXIST);
      if (flags.folder) return Errno(ENOTDIR);
      if (flags.truncate) {
        // Empties the shared data in place, so descriptors already open on the file see it empty
        // too.
        it->second->bytes.clear();
        Touch(*it->second);
      }
    }
    d.file = it->second;
  }
  *fd = next_fd_++;
  // Numbers start at 3 and are not used again after a close, so a lock_fd cannot come to mean a
  // later open.
  open_[*fd] = std::move(d);
  return Errno();
}

Errno MemoryDisk::Close(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return Errno(EBADF);
  // The lock belongs to the open file and goes with it.
  if (it->second.file && it->second.file->lock_fd == fd) it->second.file->lock_fd = -1;
  // Drops this descriptor's share of the data; for an unlinked file the last such close frees it.
  open_.erase(it);
  return Errno();
}

Errno MemoryDisk::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  *got = 0;
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->read) return Errno(EBADF);
  if (d->file == nullptr) return Errno(EISDIR);
  // Must come before the casts below, which would turn a negative offset into a huge one.
  if (offset < 0) return Errno(EINVAL);
  const std::string& bytes = d->file->bytes;
  // At or past the end is success with nothing read. Short of it the read is cut: 5 bytes asked at
  // offset 8 of a 10-byte file give 2.
  if (static_cast<uint64_t>(offset) >= bytes.size()) return Errno();
  *got = std::min(n, bytes.size() - static_cast<size_t>(offset));
  if (*got != 0) std::memcpy(buf, bytes.data() + offset, *got);
  return Errno();
}

Errno MemoryDisk::WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) {
  ++changing_calls_;
  // Counted before the checks, so a refused write counts as well.
  ++writes_;
  *put = 0;
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->write) return Errno(EBADF);
  if (offset < 0) return Errno(EINVAL);
  // Subtracts from the limit instead of adding offset and n, a sum that could overflow. The first
  // test keeps the difference from going negative.
  if (offset > kLargestFile || n > static_cast<size_t>(kLargestFile - offset)) return Errno(EFBIG);
  std::string& bytes = d->file->bytes;
  size_t end = static_cast<size_t>(offset) + n;
  // Growing fills with zero bytes: 2 bytes written at offset 10 of a 4-byte file make it 12 long,
  // with bytes 4 to 9 zero.
  if (bytes.size() < end) bytes.resize(end);
  if (n != 0) std::memcpy(bytes.data() + offset, buf, n);
  Touch(*d->file);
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
    *info = InfoOfData(*d->file);
  }
  return Errno();
}

Errno MemoryDisk::Truncate(int fd, int64_t size) {
  ++changing_calls_;
  ++writes_;
  Descriptor* d = Find(fd);
  if (d == nullptr || !d->write) return Errno(EBADF);
  if (size < 0 || size > kLargestFile) return Errno(EINVAL);
  // Cuts the end off, or grows the file with zero bytes.
  d->file->bytes.resize(static_cast<size_t>(size));
  Touch(*d->file);
  return Errno();
}

// Writes reach the data at once and there is nothing to flush, so both syncs only check the
// descriptor.
Errno MemoryDisk::Sync(int fd) { return Errno(open_.count(fd) ? 0 : EBADF); }
Errno MemoryDisk::SyncFileSystem(int fd) { return Errno(open_.count(fd) ? 0 : EBADF); }

// A write lock on the whole file.  Taking it needs a file open for writing;
// testing it does not.
Errno MemoryDisk::Lock(int fd, LockRequest request, bool* busy) {
  *busy = false;
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  if (d->file == nullptr) return Errno(request == LockRequest::kTest ? 0 : EBADF);
  Data& file = *d->file;
  // A lock this descriptor already holds is not in its way, so taking it again succeeds.
  const bool others = file.held_outside || (file.lock_fd >= 0 && file.lock_fd != fd);
  if (request == LockRequest::kTest) {
    *busy = others;
    return Errno();
  }
  if (!d->write) return Errno(EBADF);
  if (others) {
    *busy = true;
    // A lock held elsewhere is reported through busy with a successful Errno, so callers must look
    // at both.
    return Errno();
  }
  file.lock_fd = fd;
  return Errno();
}

// A path can be missing in two ways: a folder on the way gives ENOENT, turned into success here,
// while a missing last name passes Walk and InfoOf finds nothing. ENOTDIR and ELOOP still come
// back as errors.
Errno MemoryDisk::Stat(const HostPath& path, FileInfo* info) {
  *info = FileInfo{};
  std::string p;
  // A missing path is no failure: what is there is nothing.
  if (int err = Walk(path.str(), &p)) return Errno(err == ENOENT ? 0 : err);
  *info = InfoOf(p);
  return Errno();
}

Errno MemoryDisk::LinkStat(const HostPath& path, FileInfo* info) {
  *info = FileInfo{};
  std::string p;
  if (int err = Walk(path.str(), &p, false)) return Errno(err == ENOENT ? 0 : err);
  *info = InfoOf(p);
  return Errno();
}

Errno MemoryDisk::RealPath(const HostPath& path, std::string* resolved) {
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  // Walk accepts a last name that is not there; here it has to exist.
  if (!folders_.count(p) && !files_.count(p)) return Errno(ENOENT);
  *resolved = p;
  return Errno();
}

Errno MemoryDisk::CanWrite(const HostPath& path) {
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (folders_.count(p)) return Errno();
  if (auto it = files_.find(p); it != files_.end()) {
    // One write bit for owner, group or others is enough: 0644 passes, 0444 gives EACCES.
    return Errno((it->second->mode & 0222) ? 0 : EACCES);
  }
  return Errno(ENOENT);
}

Errno MemoryDisk::SetMode(int fd, uint32_t mode) {
  Descriptor* d = Find(fd);
  if (d == nullptr) return Errno(EBADF);
  // Needs no write access and also reaches a file without a name. Folders have a fixed mode, so
  // for them the call succeeds and changes nothing.
  if (d->file) {
    d->file->mode = mode & 07777;
    Changed(*d->file);
  }
  return Errno();
}

Errno MemoryDisk::ListDir(const HostPath& path, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (!folders_.count(p)) return Errno(files_.count(p) ? ENOTDIR : ENOENT);
  // The root already ends in a slash; adding another would match no key.
  const std::string prefix = p == "/" ? "/" : p + "/";
  // Takes direct entries only: for "/a/" that is "/a/b", but neither "/a/b/c" nor "/ab". The size
  // test keeps the root out of its own listing.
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
  // A link is what it points at, which the folder does not say.
  for (const auto& [f, link] : links_) {
    if (in_folder(f)) entries->push_back({f.substr(prefix.size()), FileKind::kMissing});
  }
  // A folder lists its entries in no order the program may count on.
  std::reverse(entries->begin(), entries->end());
  return Errno();
}

Errno MemoryDisk::Unlink(const HostPath& path) {
  ++changing_calls_;
  std::string p;
  if (int err = Walk(path.str(), &p, false)) return Errno(err);
  if (folders_.count(p)) return Errno(EISDIR);
  // Links carry no times, so there is nothing to mark as changed.
  if (links_.erase(p)) return Errno();
  auto it = files_.find(p);
  if (it == files_.end()) return Errno(ENOENT);
  // An open descriptor keeps the file, one link fewer.
  Changed(*it->second);
  files_.erase(it);
  return Errno();
}

// Files and links only: the program never renames a folder.  A link at
// either end is the link itself.
Errno MemoryDisk::Rename(const HostPath& from, const HostPath& to) {
  ++changing_calls_;
  std::string f, t;
  if (int err = Walk(from.str(), &f, false)) return Errno(err);
  if (int err = Walk(to.str(), &t, false)) return Errno(err);
  const bool is_file = files_.count(f) != 0, is_link = links_.count(f) != 0;
  if (!is_file && !is_link) return Errno(folders_.count(f) ? EINVAL : ENOENT);
  if (folders_.count(t)) return Errno(EISDIR);
  // Renaming a name to itself must leave all as it was, the change time too, so it returns before
  // anything moves.
  if (f == t) return Errno();
  if (is_file) {
    std::shared_ptr<Data> data = std::move(files_[f]);
    files_.erase(f);
    // The target name may have been a link; it must go, or the path would be in both tables. An
    // old file there is replaced by the assignment below, and lives on for descriptors open on it.
    links_.erase(t);
    Changed(*data);
    files_[t] = std::move(data);
  } else {
    Link link = std::move(links_[f]);
    links_.erase(f);
    files_.erase(t);
    links_[t] = std::move(link);
  }
  return Errno();
}

// Compares with the slash included, so "/a" takes "/a/b" but not "/ab". The paths are copies,
// which lets Exchange erase entries while it goes through them.
std::vector<std::string> MemoryDisk::Below(const std::string& normal) const {
  std::vector<std::string> found;
  const std::string prefix = normal == "/" ? "/" : normal + "/";
  auto add = [&](const std::string& path) {
    if (path == normal || path.compare(0, prefix.size(), prefix) == 0) found.push_back(path);
  };
  for (const std::string& f : folders_) add(f);
  for (const auto& [f, data] : files_) add(f);
  for (const auto& [f, link] : links_) add(f);
  return found;
}

// renameat2 with RENAME_EXCHANGE: both names must be there, and a link at
// either is the link itself.  Folders swap with all they hold; a folder
// and one of its own entries cannot.
Errno MemoryDisk::Exchange(const HostPath& a, const HostPath& b) {
  ++changing_calls_;
  std::string x, y;
  if (int err = Walk(a.str(), &x, false)) return Errno(err);
  if (int err = Walk(b.str(), &y, false)) return Errno(err);
  auto there = [&](const std::string& p) {
    return folders_.count(p) || files_.count(p) || links_.count(p);
  };
  if (!there(x) || !there(y)) return Errno(ENOENT);
  if (x == "/" || y == "/") return Errno(EBUSY);
  if (x == y) return Errno();
  // The character after the outer path must be a slash: "/a" holds "/a/b", not "/ab". The size
  // test comes first and keeps that index in range.
  auto inside = [](const std::string& outer, const std::string& inner) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
  };
  if (inside(x, y) || inside(y, x)) return Errno(EINVAL);
  // Each path at or below one name takes the other's place.
  std::map<std::string, uint64_t> folders;
  // Both sides are taken out into these maps before anything is put back. If "/a/f" went straight
  // to "/b/f", the second pass over "/b" would find it and move it back.
  std::map<std::string, std::shared_ptr<Data>> files;
  std::map<std::string, Link> links;
  for (const auto& [from, to] : {std::pair{x, y}, std::pair{y, x}}) {
    for (const std::string& path : Below(from)) {
      // Swaps the front of the path: with "/a" going to "/b/c", "/a/f" becomes "/b/c/f", and "/a"
      // itself, with nothing left over, becomes "/b/c".
      const std::string moved = to + path.substr(from.size());
      if (folders_.count(path)) {
        // The inode travels with the folder, so a folder can be told by it at its new place.
        folders[moved] = folder_inodes_[path];
        folders_.erase(path);
        folder_inodes_.erase(path);
      } else if (auto file = files_.find(path); file != files_.end()) {
        files[moved] = std::move(file->second);
        files_.erase(file);
      } else if (auto link = links_.find(path); link != links_.end()) {
        links[moved] = std::move(link->second);
        links_.erase(link);
      }
    }
  }
  for (auto& [path, inode] : folders) {
    folders_.insert(path);
    folder_inodes_[path] = inode;
  }
  for (auto& [path, data] : files) {
    // Only the two swapped names count as changed. Files inside a swapped folder keep their own
    // names and so their change times.
    if (path == x || path == y) Changed(*data);
    files_[path] = std::move(data);
  }
  for (auto& [path, link] : links) links_[path] = std::move(link);
  return Errno();
}

// Has nothing to flush and only answers whether the path, links followed, leads to a folder.
Errno MemoryDisk::SyncDir(const HostPath& path) {
  std::string p;
  if (int err = Walk(path.str(), &p)) return Errno(err);
  if (folders_.count(p)) return Errno();
  return Errno(files_.count(p) ? ENOTDIR : ENOENT);
}

// Gives back the text last passed to SetCwd, neither normalized nor checked against the folders.
Errno MemoryDisk::GetCwd(std::string* path) {
  *path = cwd_;
  return Errno();
}

}  // namespace tambriel
