/*
 * Stands between the program and the real disk, so that tests can count, record, fail or shorten
 * its calls. Nearly every operation describes itself in a CallInfo and asks Decide what is to
 * happen, and only then reaches the real disk. Paths are recorded as the caller gave them, and In
 * places them below the root folder just for the real call. Calls on a descriptor get their path
 * from the table that Open fills and Close clears.
 */
#include "support/fake_disk.h"

#include <cerrno>

namespace tambriel::test {

// There is no default case, so a compiler that checks enum switches can point out a Call without a
// name. The return at the end serves values outside the enum.
const char* CallName(Call call) {
  switch (call) {
    case Call::kOpen: return "Open";
    case Call::kClose: return "Close";
    case Call::kReadAt: return "ReadAt";
    case Call::kWriteAt: return "WriteAt";
    case Call::kFileStat: return "FileStat";
    case Call::kTruncate: return "Truncate";
    case Call::kSync: return "Sync";
    case Call::kSyncFileSystem: return "SyncFileSystem";
    case Call::kStat: return "Stat";
    case Call::kListDir: return "ListDir";
    case Call::kUnlink: return "Unlink";
    case Call::kRename: return "Rename";
    case Call::kSyncDir: return "SyncDir";
    case Call::kGetCwd: return "GetCwd";
    case Call::kLock: return "Lock";
    case Call::kLinkStat: return "LinkStat";
    case Call::kRealPath: return "RealPath";
    case Call::kCanWrite: return "CanWrite";
    case Call::kSetMode: return "SetMode";
    case Call::kExchange: return "Exchange";
    case Call::kAllocate: return "Allocate";
    case Call::kNextHole: return "NextHole";
  }
  return "?";
}

std::string CallInfo::Describe() const {
  // Only the last part of the path is kept, or all of it when it has no slash. A read of 234 bytes
  // at 468 from /BBS/FILECFG.DAT becomes "ReadAt FILECFG.DAT 234 at 468".
  std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  std::string out = std::string(CallName(call)) + " " + base;
  if (call == Call::kReadAt || call == Call::kWriteAt) {
    out += ' ';
    out += std::to_string(bytes);
    out += " at ";
    out += std::to_string(offset);
  }
  return out;
}

std::vector<std::string> FakeDisk::Described() const {
  std::vector<std::string> out;
  for (const CallInfo& c : log) out.push_back(c.Describe());
  return out;
}

void FakeDisk::FailNth(Call call, int nth, int err, bool sticky) {
  // There is one armed failure at a time: arming another replaces it, along with its count of
  // calls seen.
  armed_ = Armed{call, nth, err, sticky};
}

// Failed calls count too, since Decide counts before it chooses the outcome.
int FakeDisk::Count(Call call) const {
  auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

Action FakeDisk::Decide(CallInfo info) {
  ++counts_[info.call];
  if (recording) log.push_back(info);
  // The armed failure has its own counter and comes before the hook, which is not asked about a
  // call failed here. With nth 2 the first matching call goes on to the hook and the second fails;
  // the third fails only if sticky is set.
  if (armed_ && armed_->call == info.call) {
    ++armed_->seen;
    if (armed_->seen == armed_->nth || (armed_->sticky && armed_->seen > armed_->nth)) {
      failed_ = true;
      return Action::Fail(armed_->err);
    }
  }
  return hook ? hook(info) : Action::Pass();
}

HostPath FakeDisk::In(const HostPath& path) const {
  if (root_.empty()) return path;
  // With the root /tmp/x, "/BBS" becomes "/tmp/x/BBS", and "/" becomes "/tmp/x" without a trailing
  // slash.
  return HostPath(root_ + (path.IsRoot() ? "" : path.str()));
}

CallInfo FakeDisk::ForFd(Call call, int fd) const {
  CallInfo info(call);
  info.fd = fd;
  auto it = opened_.find(fd);
  // A descriptor that was not opened through this disk has no entry, so its call is described
  // without a looked-up path.
  if (it != opened_.end()) info.path = it->second;
  return info;
}

Errno FakeDisk::Open(const HostPath& path, OpenFlags flags, int* fd) {
  CallInfo info(Call::kOpen, path.str());
  info.flags = flags;
  Action a = Decide(info);
  if (a.kind == Action::kFail) return Errno(a.err);
  Errno err = real_.Open(In(path), flags, fd);
  // Only a successful open gives a descriptor to remember. When the system hands out a number
  // again, the new path replaces the old one.
  if (err.ok()) opened_[*fd] = path.str();
  return err;
}

Errno FakeDisk::Close(int fd) {
  // The description is made before the entry is erased, or the record would lose the path. The
  // real close happens even when a failure is ordered, so the test leaks no descriptor; only the
  // result is changed.
  Action a = Decide(ForFd(Call::kClose, fd));
  opened_.erase(fd);
  Errno err = real_.Close(fd);
  return a.kind == Action::kFail ? Errno(a.err) : err;
}

Errno FakeDisk::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  CallInfo info = ForFd(Call::kReadAt, fd);
  info.bytes = n;
  info.offset = offset;
  Action a = Decide(info);
  // A failed read leaves the real disk untouched and reports zero bytes, so the caller never sees
  // an old count.
  if (a.kind == Action::kFail) {
    *got = 0;
    return Errno(a.err);
  }
  return real_.ReadAt(fd, buf, n, offset, got);
}

Errno FakeDisk::WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) {
  CallInfo info = ForFd(Call::kWriteAt, fd);
  info.bytes = n;
  info.offset = offset;
  Action a = Decide(info);
  if (a.kind == Action::kFail) {
    *put = 0;
    return Errno(a.err);
  }
  // Half the bytes are written and the real result is returned, so the caller must notice the
  // shortfall from the count: 10 bytes give 5, and 1 byte gives 0. The remaining room is not
  // charged for it.
  if (a.kind == Action::kShortWrite) return real_.WriteAt(fd, buf, n / 2, offset, put);
  // Acts as a disk filling up. With 100 bytes of room, a write of 150 puts down the first 100,
  // then returns ENOSPC and leaves no room. A write that fits exactly succeeds. An error from the
  // real write takes precedence over ENOSPC.
  if (room && static_cast<int64_t>(n) > *room) {
    Errno err = real_.WriteAt(fd, buf, static_cast<size_t>(*room), offset, put);
    *room = 0;
    return err.ok() ? Errno(ENOSPC) : err;
  }
  if (room) *room -= static_cast<int64_t>(n);
  return real_.WriteAt(fd, buf, n, offset, put);
}

