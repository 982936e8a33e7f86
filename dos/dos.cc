/*
 * Turns primitive Disk calls into DOS-style services, adding rules the host lacks, such as
 * refusing to write, delete or replace a file without write bits. A path goes through Resolve or
 * Find, then to an opening service, which hands back a File owning the descriptor. Host failures
 * pass through Failed, which pairs the DOS error with the raw errno; refusals decided here carry a
 * DOS error and often a detail text. Replacement builds on both classes: BeginReplacement creates
 * a locked neighbour file, the caller writes it, and Finish syncs it, renames it over the target
 * and closes it. File and Replacement point back to their Dos, which must outlive them.
 */
#include "dos/dos.h"

#include <fcntl.h>

#include <cerrno>

#include <algorithm>

#include "dos/dos_error.h"
#include "dos/interrupt.h"
#include "dos/names.h"

namespace tambriel {

namespace {

// Keeps the errno beside the DOS number because the mapping loses detail: OpenExisting,
// OpenNoFollow and CannotExchange later tell cases apart by host_errno().
Status Failed(Errno err, Op op, const HostPath& path) {
  return std::move(Status(doserr::FromErrno(err), op, path).WithErrno(err.value()));
}

// For refusals decided by the DOS rules here, where no host call failed and so there is no errno
// to attach.
Status Denied(Op op, const HostPath& path) { return Status(doserr::kAccessDenied, op, path); }

}  // namespace

// With size 70000 and most_bytes 65536 the detail reads "70000 Bytes, At Most 65536".
Status TooLarge(const HostPath& path, int64_t size, int64_t most_bytes) {
  return Status::TooLarge(Op::kRead, path)
      .WithDetail(std::to_string(size) + " Bytes, At Most " + std::to_string(most_bytes));
}

// ---------------------------------------------------------------- File

File::File(File&& other) noexcept
    : dos_(other.dos_), fd_(other.fd_), path_(std::move(other.path_)),
      shown_(std::move(other.shown_)), opened_(std::move(other.opened_)) {
  // The moved-from file must not close the descriptor as well: by then the number may belong to
  // another file.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) (void)dos_->disk_.Close(fd_);
    dos_ = other.dos_;
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    shown_ = std::move(other.shown_);
    opened_ = std::move(other.opened_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  // A default-made, moved-from or closed File has fd_ -1, so dos_, which may be null, is not
  // touched.
  if (fd_ >= 0) (void)dos_->disk_.Close(fd_);
}

// Names shown(), not path_, so after ReportAs the user reads the name he asked for.
Status File::Fail(Errno err, Op op) const { return Failed(err, op, shown()); }

Status File::NotOpen(Op op) const { return Status(doserr::kFileNotOpen, op, shown()); }

// Reaching the end of the file is no failure: the status is Ok and *got is less than n, so callers
// must look at both.
Status File::ReadAt(void* buf, size_t n, int64_t offset, size_t* got) {
  PollInterrupt();
  *got = 0;
  if (fd_ < 0) return NotOpen(Op::kRead);
  if (Errno err = dos_->disk_.ReadAt(fd_, buf, n, offset, got); !err.ok()) {
    return Fail(err, Op::kRead);
  }
  return Status::Ok();
}

Status File::WriteAt(const void* buf, size_t n, int64_t offset) {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kWrite);
  size_t put = 0;
  if (Errno err = dos_->disk_.WriteAt(fd_, buf, n, offset, &put); !err.ok()) {
    return Fail(err, Op::kWrite);
  }
  // Guards against a disk that reports success after fewer bytes; the caller would otherwise take
  // a cut-off file for a whole one.
  if (put != n) return Status(doserr::kDiskWrite, Op::kWrite, shown());
  return Status::Ok();
}

// Asks the host every time instead of using opened_, so it sees what writes and truncations have
// done since the open.
Result<int64_t> File::Size() {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kSize);
  FileInfo info;
  if (Errno err = dos_->disk_.FileStat(fd_, &info); !err.ok()) return Fail(err, Op::kSize);
  return info.size;
}

