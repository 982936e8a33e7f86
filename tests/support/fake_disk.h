// The one disk the in-process tests run on: the real disk, configurable to
// fail the Nth call of a kind (once or from then on), to fill up after so
// many bytes, to record every call, to run a test's own hook before each,
// and to take every path below a folder that stands for the host root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/disk.h"

namespace tambriel::test {

enum class Call {
  kOpen,
  kClose,
  kReadAt,
  kWriteAt,
  kFileStat,
  kTruncate,
  kSync,
  kSyncFileSystem,
  kStat,
  kListDir,
  kUnlink,
  kRename,
  kSyncDir,
  kGetCwd,
  kLock,
  kLinkStat,
  kRealPath,
  kCanWrite,
  kSetMode,
  kExchange,
  kAllocate,
  kNextHole,
};

const char* CallName(Call call);

struct CallInfo {
  explicit CallInfo(Call kind, std::string named = {}) : call(kind), path(std::move(named)) {}

  Call call;
  std::string path;  // the path it names, or that its descriptor was opened under
  int fd = -1;
  OpenFlags flags;     // kOpen
  size_t bytes = 0;    // kReadAt, kWriteAt
  int64_t offset = 0;  // kReadAt, kWriteAt, kTruncate
  std::string to;      // kRename

  // "WriteAt FILECFG.DAT 234 at 0": the call, the path's last component and
  // what else says what it did.
  std::string Describe() const;
};

// What a hook makes of a call.
struct Action {
  enum Kind { kPass, kFail, kShortWrite } kind = kPass;
  int err = 0;

  static Action Pass() { return {}; }
  static Action Fail(int err) { return {kFail, err}; }
  // A write that puts half of its bytes and reports no error.
  static Action ShortWrite() { return {kShortWrite, 0}; }
};

class FakeDisk : public Disk {
 public:
  // Paths are taken below |folder|: "/x" is |folder| + "/x".
  void RootAt(std::string folder) { root_ = std::move(folder); }

  // The |nth| call of |call| from now on (1 for the next) fails with |err|;
  // with |sticky| every later one as well.  A failing close still closes.
  void FailNth(Call call, int nth, int err, bool sticky = false);
  // Whether a failure armed by FailNth has happened.
  bool failed() const { return failed_; }

  // Writes beyond this many more bytes put what fits and fail with ENOSPC.
  std::optional<int64_t> room;

  // Runs before every call; its Action decides the call.  A hook that
  // fails a call keeps it from the disk (but for a close).
  std::function<Action(const CallInfo&)> hook;

  // Whether a flush of the file system of a path (as the program names it)
  // keeps everything written there; none: every one does.
  std::function<bool(const std::string& path)> whole_flush;

  // Whether the file system can exchange two files in one step.
  bool exchange = true;

  // As on Windows: every file's times stay as this disk first saw them,
  // whatever is written (a writer that keeps the file open), and the disk
  // says that its times do not show every write.
  bool stale_times = false;

  // Every call since recording was switched on.
  bool recording = false;
  std::vector<CallInfo> log;
  std::vector<std::string> Described() const;

  // Calls of a kind so far, failed ones included.
  int Count(Call call) const;
  // Descriptors opened through this disk and not closed yet.
  size_t OpenDescriptors() const { return opened_.size(); }

  Errno Open(const HostPath& path, OpenFlags flags, int* fd) override;
  Errno Close(int fd) override;
  Errno ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  Errno WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override;
  Errno FileStat(int fd, FileInfo* info) override;
  Errno Truncate(int fd, int64_t size) override;
  Errno Sync(int fd) override;
  Errno SyncFileSystem(int fd) override;
  bool SyncsWholeFileSystem(const HostPath& path) override;
  Errno Lock(int fd, LockRequest request, bool* busy) override;
  Errno Stat(const HostPath& path, FileInfo* info) override;
  Errno LinkStat(const HostPath& path, FileInfo* info) override;
  Errno RealPath(const HostPath& path, std::string* resolved) override;
  Errno CanWrite(const HostPath& path) override;
  Errno SetMode(int fd, uint32_t mode) override;
  Errno ListDir(const HostPath& path, std::vector<DirEntry>* entries) override;
  Errno Unlink(const HostPath& path) override;
  Errno Rename(const HostPath& from, const HostPath& to) override;
  // With |exchange| false, the disk cannot exchange two files (EINVAL), as
  // a file system without RENAME_EXCHANGE.
  Errno Exchange(const HostPath& a, const HostPath& b) override;
  Errno Allocate(int fd, int64_t offset, int64_t n) override;
  Errno NextHole(int fd, int64_t offset, int64_t* hole) override;
  Errno SyncDir(const HostPath& path) override;
  Errno GetCwd(std::string* path) override;
  bool TimesShowEveryWrite() override { return !stale_times; }

 private:
  // With |stale_times|, the times first seen of the file |info| is.
  Errno Staled(Errno err, FileInfo* info);
  // Notes the call and decides it.
  Action Decide(CallInfo info);
  HostPath In(const HostPath& path) const;
  CallInfo ForFd(Call call, int fd) const;

  RealDisk real_;
  std::map<std::pair<uint64_t, uint64_t>, std::pair<int64_t, int64_t>> first_times_;
  std::string root_;
  std::map<int, std::string> opened_;  // descriptor -> the path it was opened under
  std::map<Call, int> counts_;

  struct Armed {
    Call call;
    int nth;
    int err;
    bool sticky;
    int seen = 0;
  };
  std::optional<Armed> armed_;
  bool failed_ = false;
};

}  // namespace tambriel::test