Errno FakeDisk::FileStat(int fd, FileInfo* info) {
  Action a = Decide(ForFd(Call::kFileStat, fd));
  if (a.kind == Action::kFail) return Errno(a.err);
  return Staled(real_.FileStat(fd, info), info);
}

Errno FakeDisk::Staled(Errno err, FileInfo* info) {
  if (!err.ok() || !stale_times || info->kind == FileKind::kMissing) return err;
  // Emplace keeps an existing entry, so a file goes on showing the times it had when first looked
  // at here: modified at 1000 and again at 2000, it still reports 1000. The key is device and
  // inode, so a rename does not reset them, and all three stat calls share the entry.
  const auto [it, first] = first_times_.emplace(std::make_pair(info->device, info->inode),
                                                std::make_pair(info->modified_ns, info->changed_ns));
  info->modified_ns = it->second.first;
  info->changed_ns = it->second.second;
  return err;
}

Errno FakeDisk::Truncate(int fd, int64_t size) {
  CallInfo info = ForFd(Call::kTruncate, fd);
  // The new size travels in the offset field, where a hook can read it.
  info.offset = size;
  Action a = Decide(info);
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.Truncate(fd, size);
}

Errno FakeDisk::Sync(int fd) {
  Action a = Decide(ForFd(Call::kSync, fd));
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.Sync(fd);
}

Errno FakeDisk::SyncFileSystem(int fd) {
  Action a = Decide(ForFd(Call::kSyncFileSystem, fd));
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.SyncFileSystem(fd);
}

// This is a question and not a disk operation, so it skips Decide: it is neither counted nor
// recorded, and cannot be made to fail.
bool FakeDisk::SyncsWholeFileSystem(const HostPath& path) {
  return whole_flush ? whole_flush(path.str()) : true;
}

Errno FakeDisk::Lock(int fd, LockRequest request, bool* busy) {
  Action a = Decide(ForFd(Call::kLock, fd));
  // Busy is cleared so that an ordered failure is not mistaken for a lock held by someone else.
  if (a.kind == Action::kFail) {
    *busy = false;
    return Errno(a.err);
  }
  return real_.Lock(fd, request, busy);
}