Status File::Truncate(int64_t size) {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kTruncate);
  if (Errno err = dos_->disk_.Truncate(fd_, size); !err.ok()) return Fail(err, Op::kTruncate);
  return Status::Ok();
}

Status File::Sync() {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kSync);
  if (Errno err = dos_->disk_.Sync(fd_); !err.ok()) return Fail(err, Op::kSync);
  return Status::Ok();
}

Status File::SyncFileSystem() {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kSync);
  if (Errno err = dos_->disk_.SyncFileSystem(fd_); !err.ok()) return Fail(err, Op::kSync);
  return Status::Ok();
}

Status File::Allocate(int64_t offset, int64_t n) {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kWrite);
  if (Errno err = dos_->disk_.Allocate(fd_, offset, n); !err.ok()) return Fail(err, Op::kWrite);
  return Status::Ok();
}

// An offset at or past the end comes back as a failure with ENXIO, not as a hole, so an empty file
// fails even at offset 0.
Result<int64_t> File::NextHole(int64_t offset) {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kRead);
  int64_t hole = 0;
  if (Errno err = dos_->disk_.NextHole(fd_, offset, &hole); !err.ok()) {
    return Fail(err, Op::kRead);
  }
  return hole;
}

// A fresh look at the open file; OpenedInfo() still gives the state at the open, so the two can be
// compared.
Result<FileInfo> File::Info() {
  PollInterrupt();
  if (fd_ < 0) return NotOpen(Op::kSize);
  FileInfo info;
  if (Errno err = dos_->disk_.FileStat(fd_, &info); !err.ok()) return Fail(err, Op::kSize);
  return info;
}

Status File::SetMode(uint32_t mode) {
  if (fd_ < 0) return NotOpen(Op::kWrite);
  if (Errno err = dos_->disk_.SetMode(fd_, mode); !err.ok()) return Fail(err, Op::kWrite);
  return Status::Ok();
}

// The answer is whether someone else holds the lock, not whether it was taken: after
// kTryExclusive, false means that this file now has it.
Result<bool> File::Lock(LockRequest request) {
  if (fd_ < 0) return NotOpen(Op::kLock);
  bool busy = false;
  if (Errno err = dos_->disk_.Lock(fd_, request, &busy); !err.ok()) return Fail(err, Op::kLock);
  return busy;
}

// No poll: closing is part of every ending, interrupted ones too.
Status File::Close() {
  if (fd_ < 0) return NotOpen(Op::kClose);
  Errno err = dos_->disk_.Close(fd_);
  // Cleared before the result is looked at, so a failed close is not tried again by the
  // destructor. Linux frees the number even when close reports an error, and a second close could
  // hit a file opened since.
  fd_ = -1;
  if (!err.ok()) return Fail(err, Op::kClose);
  return Status::Ok();
}

// ---------------------------------------------------------------- Replacement

namespace {

// The names the new file may take: TAMBRIEL.$00 to TAMBRIEL.$FF, a DOS name
// that says whose it is.
constexpr int kReplacementNames = 256;

// Writes n as two hex digits: 42 is 0x2A and gives TAMBRIEL.$2A. Only the low eight bits count, so
// 256 would give $00 again; kReplacementNames keeps n below that.
std::string ReplacementName(int n) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("TAMBRIEL.$") + kHex[(n >> 4) & 15] + kHex[n & 15];
}

}  // namespace

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    // Assigning file_ alone would close the old file but leave it in the folder under its
    // temporary name, so it is removed first.
    Abandon();
    dos_ = other.dos_;
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    mode_ = other.mode_;
    prepared_ = other.prepared_;
    durable_ = other.durable_;
  }
  return *this;
}

// Does its work once: a second call returns at once until Touched() says that there are new bytes
// to sync. mode_ is empty when there was no old file, and the new one then keeps the mode it was
// created with.
Status Replacement::Prepare() {
  if (prepared_) return Status::Ok();
  if (Status synced = durable_ ? file_.Sync() : Status::Ok(); !synced.ok()) {
    Abandon();
    return synced;
  }
  // The board's other programs may read or write the file under the
  // permissions it had.  One that cannot take them keeps its own.
  if (mode_) (void)dos_->disk_.SetMode(file_.fd(), *mode_);
  prepared_ = true;
  return Status::Ok();
}

Status Replacement::Finish() {
  // A failure here needs no clean-up, since Prepare has already abandoned the file.
  TRY(Prepare());
  // Moved while still open, so that it is never a file without a writer
  // that is still being written.
  Status moved = dos_->Replace(file_.path(), target_);
  if (!moved.ok()) {
    Abandon();
    return std::move(moved.AtHost(target_));
  }
  // The new file is in place by now. Close marks the File closed whatever the host answers, so the
  // destructor's Abandon does not unlink the temporary name, which another run may have taken
  // since the move.
  return file_.Close();
}

void Replacement::Abandon() {
  prepared_ = false;
  // An open file is the sign that the temporary name is still this object's to remove. After
  // Finish, after a move or for a default-made Replacement it is closed, and nothing is unlinked.
  if (!file_.is_open()) return;
  const HostPath path = file_.path();
  file_.Close().Ignore();
  dos_->Unlink(path).Ignore();
}

// ---------------------------------------------------------------- Dos

Dos::Dos(Disk& disk, DriveMap drives, HostPath cwd)
    : disk_(disk), drives_(std::move(drives)), cwd_(std::move(cwd)) {}

Result<Located> Dos::Resolve(const DosPath& dos_path, PathUse use, FolderListings* listings) {
  PollInterrupt();
  Result<Located> found = ResolveDosPath(disk_, drives_, cwd_, dos_path, use, listings);
  if (!found.ok()) {
    Status failure = found.TakeStatus();
    // The look-up fails in terms of host paths, so the DOS path the caller asked for is added to
    // the failure.
    return std::move(failure.Named(dos_path));
  }
  return found;
}

Result<Located> Dos::Find(const HostPath& folder, std::string_view name, PathUse use,
                          FolderListings* listings) {
  PollInterrupt();
  return FindInFolder(disk_, folder, name, use, listings);
}

// The one way to a descriptor for all the opening services. It does not poll, so each caller does;
// op decides whether a failure is told as an open or as a create.
Result<File> Dos::OpenFile(const HostPath& path, OpenFlags flags, Op op) {
  int fd = -1;
  if (Errno err = disk_.Open(path, flags, &fd); !err.ok()) return Failed(err, op, path);
  return File(*this, fd, path);
}

Result<File> Dos::OpenExisting(const HostPath& path, bool write) {
  PollInterrupt();
  // Non-blocking, so that a FIFO in the file's place is refused below
  // instead of holding the run at its open.
  Result<File> opened = OpenFile(path, {.write = write, .no_wait = true}, Op::kOpen);
  if (!opened.ok()) {
    Status failure = opened.TakeStatus();
    // Only an open for writing fails with EISDIR. A folder opened for reading succeeds on POSIX
    // and is caught by the kind test below, with the same words.
    if (failure.host_errno() == EISDIR) failure.WithDetail("It Is A Folder, Not A File");
    return failure;
  }
  File file = std::move(*opened);
  FileInfo info;
  // Looks at the descriptor, not the path, so the file judged is the one opened even if the name
  // has since come to mean another. On each refusal below, file's destructor closes it.
  if (Errno err = disk_.FileStat(file.fd(), &info); !err.ok()) return Failed(err, Op::kOpen, path);
  if (info.kind != FileKind::kRegular) {
    return std::move(Denied(Op::kOpen, path).WithDetail(
        info.kind == FileKind::kDirectory ? "It Is A Folder, Not A File" : "It Is Not A File"));
  }
  // Root may open a file of mode 0444 for writing, so the host's consent is not enough and the
  // bits are tested here.
  if (write && !info.any_write_bit) {
    return std::move(Denied(Op::kOpen, path).WithDetail("The File Is Read-Only"));
  }
  file.opened_ = info;
  return file;
}