Errno FakeDisk::LinkStat(const HostPath& path, FileInfo* info) {
  Action a = Decide(CallInfo(Call::kLinkStat, path.str()));
  if (a.kind == Action::kFail) return Errno(a.err);
  return Staled(real_.LinkStat(In(path), info), info);
}

Errno FakeDisk::RealPath(const HostPath& path, std::string* resolved) {
  Action a = Decide(CallInfo(Call::kRealPath, path.str()));
  if (a.kind == Action::kFail) return Errno(a.err);
  Errno err = real_.RealPath(In(path), resolved);
  // Back below the folder that stands for the root.
  if (err.ok() && !root_.empty()) {
    // A link that leads out of the root folder gives EXDEV. Otherwise the root is cut off again:
    // with /tmp/x, "/tmp/x/BBS" becomes "/BBS" and "/tmp/x" becomes "/". The root must itself be
    // free of links, or the resolved path would not begin with it.
    if (resolved->compare(0, root_.size(), root_) != 0) return Errno(EXDEV);
    *resolved = resolved->size() == root_.size() ? "/" : resolved->substr(root_.size());
  }
  return err;
}

Errno FakeDisk::CanWrite(const HostPath& path) {
  Action a = Decide(CallInfo(Call::kCanWrite, path.str()));
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.CanWrite(In(path));
}

Errno FakeDisk::SetMode(int fd, uint32_t mode) {
  Action a = Decide(ForFd(Call::kSetMode, fd));
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.SetMode(fd, mode);
}

Errno FakeDisk::Stat(const HostPath& path, FileInfo* info) {
  Action a = Decide(CallInfo(Call::kStat, path.str()));
  if (a.kind == Action::kFail) return Errno(a.err);
  return Staled(real_.Stat(In(path), info), info);
}

Errno FakeDisk::ListDir(const HostPath& path, std::vector<DirEntry>* entries) {
  Action a = Decide(CallInfo(Call::kListDir, path.str()));
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.ListDir(In(path), entries);
}

Errno FakeDisk::Unlink(const HostPath& path) {
  Action a = Decide(CallInfo(Call::kUnlink, path.str()));
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.Unlink(In(path));
}

Errno FakeDisk::Rename(const HostPath& from, const HostPath& to) {
  CallInfo info(Call::kRename, from.str());
  // The path holds the old name and this field the new one, so a hook can tell renames apart by
  // either.
  info.to = to.str();
  Action a = Decide(info);
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.Rename(In(from), In(to));
}

Errno FakeDisk::Exchange(const HostPath& a, const HostPath& b) {
  CallInfo info(Call::kExchange, a.str());
  info.to = b.str();
  Action act = Decide(info);
  if (act.kind == Action::kFail) return Errno(act.err);
  // Stands for a file system that cannot swap two names. The check follows Decide, so the refused
  // attempt is still counted and an ordered error wins over EINVAL.
  if (!exchange) return Errno(EINVAL);
  return real_.Exchange(In(a), In(b));
}

Errno FakeDisk::Allocate(int fd, int64_t offset, int64_t n) {
  CallInfo info = ForFd(Call::kAllocate, fd);
  info.offset = offset;
  info.bytes = static_cast<size_t>(n);
  Action a = Decide(info);
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.Allocate(fd, offset, n);
}

Errno FakeDisk::NextHole(int fd, int64_t offset, int64_t* hole) {
  CallInfo info = ForFd(Call::kNextHole, fd);
  info.offset = offset;
  Action a = Decide(info);
  // The hole is left unset on an ordered failure, so the caller must check the result before using
  // it.
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.NextHole(fd, offset, hole);
}

Errno FakeDisk::SyncDir(const HostPath& path) {
  Action a = Decide(CallInfo(Call::kSyncDir, path.str()));
  if (a.kind == Action::kFail) return Errno(a.err);
  return real_.SyncDir(In(path));
}

Errno FakeDisk::GetCwd(std::string* path) {
  Action a = Decide(CallInfo(Call::kGetCwd));
  if (a.kind == Action::kFail) return Errno(a.err);
  // The real current folder is returned as it is; unlike in RealPath, the root is not cut off.
  return real_.GetCwd(path);
}

}  // namespace tambriel::test