// Only a link at the end of the path is refused; links among the folders above it are still
// followed. A wrong kind of file gives Refused, while a read-only one gives access denied as in
// OpenExisting.
Result<File> Dos::OpenNoFollow(const HostPath& path, bool write) {
  PollInterrupt();
  Result<File> opened =
      OpenFile(path, {.write = write, .no_follow = true, .no_wait = true}, Op::kOpen);
  if (!opened.ok()) {
    Status failure = opened.TakeStatus();
    // A link at the end of the path fails the open with ELOOP.
    if (failure.host_errno() == ELOOP) {
      return std::move(Status::Refused(Op::kOpen, path).WithDetail("It Is A Link, Not A File"));
    }
    if (failure.host_errno() == EISDIR) {
      return std::move(Status::Refused(Op::kOpen, path).WithDetail("It Is A Folder, Not A File"));
    }
    return failure;
  }
  File file = std::move(*opened);
  FileInfo info;
  if (Errno err = disk_.FileStat(file.fd(), &info); !err.ok()) return Failed(err, Op::kOpen, path);
  if (info.kind != FileKind::kRegular) {
    return std::move(Status::Refused(Op::kOpen, path)
                         .WithDetail(info.kind == FileKind::kDirectory
                                         ? "It Is A Folder, Not A File"
                                         : "It Is Not A File (A FIFO Or A Device)"));
  }
  if (write && !info.any_write_bit) {
    return std::move(Denied(Op::kOpen, path).WithDetail("The File Is Read-Only"));
  }
  file.opened_ = info;
  return file;
}

// Cuts the old contents at the open, so a later failure cannot bring them back; BeginReplacement
// is the way that keeps them. A missing file has kind kMissing and passes both tests, and a link
// is followed to the file it names.
Result<File> Dos::Create(const HostPath& path) {
  PollInterrupt();
  FileInfo info;
  if (Errno err = disk_.Stat(path, &info); !err.ok()) return Failed(err, Op::kCreate, path);
  if (info.kind == FileKind::kDirectory || info.kind == FileKind::kOther) {
    return Denied(Op::kCreate, path);
  }
  if (info.kind == FileKind::kRegular && !info.any_write_bit) return Denied(Op::kCreate, path);
  return OpenFile(path, {.write = true, .create = true, .truncate = true}, Op::kCreate);
}

Result<File> Dos::CreateNew(const HostPath& path) {
  PollInterrupt();
  // No look beforehand: the exclusive open tests and creates in one step, so two runs cannot both
  // get the name.
  return OpenFile(path, {.write = true, .create = true, .exclusive = true}, Op::kCreate);
}

Result<Replacement> Dos::BeginReplacement(const HostPath& target) {
  PollInterrupt();
  FileInfo info;
  // Follows a link, so the kind, the read-only test and the permissions kept are those of the file
  // it points at, although the later rename replaces the link itself.
  if (Errno err = disk_.Stat(target, &info); !err.ok()) return Failed(err, Op::kCreate, target);
  if (info.kind == FileKind::kDirectory || info.kind == FileKind::kOther) {
    return Denied(Op::kCreate, target);
  }
  if (info.kind == FileKind::kRegular && !info.any_write_bit) {
    return std::move(Denied(Op::kCreate, target).WithDetail("The File Is Read-Only"));
  }
  // The new file must lie on the target's own file system, because rename cannot move a file from
  // one to another.
  const HostPath folder = target.Parent();
  // With $00 being written by another run and $01 left by a dead one, the two exclusive creates
  // fail and this run gets $02.
  for (int n = 0; n < kReplacementNames; ++n) {
    Result<File> made = OpenFile(folder.Join(ReplacementName(n)),
                                 {.write = true, .create = true, .exclusive = true}, Op::kCreate);
    if (made.ok()) {
      Replacement r;
      r.dos_ = this;
      r.file_ = std::move(*made);
      // Held locked while it is written, so that a run that clears what
      // dead runs left behind can tell it from a leftover.
      r.file_.Lock(LockRequest::kTryExclusive).status().Ignore();
      r.file_.ReportAs(target);
      r.target_ = target;
      // Left empty when there is no old file, so that Prepare sets no permissions.
      if (info.kind == FileKind::kRegular) r.mode_ = info.mode;
      // Where r is moved out, its own file is left closed, so its destructor does not remove the
      // new file.
      return r;
    }
    // Taken by a run in the same folder, or left by one that was killed:
    // the next name.
    if (made.status().error() != doserr::kAccessDenied || !HostExists(folder.Join(ReplacementName(n)))) {
      // Access denied can mean a taken name or a folder that may not be written. When the name is
      // not there it is the folder, and trying the other names would fail alike, so the loop ends
      // with the failure told for the target.
      return std::move(made.TakeStatus().AtHost(target));
    }
  }
  return Denied(Op::kCreate, target);
}

// Looks at the name itself: a link that points nowhere also makes an exclusive create fail, but
// Stat would call it missing.
bool Dos::HostExists(const HostPath& path) {
  FileInfo info;
  return disk_.LinkStat(path, &info).ok() && info.kind != FileKind::kMissing;
}

Result<File> Dos::OpenFolder(const HostPath& path) {
  PollInterrupt();
  return OpenFile(path, {.folder = true}, Op::kOpen);
}

// Does not truncate, so what an existing lock file holds stays. Without create it is opened for
// reading only, and a missing one is a failure.
Result<File> Dos::OpenLockFile(const HostPath& path, bool create) {
  PollInterrupt();
  return OpenFile(path, {.write = create, .create = create, .no_follow = true, .no_wait = true},
                  create ? Op::kCreate : Op::kOpen);
}

Result<FileInfo> Dos::LinkStat(const HostPath& path) {
  PollInterrupt();
  FileInfo info;
  if (Errno err = disk_.LinkStat(path, &info); !err.ok()) return Failed(err, Op::kFind, path);
  return info;
}

Result<HostPath> Dos::RealPath(const HostPath& path) {
  PollInterrupt();
  std::string resolved;
  if (Errno err = disk_.RealPath(path, &resolved); !err.ok()) return Failed(err, Op::kFind, path);
  // Callers may count on an absolute path; an empty or relative answer from the disk is turned
  // into path not found.
  if (resolved.empty() || resolved[0] != '/') return Status(doserr::kPathNotFound, Op::kFind, path);
  return HostPath(resolved);
}

Status Dos::CheckWritable(const HostPath& folder) {
  PollInterrupt();
  if (Errno err = disk_.CanWrite(folder); !err.ok()) return Failed(err, Op::kCreate, folder);
  return Status::Ok();
}

// A missing path is a success with kind kMissing, so callers must test the kind and not only the
// status.
Result<FileInfo> Dos::Stat(const HostPath& path) {
  PollInterrupt();
  FileInfo info;
  if (Errno err = disk_.Stat(path, &info); !err.ok()) return Failed(err, Op::kFind, path);
  return info;
}

// Makes the same tests in the same order as Delete, so that both refuse a file with the same
// error; a rule changed in one must change in the other.
Status Dos::CheckDeletable(const HostPath& path) {
  PollInterrupt();
  FileInfo info;
  if (Errno err = disk_.Stat(path, &info); !err.ok()) return Failed(err, Op::kDelete, path);
  if (info.kind == FileKind::kMissing) return Status(doserr::kFileNotFound, Op::kDelete, path);
  if (info.kind == FileKind::kDirectory) return Denied(Op::kDelete, path);
  if (info.kind == FileKind::kRegular && !info.any_write_bit) {
    return std::move(Denied(Op::kDelete, path).WithDetail("The File Is Read-Only"));
  }
  // Removing a file changes its folder, so it is the folder's permission that counts, not the
  // file's.
  if (Errno err = disk_.CanWrite(path.Parent()); !err.ok()) {
    return std::move(Failed(err, Op::kDelete, path).WithDetail("Its Folder May Not Be Written"));
  }
  return Status::Ok();
}

Status Dos::Delete(const HostPath& path) {
  PollInterrupt();
  FileInfo info;
  if (Errno err = disk_.Stat(path, &info); !err.ok()) return Failed(err, Op::kDelete, path);
  if (info.kind == FileKind::kMissing) return Status(doserr::kFileNotFound, Op::kDelete, path);
  if (info.kind == FileKind::kDirectory) return Denied(Op::kDelete, path);
  // POSIX unlink does not mind the file's own write bits, so without this test a read-only file
  // would go.
  if (info.kind == FileKind::kRegular && !info.any_write_bit) return Denied(Op::kDelete, path);
  if (Errno err = disk_.Unlink(path); !err.ok()) return Failed(err, Op::kDelete, path);
  return Status::Ok();
}

Status Dos::Rename(const HostPath& from, const HostPath& to) {
  PollInterrupt();
  FileInfo info;
  if (Errno err = disk_.Stat(to, &info); !err.ok()) return Failed(err, Op::kRename, to);
  // rename(2) would replace an existing target without a word, where DOS refuses it.
  if (info.kind != FileKind::kMissing) return Denied(Op::kRename, to);
  if (Errno err = disk_.Rename(from, to); !err.ok()) return Failed(err, Op::kRename, from);
  return Status::Ok();
}

Status Dos::Replace(const HostPath& from, const HostPath& to) {
  PollInterrupt();
  if (Errno err = disk_.Rename(from, to); !err.ok()) return Failed(err, Op::kRename, from);
  return Status::Ok();
}

Status Dos::Exchange(const HostPath& a, const HostPath& b) {
  PollInterrupt();
  if (Errno err = disk_.Exchange(a, b); !err.ok()) return Failed(err, Op::kRename, a);
  return Status::Ok();
}

bool Dos::CannotExchange(const Status& failure) {
  const int err = failure.host_errno();
  // These say that the swap is not supported, so a caller may go another way. Any other errno,
  // such as ENOENT, is a failure of this swap.
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTTY;
}

Result<std::vector<DirEntry>> Dos::ListEntries(const HostPath& folder, std::string_view pattern) {
  PollInterrupt();
  std::vector<DirEntry> entries;
  if (Errno err = disk_.ListDir(folder, &entries); !err.ok()) {
    // The folder is the path here: missing, it is a missing path.
    if (err.value() == ENOENT) return Status(doserr::kPathNotFound, Op::kList, folder);
    return Failed(err, Op::kList, folder);
  }
  std::erase_if(entries, [&](const DirEntry& e) { return !WildcardMatch(pattern, e.name); });
  // The disk lists in no particular order, so sorting makes runs repeatable. Bytes are compared,
  // so capitals come first: "B.TXT" (66) stands before "a.txt" (97).
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Result<std::vector<std::string>> Dos::List(const HostPath& folder, std::string_view pattern) {
  TRY_ASSIGN(std::vector<DirEntry> entries, ListEntries(folder, pattern));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (DirEntry& e : entries) names.push_back(std::move(e.name));
  return names;
}

// Replacement::Finish syncs the file's bytes but not its folder, so a caller that needs the new
// name itself to outlast a crash must call this after it.
Status Dos::SyncDir(const HostPath& folder) {
  PollInterrupt();
  if (Errno err = disk_.SyncDir(folder); !err.ok()) return Failed(err, Op::kSync, folder);
  return Status::Ok();
}

Status Dos::Unlink(const HostPath& path) {
  if (Errno err = disk_.Unlink(path); !err.ok()) return Failed(err, Op::kDelete, path);
  return Status::Ok();
}

}  // namespace tambriel
