// The DOS file services on the host: the read-only attribute (also for
// root), folders and pipes that are not files, DOS rename, replacements
// written whole beside their target, the board's lock, and host errors
// turned into DOS error numbers that say which operation failed on which
// file.
#include "dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos_error.h"
#include "dos/location.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::Action;
using tambriel::test::Call;
using tambriel::test::CallInfo;
using tambriel::test::FailsWith;
using tambriel::test::FakeDisk;
using tambriel::test::IsOk;

namespace {

constexpr PathUse kExisting = PathUse::kExisting;
constexpr PathUse kCreate = PathUse::kCreate;

// The map holds C: and no other drive, so a path on any other letter has no folder behind it in
// these tests.
DriveMap DriveCAt(const std::string& root) {
  DriveMap drives;
  drives.roots['C'] = HostPath(root);
  return drives;
}

// How many descriptors the process has open.
int OpenDescriptors() {
  // The cap keeps the probing short where the process limit is very large, since each number tried
  // below costs a system call.
  const long most = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
  int open = 0;
  // F_GETFD only reads a descriptor's flags and fails for a number that is not open, so the
  // comparison adds 1 for an open one and 0 otherwise, and nothing is changed by counting.
  for (int fd = 0; fd < most; ++fd) open += ::fcntl(fd, F_GETFD) != -1;
  return open;
}

// Drive C: holds C:\BBS with FILECFG.DAT; the current directory is C:\WORK.
// Every test ends with no descriptor left open.
class DosOnDriveC : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so c_ and disk_ exist by the time dos_ is
  // given them and Host() asks c_ for its path. C:\WORK is only a path at this point; the body
  // makes the folder before a test looks anything up.
  DosOnDriveC() : dos_(disk_, DriveCAt(c_.path()), Host("WORK")) {
    MakeDir(c_.Sub("BBS/MENUS"));
    MakeDir(c_.Sub("WORK"));
    WriteFileBytes(c_.Sub("BBS/FILECFG.DAT"), "board areas");
  }
  // Counted once the fixture stands, so whatever descriptors it or the test runner already hold
  // belong to the baseline and do not read as leaks.
  void SetUp() override { open_descriptors_ = OpenDescriptors(); }
  // Runs after the test body has returned and its local File and Replacement objects are gone, but
  // before the fixture's members are destroyed. A test may therefore leave a File to its
  // destructor; what fails here is a descriptor that outlives its owner.
  void TearDown() override {
    EXPECT_EQ(OpenDescriptors(), open_descriptors_) << "a descriptor was left open";
  }

  // Joins the name as written, with no case folding and no look at the disk. It gives the spelling
  // the host is expected to hold, against which the result of Found() is compared.
  HostPath Host(const std::string& relative) const { return HostPath(c_.Sub(relative)); }

  // The host path a DOS name resolves to; the lookup must succeed.
  HostPath Found(const char* dos_name, PathUse use = kExisting) {
    // A lookup that fails is reported without ending the test, because a function that returns a
    // value cannot use the fatal assertions. The caller then goes on with an empty path, so later
    // failures in the same test may only be echoes of this one.
    Result<Located> found = dos_.Resolve(DosPath(dos_name), use);
    EXPECT_TRUE(IsOk(found)) << dos_name;
    return found.ok() ? found->path : HostPath();
  }

  // Keep c_ and disk_ above dos_: the constructor hands both to dos_, and destruction in reverse
  // order lets dos_ go while they are still there.
  TempDir c_;
  FakeDisk disk_;
  Dos dos_;
  int open_descriptors_ = 0;
};

// What one refused service gave back.
struct Refusal {
  // The result is stored, not a way to get it: the services run in list order while the list is
  // being built, and all of them are over before the first check. A later entry thus sees whatever
  // an earlier one did to the disk.
  const char* what;
  Status result;
  Op op;
  HostPath host;
};

// All entries of a list share one DOS error number, while operation and host path are compared
// entry by entry. SCOPED_TRACE adds the entry's label to a failure, as the line number is the same
// for all of them.
void ExpectRefusals(const std::vector<Refusal>& refusals, int error) {
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(FailsWith(r.result, error, r.op));
    EXPECT_EQ(r.result.host_path(), r.host);
    EXPECT_TRUE(r.result.dos_path().empty()) << "the DOS layer knows the host path only";
  }
}

// The kernel lets root write to a file whatever its mode, so a refusal that relied on the host's
// open failing would vanish when the tests run as root. The refusal has to come from the missing
// write bits themselves.
TEST_F(DosOnDriveC, AFileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  MakeReadOnly(c_.Sub("BBS/FILECFG.DAT"));
  const HostPath dat = Host("BBS/FILECFG.DAT");
  // Create is the entry that could do harm: it empties a file that exists, so the refusal must
  // come before the truncation. The unchanged bytes checked after the list show that it did, and
  // that the delete took nothing either.
  ExpectRefusals(
      {
          {"open for writing", dos_.OpenExisting(Found("C:\\BBS\\FILECFG.DAT"), true).status(),
           Op::kOpen, dat},
          {"open for writing, other case",
           dos_.OpenExisting(Found("c:\\bbs\\filecfg.dat"), true).status(), Op::kOpen, dat},
          {"replace by create", dos_.Create(Found("C:\\BBS\\filecfg.dat", kCreate)).status(),
           Op::kCreate, dat},
          {"create new", dos_.CreateNew(Found("C:\\BBS\\FILECFG.DAT", kCreate)).status(),
           Op::kCreate, dat},
          {"delete", dos_.Delete(Found("C:\\BBS\\FILECFG.DAT")), Op::kDelete, dat},
      },
      doserr::kAccessDenied);
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
  // Reading is outside what the attribute forbids. The buffer holds 16 bytes and the file 11, so
  // the count that comes back, not the buffer's size, says where the text ends.
  Result<File> reading = dos_.OpenExisting(dat, false);
  ASSERT_TRUE(IsOk(reading));
  char buf[16] = {};
  size_t got = 0;
  ASSERT_TRUE(IsOk(reading->ReadAt(buf, sizeof buf, 0, &got)));
  EXPECT_EQ(std::string(buf, got), "board areas");
}

TEST_F(DosOnDriveC, AFolderIsNotAFile) {
  const HostPath menus = Host("BBS/MENUS");
  // Most entries fail on the path they were given. The rename is different: its source is a good
  // file, and the failure names the folder in the target's place.
  ExpectRefusals(
      {
          {"open for reading", dos_.OpenExisting(Found("C:\\BBS\\menus"), false).status(),
           Op::kOpen, menus},
          {"open for writing", dos_.OpenExisting(Found("C:\\BBS\\MENUS"), true).status(),
           Op::kOpen, menus},
          {"create", dos_.Create(Found("C:\\BBS\\Menus", kCreate)).status(), Op::kCreate, menus},
          {"create new", dos_.CreateNew(Found("C:\\BBS\\MENUS", kCreate)).status(), Op::kCreate,
           menus},
          {"delete", dos_.Delete(Found("C:\\BBS\\MENUS")), Op::kDelete, menus},
          {"rename onto it", dos_.Rename(Host("BBS/FILECFG.DAT"), menus), Op::kRename, menus},
      },
      doserr::kAccessDenied);
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_TRUE(ListNames(c_.Sub("BBS/MENUS")).empty());
}

// A pipe where the board file should be is refused as a folder is.  The
// open must not wait for a writer that never comes: should it block, the
// test opens the other end itself, so that it fails instead of hanging.
TEST_F(DosOnDriveC, APipeIsNotAFileAndItsOpenDoesNotWait) {
  // The board file gives up its name to a pipe, so the lookup still succeeds and the refusal has
  // to come from the open.
  ASSERT_EQ(::unlink(c_.Sub("BBS/FILECFG.DAT").c_str()), 0);
  ASSERT_EQ(::mkfifo(c_.Sub("BBS/FILECFG.DAT").c_str(), 0644), 0);
  const HostPath pipe = Found("c:\\bbs\\filecfg.dat");
  ASSERT_EQ(pipe, Host("BBS/FILECFG.DAT"));
  // On a pipe an open for reading can wait for a writer and an open for writing can wait for a
  // reader, so both directions are tried.
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "for writing" : "for reading");
    // The async policy puts the open on a thread of its own; a deferred call would run inside
    // get() and could hang the test. Capturing by reference is sound because get() below ends the
    // call within the same turn of the loop.
    std::future<Status> opened = std::async(std::launch::async, [&] {
      return Status(dos_.OpenExisting(pipe, write).status());
    });
    // Ten seconds is only the limit for giving up. An open that does not block ends the wait at
    // once, so a passing run does not take that long.
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits for the other end of the pipe";
      // Opened for reading and writing, this one descriptor stands for both ends on Linux: it does
      // not wait itself, and it releases an open that waits for either side. Without it, get()
      // would never return.
      int other_end = ::open(pipe.c_str(), O_RDWR);
      if (other_end >= 0) ::close(other_end);
    }
    Status result = opened.get();
    EXPECT_TRUE(FailsWith(result, doserr::kAccessDenied, Op::kOpen));
    EXPECT_EQ(result.host_path(), pipe);
  }
  EXPECT_TRUE(FailsWith(dos_.Create(pipe), doserr::kAccessDenied, Op::kCreate));
}

TEST_F(DosOnDriveC, MissingFilesAndFolders) {
  // The lookup says what is missing, and the name it was given.
  struct Lookup {
    const char* what;
    const char* dos;
    PathUse use;
    int error;
  };
  // The last component decides the number: missing under a folder that exists it is a missing
  // file, while a missing folder on the way is a missing path, whichever use is asked for. A new
  // name in an existing folder is no failure, which is why no entry with kCreate expects
  // kFileNotFound.
  const Lookup lookups[] = {
      {"a missing file", "C:\\BBS\\FILECFG.OLD", kExisting, doserr::kFileNotFound},
      {"a missing file in the current directory", "Filecfg.tmp", kExisting,
       doserr::kFileNotFound},
      {"a file in a missing folder", "C:\\NOBBS\\FILECFG.DAT", kExisting, doserr::kPathNotFound},
      {"a new file in a missing folder", "C:\\NOBBS\\FILECFG.OLD", kCreate,
       doserr::kPathNotFound},
      {"a new name in a missing folder", "C:\\NO\\X.DAT", kCreate, doserr::kPathNotFound},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.what);
    Result<Located> found = dos_.Resolve(DosPath(l.dos), l.use);
    EXPECT_TRUE(FailsWith(found, l.error, Op::kFind));
    // The DOS name comes back exactly as it was passed in, case and all. The services further down
    // take host paths, so their failures carry no DOS name.
    EXPECT_EQ(found.status().dos_path(), DosPath(l.dos));
  }

  // The services, given a host path that names nothing.
  const HostPath old = Host("BBS/FILECFG.OLD");
  // Rename and Replace name the missing source here, not the target. For Replace the target is a
  // real board file, and the bytes checked at the end show that a missing source does not cost it
  // anything.
  ExpectRefusals(
      {
          {"open", dos_.OpenExisting(old, false).status(), Op::kOpen, old},
          {"delete", dos_.Delete(old), Op::kDelete, old},
          {"rename", dos_.Rename(old, Host("BBS/FILECFG.NEW")), Op::kRename, old},
          {"replace", dos_.Replace(old, Host("BBS/FILECFG.DAT")), Op::kRename, old},
      },
      doserr::kFileNotFound);
  // Asking about a missing path is not a failure: Stat succeeds and says kMissing. A caller that
  // tests only for success has not learned that the file is there.
  Result<FileInfo> info = dos_.Stat(old);
  ASSERT_TRUE(IsOk(info));
  EXPECT_EQ(info->kind, FileKind::kMissing);
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

TEST_F(DosOnDriveC, CreateMakesAnUpperCaseFileOrEmptiesTheOneThatExists) {
  // The lookup only chooses the name. WORK/FILECFG.IDX comes into being with the Create that
  // follows, which uses the path exactly as it was resolved.
  const HostPath idx = Found("Filecfg.idx", kCreate);
  EXPECT_EQ(idx, Host("WORK/FILECFG.IDX"));
  Result<File> created = dos_.Create(idx);
  ASSERT_TRUE(IsOk(created));
  EXPECT_EQ(created->path(), idx);

  WriteFileBytes(c_.Sub("WORK/filecfg.lst"), "an older listing");
  const HostPath lst = Found("Filecfg.lst", kCreate);
  // A file that exists keeps the spelling the host has for it. Using the upper-case form here
  // would put a second file, FILECFG.LST, beside the old listing on a case-sensitive host.
  EXPECT_EQ(lst, Host("WORK/filecfg.lst"));
  Result<File> emptied = dos_.Create(lst);
  ASSERT_TRUE(IsOk(emptied));
  EXPECT_EQ(emptied->path(), lst);
  // Read while the new handle is still open: the old bytes go at the Create, not at the close.
  EXPECT_EQ(ReadFileBytes(c_.Sub("WORK/filecfg.lst")), "");
  EXPECT_EQ(ListNames(c_.Sub("WORK")), (std::vector<std::string>{"FILECFG.IDX", "filecfg.lst"}));
}

TEST_F(DosOnDriveC, CreateNewRefusesAFileThatExistsInAnyCase) {
  // The lookup is what makes the refusal blind to case. It turns filecfg.dat into the existing
  // FILECFG.DAT, and CreateNew then meets that file. Given the lower-case host path directly, the
  // host would see a free name.
  const HostPath dat = Found("C:\\BBS\\filecfg.dat", kCreate);
  EXPECT_EQ(dat, Host("BBS/FILECFG.DAT"));
  Result<File> again = dos_.CreateNew(dat);
  EXPECT_TRUE(FailsWith(again, doserr::kAccessDenied, Op::kCreate));
  EXPECT_EQ(again.status().host_path(), dat);
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");

  const HostPath fresh = Found("C:\\BBS\\filecfg.new", kCreate);
  EXPECT_EQ(fresh, Host("BBS/FILECFG.NEW"));
  Result<File> created = dos_.CreateNew(fresh);
  ASSERT_TRUE(IsOk(created));
  EXPECT_EQ(created->path(), fresh);
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.NEW", "MENUS"}));
}

// The host's own rename replaces an existing target silently, while DOS refuses. Rename therefore
// has to look at the target before it moves anything.
TEST_F(DosOnDriveC, RenameRefusesAnExistingTarget) {
  WriteFileBytes(c_.Sub("BBS/FileCfg.Old"), "backup");
  const HostPath old = Found("C:\\BBS\\FILECFG.OLD");
  ASSERT_EQ(old, Host("BBS/FileCfg.Old"));
  // Three spellings of one target; the last has no drive letter and starts at the root of the
  // drive that holds the current directory, which is C: here.
  for (const char* target : {"C:\\BBS\\FILECFG.DAT", "C:\\BBS\\filecfg.dat", "\\bbs\\FileCfg.dat"}) {
    SCOPED_TRACE(target);
    const HostPath to = Found(target, kCreate);
    EXPECT_EQ(to, Host("BBS/FILECFG.DAT"));
    Status renamed = dos_.Rename(old, to);
    EXPECT_TRUE(FailsWith(renamed, doserr::kAccessDenied, Op::kRename));
    // The failure names the target, the file that stands in the way, although the source is the
    // first argument.
    EXPECT_EQ(renamed.host_path(), to);
  }
  // The other way round, the backup's name as the host holds it is a
  // target that exists.
  EXPECT_TRUE(FailsWith(dos_.Rename(Host("BBS/FILECFG.DAT"), old), doserr::kAccessDenied,
                        Op::kRename));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FileCfg.Old")), "backup");
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

TEST_F(DosOnDriveC, RenameGivesANewNameInUpperCase) {
  WriteFileBytes(c_.Sub("BBS/FileCfg.Old"), "backup");
  // The delete has to come first. While FILECFG.DAT exists, the lookup below would return that
  // file and the rename would be refused.
  ASSERT_TRUE(IsOk(dos_.Delete(Found("\\bbs\\filecfg.dat"))));
  const HostPath to = Found("C:\\bbs\\filecfg.dat", kCreate);
  EXPECT_EQ(to, Host("BBS/FILECFG.DAT"));
  // The source is found under its mixed-case host name, FileCfg.Old, and the move gives it the
  // target's upper-case name. The folder ends with one file instead of two.
  ASSERT_TRUE(IsOk(dos_.Rename(Found("C:\\BBS\\Filecfg.old"), to)));
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "backup");
}

TEST_F(DosOnDriveC, ReplaceMovesOverTheFileOfAnyCase) {
  WriteFileBytes(c_.Sub("BBS/filecfg.new"), "rebuilt");
  const HostPath to = Found("C:\\BBS\\filecfg.dat", kCreate);
  EXPECT_EQ(to, Host("BBS/FILECFG.DAT"));
  // Unlike Rename, Replace moves over a target that exists. The name that remains is the target's
  // host spelling, FILECFG.DAT, and the lower-case filecfg.new is gone.
  ASSERT_TRUE(IsOk(dos_.Replace(Found("C:\\BBS\\FILECFG.NEW"), to)));
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "rebuilt");
}

// Pairs a host error with the DOS number it must read as. The test of replacements that cannot be
// made uses the same pair with a shorter list.
struct ErrnoCase {
  int err;
  int dos_error;
};

// The mapping folds several host errors into one number, so the cause cannot be told from the
// number alone: EMFILE and ENFILE both read as too many open files. An error without a DOS
// counterpart keeps its host value.
const ErrnoCase kErrnoCases[] = {
    {ENOENT, doserr::kFileNotFound},
    {ENOTDIR, doserr::kPathNotFound},
    {EMFILE, doserr::kTooManyOpenFiles},
    {ENFILE, doserr::kTooManyOpenFiles},
    {EACCES, doserr::kAccessDenied},
    {EPERM, doserr::kAccessDenied},
    {EISDIR, doserr::kAccessDenied},
    {EEXIST, doserr::kAccessDenied},
    {EBADF, doserr::kAccessDenied},
    {ENOSPC, doserr::kDiskWrite},
    {EDQUOT, doserr::kDiskWrite},
    {EFBIG, doserr::kDiskWrite},
    // A read-only file system is a write-protected disk, and a failing disk
    // a general failure: their own numbers would read as DOS failures of
    // another kind (EIO is 5, access denied).
    {EROFS, doserr::kWriteProtected},
    {EIO, doserr::kGeneralFailure},
    {EINTR, doserr::kGeneralFailure},
    // No DOS counterpart: the host's own number.
    {EBUSY, EBUSY},
    {ELOOP, ELOOP},
    {ETXTBSY, ETXTBSY},
    {ENAMETOOLONG, ENAMETOOLONG},
};

TEST_F(DosOnDriveC, MapsHostErrorsOntoDosNumbersInEveryService) {
  const HostPath bbs = Host("BBS");
  const HostPath dat = Host("BBS/FILECFG.DAT");
  const HostPath fresh = Host("BBS/FILECFG.NEW");
  const HostPath old = Host("BBS/FILECFG.OLD");
  // A service on FILECFG.DAT opened for writing; its open must succeed.
  auto on_dat = [&](std::function<Status(File&)> op) {
    // The returned function runs long after on_dat has returned, so the operation and the path are
    // captured by value; a reference to the parameter op would be dangling by then.
    return [this, dat, op]() -> Status {
      // If the open fails, its status is returned at once and op never runs. The failure would
      // then read as kOpen, so a row with a wrong count shows up as the wrong operation.
      TRY_ASSIGN(File file, dos_.OpenExisting(dat, true));
      return op(file);
    };
  };
  // Each row runs one service with one of its disk calls made to fail. The count matters where a
  // service makes the same call twice: opening a file already takes one kFileStat to see what was
  // opened, so the one made by Size or Info is number 2.
  struct Service {
    const char* what;
    Call call;  // the disk call that fails
    int nth;    // the how-manyth of its kind in the service
    Op op;      // the operation the failure reads as
    // The path the failure must name, which depends on the call that failed: for the rename from
    // FILECFG.DAT to FILECFG.OLD it is the source when the move fails and the target when the look
    // at it fails.
    HostPath host;
    std::function<Status()> run;
  };
  const Service services[] = {
      {"open", Call::kOpen, 1, Op::kOpen, dat,
       [&] { return Status(dos_.OpenExisting(dat, false).status()); }},
      {"open, the look at what opened", Call::kFileStat, 1, Op::kOpen, dat,
       [&] { return Status(dos_.OpenExisting(dat, false).status()); }},
      {"create", Call::kOpen, 1, Op::kCreate, fresh,
       [&] { return Status(dos_.Create(fresh).status()); }},
      {"create, the look first", Call::kStat, 1, Op::kCreate, fresh,
       [&] { return Status(dos_.Create(fresh).status()); }},
      {"create new", Call::kOpen, 1, Op::kCreate, fresh,
       [&] { return Status(dos_.CreateNew(fresh).status()); }},
      {"open a folder", Call::kOpen, 1, Op::kOpen, bbs,
       [&] { return Status(dos_.OpenFolder(bbs).status()); }},
      {"stat", Call::kStat, 1, Op::kFind, dat, [&] { return Status(dos_.Stat(dat).status()); }},
      {"read", Call::kReadAt, 1, Op::kRead, dat, on_dat([](File& f) {
         char buf[4];
         size_t got = 0;
         return f.ReadAt(buf, sizeof buf, 0, &got);
       })},
      {"write", Call::kWriteAt, 1, Op::kWrite, dat,
       on_dat([](File& f) { return f.WriteAt("x", 1, 0); })},
      {"size", Call::kFileStat, 2, Op::kSize, dat,
       on_dat([](File& f) { return Status(f.Size().status()); })},
      {"truncate", Call::kTruncate, 1, Op::kTruncate, dat,
       on_dat([](File& f) { return f.Truncate(0); })},
      {"sync", Call::kSync, 1, Op::kSync, dat, on_dat([](File& f) { return f.Sync(); })},
      {"sync the file system", Call::kSyncFileSystem, 1, Op::kSync, dat,
       on_dat([](File& f) { return f.SyncFileSystem(); })},
      {"close", Call::kClose, 1, Op::kClose, dat, on_dat([](File& f) { return f.Close(); })},
      {"delete", Call::kUnlink, 1, Op::kDelete, dat, [&] { return dos_.Delete(dat); }},
      {"delete, the look first", Call::kStat, 1, Op::kDelete, dat,
       [&] { return dos_.Delete(dat); }},
      {"rename", Call::kRename, 1, Op::kRename, dat, [&] { return dos_.Rename(dat, old); }},
      {"rename, the look at the target", Call::kStat, 1, Op::kRename, old,
       [&] { return dos_.Rename(dat, old); }},
      {"replace", Call::kRename, 1, Op::kRename, dat, [&] { return dos_.Replace(dat, old); }},
      {"list", Call::kListDir, 1, Op::kList, bbs,
       [&] { return Status(dos_.List(bbs, "*").status()); }},
      {"sync a folder", Call::kSyncDir, 1, Op::kSync, bbs, [&] { return dos_.SyncDir(bbs); }},
      {"unlink", Call::kUnlink, 1, Op::kDelete, dat, [&] { return dos_.Unlink(dat); }},
      {"what the open file is", Call::kFileStat, 2, Op::kSize, dat,
       on_dat([](File& f) { return Status(f.Info().status()); })},
      {"lock", Call::kLock, 1, Op::kLock, dat,
       on_dat([](File& f) { return Status(f.Lock(LockRequest::kTryExclusive).status()); })},
      {"test the lock", Call::kLock, 1, Op::kLock, dat,
       on_dat([](File& f) { return Status(f.Lock(LockRequest::kTest).status()); })},
      {"open the lock file", Call::kOpen, 1, Op::kCreate, dat,
       [&] { return Status(dos_.OpenLockFile(dat, true).status()); }},
      {"open the lock file, not made", Call::kOpen, 1, Op::kOpen, dat,
       [&] { return Status(dos_.OpenLockFile(dat, false).status()); }},
      {"link stat", Call::kLinkStat, 1, Op::kFind, dat,
       [&] { return Status(dos_.LinkStat(dat).status()); }},
      {"real path", Call::kRealPath, 1, Op::kFind, dat,
       [&] { return Status(dos_.RealPath(dat).status()); }},
      {"check writable", Call::kCanWrite, 1, Op::kCreate, bbs,
       [&] { return dos_.CheckWritable(bbs); }},
      {"check deletable, the look", Call::kStat, 1, Op::kDelete, dat,
       [&] { return dos_.CheckDeletable(dat); }},
      {"check deletable, the folder", Call::kCanWrite, 1, Op::kDelete, dat,
       [&] { return dos_.CheckDeletable(dat); }},
      {"begin a replacement, the look first", Call::kStat, 1, Op::kCreate, dat,
       [&] { return Status(dos_.BeginReplacement(dat).status()); }},
  };
  // Every error is tried on every service, likely or not: the mapping has to be the same wherever
  // the error turns up, and it must not lose the operation or the path.
  for (const ErrnoCase& c : kErrnoCases) {
    SCOPED_TRACE(std::string("errno ") + std::strerror(c.err));
    for (const Service& s : services) {
      SCOPED_TRACE(s.what);
      // The failure is armed anew before each run, so the count starts with this service and not
      // with what earlier rows did.
      disk_.FailNth(s.call, s.nth, c.err);
      Status result = s.run();
      // A folder that is not there is a missing path to a folder search.
      const bool missing_folder = s.call == Call::kListDir && c.err == ENOENT;
      // The exception holds for the listing alone. Opening, syncing or checking a folder that is
      // not there still gives kFileNotFound, as ENOENT does for a file.
      EXPECT_TRUE(FailsWith(result, missing_folder ? doserr::kPathNotFound : c.dos_error, s.op));
      EXPECT_EQ(result.host_path(), s.host);
      EXPECT_TRUE(result.dos_path().empty());
    }
  }
  // Each run failed at the call under test, before it could change anything, so after all of them
  // the folder must hold the same names and the board file the same bytes. A service that went on
  // after its failure would show here.
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

TEST_F(DosOnDriveC, AShortWriteIsADiskWriteError) {
  const HostPath dat = Host("BBS/FILECFG.DAT");
  Result<File> file = dos_.OpenExisting(dat, true);
  ASSERT_TRUE(IsOk(file));
  // A short write comes with no host error to translate: the disk merely takes fewer bytes than it
  // was given. WriteAt has to compare the counts itself and report a full disk, or the caller
  // would believe all 4 bytes were written.
  disk_.hook = [](const CallInfo& call) {
    return call.call == Call::kWriteAt ? Action::ShortWrite() : Action::Pass();
  };
  Status written = file->WriteAt("1234", 4, 0);
  EXPECT_TRUE(FailsWith(written, doserr::kDiskWrite, Op::kWrite));
  EXPECT_EQ(written.host_path(), dat);
  disk_.hook = nullptr;
  EXPECT_TRUE(IsOk(file->Close()));
}

TEST_F(DosOnDriveC, AFileThatIsClosedFailsWith103) {
  Result<File> file = dos_.OpenExisting(Host("BBS/FILECFG.DAT"), true);
  ASSERT_TRUE(IsOk(file));
  ASSERT_TRUE(IsOk(file->Close()));
  // Close leaves the object usable but without a file. From here on each service must refuse by
  // itself, before a stale descriptor number could reach a file opened later under the same
  // number.
  EXPECT_FALSE(file->is_open());
  char buf[4];
  // Starts at a value no read left there, so the check below proves that ReadAt sets the count to
  // 0 even when it fails. A caller that looks at the count first finds no bytes.
  size_t got = 7;
  EXPECT_TRUE(FailsWith(file->ReadAt(buf, sizeof buf, 0, &got), doserr::kFileNotOpen, Op::kRead));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(FailsWith(file->WriteAt("x", 1, 0), doserr::kFileNotOpen, Op::kWrite));
  EXPECT_TRUE(FailsWith(file->Size(), doserr::kFileNotOpen, Op::kSize));
  EXPECT_TRUE(FailsWith(file->Truncate(0), doserr::kFileNotOpen, Op::kTruncate));
  EXPECT_TRUE(FailsWith(file->Sync(), doserr::kFileNotOpen, Op::kSync));
  // A second close is an error like any other service on a closed file, not a silent success.
  EXPECT_TRUE(FailsWith(file->Close(), doserr::kFileNotOpen, Op::kClose));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

// ---------------------------------------------------------------- what a path is

TEST_F(DosOnDriveC, WhatAPathAndAnOpenFileAre) {
  const HostPath dat = Host("BBS/FILECFG.DAT");
  const HostPath link = Host("BBS/AREAS.LNK");
  const HostPath missing = Host("BBS/FILECFG.OLD");
  // The link's text is relative and is resolved from the link's own folder, so it points at the
  // FILECFG.DAT beside it.
  ASSERT_EQ(::symlink("FILECFG.DAT", link.c_str()), 0);

  // Stat follows the link and describes the board file, while LinkStat describes what stands under
  // the name itself. On a plain file the two agree, and on a missing one LinkStat succeeds with
  // kMissing, as Stat does.
  Result<FileInfo> followed = dos_.Stat(link);
  Result<FileInfo> itself = dos_.LinkStat(link);
  Result<FileInfo> plain = dos_.LinkStat(dat);
  Result<FileInfo> nothing = dos_.LinkStat(missing);
  ASSERT_TRUE(IsOk(followed) && IsOk(itself) && IsOk(plain) && IsOk(nothing));
  EXPECT_EQ(followed->kind, FileKind::kRegular);
  EXPECT_EQ(itself->kind, FileKind::kLink);
  EXPECT_EQ(plain->kind, FileKind::kRegular);
  EXPECT_EQ(nothing->kind, FileKind::kMissing);

  char canonical[PATH_MAX];
  // The expected path is made canonical as well, because the temporary folder may itself be
  // reached through a link; a comparison with dat as it stands would then fail.
  ASSERT_NE(::realpath(dat.c_str(), canonical), nullptr);
  Result<HostPath> real = dos_.RealPath(link);
  ASSERT_TRUE(IsOk(real));
  EXPECT_EQ(*real, HostPath(canonical));
  // RealPath has no answer for a missing file and fails, where Stat and LinkStat succeed with
  // kMissing.
  Result<HostPath> no_real = dos_.RealPath(missing);
  EXPECT_TRUE(FailsWith(no_real, doserr::kFileNotFound, Op::kFind));
  EXPECT_EQ(no_real.status().host_path(), missing);

  // An open file is the one its path names until another takes the name.
  Result<File> open = dos_.OpenExisting(dat, false);
  ASSERT_TRUE(IsOk(open));
  Result<FileInfo> info = open->Info();
  ASSERT_TRUE(IsOk(info));
  EXPECT_EQ(info->kind, FileKind::kRegular);
  EXPECT_EQ(info->size, 11);
  // The open file, its path and the link followed to it are one file. The link itself is another,
  // since it has an identity of its own on the host.
  EXPECT_TRUE(info->SameFile(*dos_.Stat(dat)));
  EXPECT_TRUE(info->SameFile(*followed));
  EXPECT_FALSE(info->SameFile(*itself));
  WriteFileBytes(c_.Sub("BBS/FILECFG.NEW"), "rebuilt");
  // The move gives the name to a new file, while the open handle keeps the old one. The info taken
  // before therefore no longer matches what the path says now, which is how a holder can notice
  // that its file was replaced.
  ASSERT_TRUE(IsOk(dos_.Replace(Host("BBS/FILECFG.NEW"), dat)));
  EXPECT_FALSE(info->SameFile(*dos_.Stat(dat)));
  // Nothing is the same file as nothing.
  EXPECT_FALSE(nothing->SameFile(*nothing));
  EXPECT_TRUE(IsOk(open->Close()));
  // Info reports its failures as kSize, the same operation as Size, so the two cannot be told
  // apart by the operation.
  EXPECT_TRUE(FailsWith(open->Info(), doserr::kFileNotOpen, Op::kSize));

  // The check asks whether files could be made in the folder, hence kCreate as its operation. A
  // folder that is missing reads as kFileNotFound, not as a missing path.
  EXPECT_TRUE(IsOk(dos_.CheckWritable(Host("BBS"))));
  Status no_folder = dos_.CheckWritable(Host("NOBBS"));
  EXPECT_TRUE(FailsWith(no_folder, doserr::kFileNotFound, Op::kCreate));
  EXPECT_EQ(no_folder.host_path(), Host("NOBBS"));
}

// ---------------------------------------------------------------- delete check

TEST_F(DosOnDriveC, CheckDeletableAnswersAsDeleteWouldAndChangesNothing) {
  WriteFileBytes(c_.Sub("BBS/FILECFG.OLD"), "backup");
  MakeReadOnly(c_.Sub("BBS/FILECFG.OLD"));
  MakeDir(c_.Sub("LOCKED"));
  WriteFileBytes(c_.Sub("LOCKED/FILECFG.DAT"), "locked in");
  // FILECFG.DAT keeps its own write bits; only its folder loses them. Removing a name changes the
  // folder, so this file cannot be deleted although it is not read-only.
  ASSERT_EQ(::chmod(c_.Sub("LOCKED").c_str(), 0555), 0);
  // Root may write in any folder: the disk refuses for it as the kernel
  // refuses anyone else.
  const std::string locked = Host("LOCKED").str();
  if (::geteuid() == 0) {
    disk_.hook = [locked](const CallInfo& call) {
      // Matches the folder itself or a path below it. The slash in the prefix matters: without it
      // a neighbour such as LOCKEDX would match too.
      const bool in_locked = call.path == locked || call.path.rfind(locked + "/", 0) == 0;
      // Two calls must be refused to keep the comparison fair: CheckDeletable asks through
      // kCanWrite and Delete acts through kUnlink. With only one of them failing, the two would
      // disagree when run as root.
      return in_locked && (call.call == Call::kCanWrite || call.call == Call::kUnlink)
                 ? Action::Fail(EACCES)
                 : Action::Pass();
    };
  }
  struct Case {
    const char* what;
    HostPath path;
    int error;
  };
  // The same list serves the check and then the real delete. The case that succeeds stands last,
  // so the refusals are all tried while the tree is still whole.
  const Case cases[] = {
      {"a missing file", Host("BBS/FILECFG.NEW"), doserr::kFileNotFound},
      {"a folder", Host("BBS/MENUS"), doserr::kAccessDenied},
      {"a read-only file", Host("BBS/FILECFG.OLD"), doserr::kAccessDenied},
      {"a file in a folder that may not be written", Host("LOCKED/FILECFG.DAT"),
       doserr::kAccessDenied},
      {"a file that may go", Host("BBS/FILECFG.DAT"), 0},
  };
  // Taken after the setup and compared once all the checks are done, so a trial file or a changed
  // mode would be noticed even where a list of names would not show it.
  const auto before = SnapshotTree(c_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status checked = dos_.CheckDeletable(c.path);
    if (c.error == 0) {
      EXPECT_TRUE(IsOk(checked));
    } else {
      EXPECT_TRUE(FailsWith(checked, c.error, Op::kDelete));
      EXPECT_EQ(checked.host_path(), c.path);
    }
  }
  EXPECT_EQ(SnapshotTree(c_.path()), before);
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.OLD", "MENUS"}));
  // Delete itself agrees, case by case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("delete: ") + c.what);
    Status deleted = dos_.Delete(c.path);
    // A status without a failure has error 0, so one comparison serves the cases that are refused
    // and the one that goes through.
    EXPECT_EQ(deleted.error(), c.error) << tambriel::test::StatusText(deleted);
  }
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.OLD", "MENUS"}));
  EXPECT_EQ(ListNames(c_.Sub("LOCKED")), std::vector<std::string>{"FILECFG.DAT"});
}

// ---------------------------------------------------------------- locks

TEST_F(DosOnDriveC, TheLockBelongsToTheOpenFileThatTookIt) {
  // Two separate opens of one file within one process act as two rivals. Locks owned by the
  // process, as classic fcntl locks are, would not do: the second open would see no holder.
  const HostPath lck = Host("BBS/TAMBRIEL.LCK");
  Result<File> first = dos_.OpenLockFile(lck, true);
  ASSERT_TRUE(IsOk(first));
  Result<File> second = dos_.OpenLockFile(lck, true);
  ASSERT_TRUE(IsOk(second));

  // The answer says whether somebody else holds the lock, not whether the call succeeded in taking
  // it. After kTryExclusive, false means the lock is now ours and true means it was refused;
  // neither one is a failure status.
  Result<bool> taken = first->Lock(LockRequest::kTryExclusive);
  ASSERT_TRUE(IsOk(taken));
  EXPECT_FALSE(*taken) << "nobody held it";
  // The holder itself sees nobody else.
  Result<bool> own = first->Lock(LockRequest::kTest);
  ASSERT_TRUE(IsOk(own));
  EXPECT_FALSE(*own);
  Result<bool> seen = second->Lock(LockRequest::kTest);
  ASSERT_TRUE(IsOk(seen));
  EXPECT_TRUE(*seen);
  Result<bool> refused = second->Lock(LockRequest::kTryExclusive);
  ASSERT_TRUE(IsOk(refused));
  EXPECT_TRUE(*refused);

  // Another descriptor of the file, opened and closed by the same process,
  // takes nothing with it.
  {
    // With process-owned locks, closing any descriptor of the file would drop the lock here. The
    // question put through second afterwards shows that it is still held.
    Result<File> third = dos_.OpenExisting(lck, false);
    ASSERT_TRUE(IsOk(third));
    EXPECT_TRUE(IsOk(third->Close()));
  }
  Result<bool> still = second->Lock(LockRequest::kTest);
  ASSERT_TRUE(IsOk(still));
  EXPECT_TRUE(*still) << "the lock went with another descriptor's close";

  // Closed, the holder leaves the lock to whoever asks next.
  ASSERT_TRUE(IsOk(first->Close()));
  // The lock is free as soon as its holder is closed, with no separate unlock, and second takes it
  // without being opened again.
  Result<bool> now = second->Lock(LockRequest::kTryExclusive);
  ASSERT_TRUE(IsOk(now));
  EXPECT_FALSE(*now);
  EXPECT_TRUE(FailsWith(first->Lock(LockRequest::kTest), doserr::kFileNotOpen, Op::kLock));
  EXPECT_TRUE(IsOk(second->Close()));
}

TEST_F(DosOnDriveC, TheLockFileIsOpenedOnlyWhereNoLinkStands) {
  const HostPath lck = Host("BBS/TAMBRIEL.LCK");
  // Without |create| a missing lock file is not made.
  Result<File> absent = dos_.OpenLockFile(lck, false);
  EXPECT_TRUE(FailsWith(absent, doserr::kFileNotFound, Op::kOpen));
  EXPECT_FALSE(FileExists(lck.str()));
  // Made, and opened again as it is, its bytes kept.
  {
    Result<File> made = dos_.OpenLockFile(lck, true);
    ASSERT_TRUE(IsOk(made));
    ASSERT_TRUE(IsOk(made->WriteAt("held", 4, 0)));
  }
  {
    // Opening with create must not empty the file, since what it holds may have been written by
    // the lock's present owner.
    Result<File> again = dos_.OpenLockFile(lck, true);
    ASSERT_TRUE(IsOk(again));
    EXPECT_EQ(ReadFileBytes(lck.str()), "held");
  }

  // A link in its place, to a board file or to nothing, is refused for
  // either use, and what it points at is neither made nor touched.
  struct Case {
    const char* what;
    const char* points_at;
  };
  // The second link matters for create: an open that followed it would make NOWHERE.LCK. The list
  // of names at the end shows that no such file appeared.
  const Case cases[] = {
      {"a link to a board file", "FILECFG.DAT"},
      {"a link to nothing", "NOWHERE.LCK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On the first turn this removes the real lock file, on the second the link left by the turn
    // before; symlink fails if the name is still taken.
    ASSERT_EQ(::unlink(lck.c_str()), 0);
    ASSERT_EQ(::symlink(c.points_at, lck.c_str()), 0);
    for (bool create : {true, false}) {
      SCOPED_TRACE(create ? "create" : "open");
      Result<File> opened = dos_.OpenLockFile(lck, create);
      // ELOOP has no DOS counterpart and comes through as the host's own number. The operation
      // still tells the two uses apart.
      EXPECT_TRUE(FailsWith(opened, ELOOP, create ? Op::kCreate : Op::kOpen));
      EXPECT_EQ(opened.status().host_path(), lck);
    }
  }
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "MENUS", "TAMBRIEL.LCK"}));
}

// ---------------------------------------------------------------- replacements

// The replacement files in a folder, by name.
std::vector<std::string> ReplacementFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& name : ListNames(dir)) {
    // A search for the prefix from position 0 finds only names that begin with it. It goes by name
    // alone, so a file left by someone else under such a name would be counted as well.
    if (name.rfind("TAMBRIEL.$", 0) == 0) out.push_back(name);
  }
  return out;
}

TEST_F(DosOnDriveC, AReplacementLeavesTheOldFileAsItIsUntilItIsFinished) {
  struct Case {
    const char* what;
    const char* target;
    const char* old_bytes;  // nullptr: there is no file yet
  };
  const Case cases[] = {
      {"a file that is there", "BBS/FILECFG.DAT", "board areas"},
      {"a file that is not there yet", "BBS/FILECFG.NEW", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HostPath target = Host(c.target);
    // The log is started afresh for each case, because both use the same temporary name and the
    // first case's sync would otherwise be taken for the second's.
    disk_.log.clear();
    disk_.recording = true;
    {
      Result<Replacement> r = dos_.BeginReplacement(target);
      ASSERT_TRUE(IsOk(r));
      EXPECT_TRUE(r->is_open());
      EXPECT_EQ(r->target(), target);
      // Both cases get $00: the first one's file has moved to its target by then, so the name is
      // free again.
      EXPECT_EQ(r->file().path(), Host("BBS/TAMBRIEL.$00"));
      ASSERT_TRUE(IsOk(r->file().WriteAt("rebuilt areas", 13, 0)));
      // The first text is 13 bytes long, at offsets 0 to 12, so this byte goes directly behind it
      // and the file reads "rebuilt areas!".
      ASSERT_TRUE(IsOk(r->file().WriteAt("!", 1, 13)));
      if (c.old_bytes) {
        // Everything written so far is in the temporary file alone. A reader that opens the target
        // now gets the old bytes in full, never a mixture.
        EXPECT_EQ(ReadFileBytes(target.str()), c.old_bytes);
      } else {
        EXPECT_FALSE(FileExists(target.str()));
      }
      EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/TAMBRIEL.$00")), "rebuilt areas!");
      ASSERT_TRUE(IsOk(r->Finish()));
      EXPECT_FALSE(r->is_open());
      EXPECT_EQ(ReadFileBytes(target.str()), "rebuilt areas!");
    }
    disk_.recording = false;
    // Finished, the file is the target's: the replacement going takes
    // nothing with it.
    EXPECT_EQ(ReadFileBytes(target.str()), "rebuilt areas!");
    EXPECT_TRUE(ReplacementFiles(c_.Sub("BBS")).empty());
    // Its bytes were made durable before the file took the target's place.
    const HostPath made = Host("BBS/TAMBRIEL.$00");
    // -1 stands for not seen. The first sync of the temporary file is kept, then the move to the
    // target. If they stand at 6 and 8 in the log, 8 > 6 passes; a sync that never happened fails
    // the first check, and a missing move, still -1, fails the second.
    ptrdiff_t synced = -1, moved = -1;
    for (size_t i = 0; i < disk_.log.size(); ++i) {
      const CallInfo& call = disk_.log[i];
      if (call.call == Call::kSync && call.path == made.str() && synced < 0) {
        synced = static_cast<ptrdiff_t>(i);
      }
      if (call.call == Call::kRename && call.path == made.str() && call.to == target.str()) {
        moved = static_cast<ptrdiff_t>(i);
      }
    }
    EXPECT_GE(synced, 0) << "never synced";
    EXPECT_GT(moved, synced) << "moved before its bytes were synced";
  }
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.NEW", "MENUS"}));
}

TEST_F(DosOnDriveC, AReplacementTakesTheLinkInTheTargetsPlaceNotWhatItPointsAt) {
  MakeDir(c_.Sub("SHARED"));
  WriteFileBytes(c_.Sub("SHARED/AREAS.DAT"), "shared areas");
  ASSERT_EQ(::unlink(c_.Sub("BBS/FILECFG.DAT").c_str()), 0);
  ASSERT_EQ(::symlink("../SHARED/AREAS.DAT", c_.Sub("BBS/FILECFG.DAT").c_str()), 0);
  // This link points at nothing, so an open through it would make NOWHERE.LST in the shared
  // folder.
  ASSERT_EQ(::symlink("../SHARED/NOWHERE.LST", c_.Sub("BBS/FILECFG.LST").c_str()), 0);
  for (const char* name : {"BBS/FILECFG.DAT", "BBS/FILECFG.LST"}) {
    SCOPED_TRACE(name);
    const HostPath target = Host(name);
    Result<Replacement> r = dos_.BeginReplacement(target);
    ASSERT_TRUE(IsOk(r));
    ASSERT_TRUE(IsOk(r->file().WriteAt("new", 3, 0)));
    ASSERT_TRUE(IsOk(r->Finish()));
    // LinkStat is needed here: Stat would follow a link that had survived and could call it a
    // regular file all the same.
    Result<FileInfo> there = dos_.LinkStat(target);
    ASSERT_TRUE(IsOk(there));
    EXPECT_EQ(there->kind, FileKind::kRegular);
    EXPECT_EQ(ReadFileBytes(target.str()), "new");
  }
  EXPECT_EQ(ReadFileBytes(c_.Sub("SHARED/AREAS.DAT")), "shared areas");
  // The shared file kept its bytes and no second one appeared beside it. The move replaced the
  // links as names and wrote nothing through them.
  EXPECT_EQ(ListNames(c_.Sub("SHARED")), std::vector<std::string>{"AREAS.DAT"});
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.LST", "MENUS"}));
}

TEST_F(DosOnDriveC, AReplacementIsRefusedWhereACreateIsAndMakesNothing) {
  WriteFileBytes(c_.Sub("BBS/FILECFG.OLD"), "backup");
  MakeReadOnly(c_.Sub("BBS/FILECFG.OLD"));
  ASSERT_EQ(::mkfifo(c_.Sub("BBS/FILECFG.LST").c_str(), 0644), 0);
  // The look at the target follows links: these two are refused for what they point at, although a
  // finished replacement would take only the link's place. A link to a writable file or to nothing
  // is accepted.
  ASSERT_EQ(::symlink("FILECFG.OLD", c_.Sub("BBS/FILECFG.BAK").c_str()), 0);
  ASSERT_EQ(::symlink("MENUS", c_.Sub("BBS/MENUS.LNK").c_str()), 0);
  const auto names = ListNames(c_.Sub("BBS"));
  std::vector<Refusal> refusals;
  for (const auto& [what, name] : std::vector<std::pair<const char*, const char*>>{
           {"a read-only file", "BBS/FILECFG.OLD"},
           {"a folder", "BBS/MENUS"},
           {"a pipe", "BBS/FILECFG.LST"},
           {"a link to a read-only file", "BBS/FILECFG.BAK"},
           {"a link to a folder", "BBS/MENUS.LNK"},
       }) {
    refusals.push_back({what, Status(dos_.BeginReplacement(Host(name)).status()), Op::kCreate,
                        Host(name)});
  }
  ExpectRefusals(refusals, doserr::kAccessDenied);
  // The same names as before mean the refusal came before a temporary file was made, or that none
  // was left behind.
  EXPECT_EQ(ListNames(c_.Sub("BBS")), names);
  EXPECT_TRUE(ListNames(c_.Sub("BBS/MENUS")).empty());
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.OLD")), "backup");
}

TEST_F(DosOnDriveC, AnAbandonedReplacementLeavesNothingBehind) {
  const HostPath dat = Host("BBS/FILECFG.DAT");
  {
    // Dropped half written.
    Result<Replacement> r = dos_.BeginReplacement(dat);
    ASSERT_TRUE(IsOk(r));
    ASSERT_TRUE(IsOk(r->file().WriteAt("half", 4, 0)));
  }
  EXPECT_TRUE(ReplacementFiles(c_.Sub("BBS")).empty());
  {
    // Abandoned, then finished after all: there is nothing left to finish.
    Result<Replacement> r = dos_.BeginReplacement(dat);
    ASSERT_TRUE(IsOk(r));
    ASSERT_TRUE(IsOk(r->file().WriteAt("half", 4, 0)));
    // Abandon removes the file at once instead of waiting for the object to go, and a second call
    // does nothing. Finish then fails as kSync because making the bytes durable is its first step
    // and no file is open for it.
    r->Abandon();
    EXPECT_FALSE(r->is_open());
    EXPECT_TRUE(ReplacementFiles(c_.Sub("BBS")).empty());
    r->Abandon();
    EXPECT_TRUE(FailsWith(r->Finish(), doserr::kFileNotOpen, Op::kSync));
  }
  {
    // Moved, the file goes along once; assigned over, the one a
    // replacement held is abandoned.
    Result<Replacement> a = dos_.BeginReplacement(dat);
    ASSERT_TRUE(IsOk(a));
    // The source gives up the file and ends closed, so its destructor has nothing to remove. Were
    // both objects to believe they owned it, the first to go would delete the other's file.
    Replacement moved(std::move(*a));
    EXPECT_FALSE(a->is_open());
    EXPECT_TRUE(moved.is_open());
    Result<Replacement> b = dos_.BeginReplacement(Host("BBS/FILECFG.NEW"));
    ASSERT_TRUE(IsOk(b));
    EXPECT_EQ(ReplacementFiles(c_.Sub("BBS")),
              (std::vector<std::string>{"TAMBRIEL.$00", "TAMBRIEL.$01"}));
    // The assignment first drops what moved held, so $00 vanishes and FILECFG.DAT keeps its old
    // bytes; then it takes over $01 together with its target, FILECFG.NEW.
    moved = std::move(*b);
    EXPECT_EQ(ReplacementFiles(c_.Sub("BBS")), std::vector<std::string>{"TAMBRIEL.$01"});
    EXPECT_EQ(moved.target(), Host("BBS/FILECFG.NEW"));
    ASSERT_TRUE(IsOk(moved.file().WriteAt("fresh", 5, 0)));
    ASSERT_TRUE(IsOk(moved.Finish()));
  }
  EXPECT_EQ(ReadFileBytes(dat.str()), "board areas");
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.NEW")), "fresh");
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.NEW", "MENUS"}));
}

TEST_F(DosOnDriveC, EachReplacementInAFolderTakesTheNextFreeName) {
  // What a run killed earlier may leave by those names is passed by, and
  // left as it is.
  WriteFileBytes(c_.Sub("BBS/TAMBRIEL.$00"), "left by a killed run");
  // The leftovers are of three kinds: a file, a folder and a link to nothing. The link counts as
  // taken although following it finds no file, so a test for existence that follows links would
  // not be enough.
  MakeDir(c_.Sub("BBS/TAMBRIEL.$01"));
  ASSERT_EQ(::symlink("NOWHERE.DAT", c_.Sub("BBS/TAMBRIEL.$02").c_str()), 0);
  Result<Replacement> dat = dos_.BeginReplacement(Host("BBS/FILECFG.DAT"));
  Result<Replacement> lst = dos_.BeginReplacement(Host("BBS/FILECFG.LST"));
  Result<Replacement> menu = dos_.BeginReplacement(Host("BBS/MENUS/MAIN.MNU"));
  ASSERT_TRUE(IsOk(dat) && IsOk(lst) && IsOk(menu));
  // Names $00 to $02 are taken, so the first replacement gets $03 and the second, begun while the
  // first is open, gets $04. The one in MENUS starts at $00 because each folder is counted by
  // itself.
  EXPECT_EQ(dat->file().path(), Host("BBS/TAMBRIEL.$03"));
  EXPECT_EQ(lst->file().path(), Host("BBS/TAMBRIEL.$04"));
  EXPECT_EQ(menu->file().path(), Host("BBS/MENUS/TAMBRIEL.$00"));
  ASSERT_TRUE(IsOk(dat->file().WriteAt("dat", 3, 0)));
  ASSERT_TRUE(IsOk(lst->file().WriteAt("lst", 3, 0)));
  ASSERT_TRUE(IsOk(menu->file().WriteAt("mnu", 3, 0)));
  // Finished in another order than begun: each replacement knows its own file and target and does
  // not depend on its neighbours.
  ASSERT_TRUE(IsOk(lst->Finish()));
  ASSERT_TRUE(IsOk(dat->Finish()));
  ASSERT_TRUE(IsOk(menu->Finish()));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "dat");
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.LST")), "lst");
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/MENUS/MAIN.MNU")), "mnu");
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/TAMBRIEL.$00")), "left by a killed run");
  EXPECT_TRUE(ListNames(c_.Sub("BBS/TAMBRIEL.$01")).empty());
  EXPECT_EQ(dos_.LinkStat(Host("BBS/TAMBRIEL.$02"))->kind, FileKind::kLink);
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.LST", "MENUS", "TAMBRIEL.$00",
                                      "TAMBRIEL.$01", "TAMBRIEL.$02"}));
  EXPECT_EQ(ListNames(c_.Sub("BBS/MENUS")), std::vector<std::string>{"MAIN.MNU"});
}

TEST_F(DosOnDriveC, ReplacementNamesRunInHexUpToFFAndNoFurther) {
  // Takes $00 to $09, so the next name tells hex from decimal: it must be $0A, with the letter in
  // upper case.
  for (int n = 0; n < 10; ++n) WriteFileBytes(c_.Sub("BBS/TAMBRIEL.$0" + std::to_string(n)), "");
  {
    Result<Replacement> r = dos_.BeginReplacement(Host("BBS/FILECFG.DAT"));
    ASSERT_TRUE(IsOk(r));
    EXPECT_EQ(r->file().path(), Host("BBS/TAMBRIEL.$0A"));
  }
  const char kHex[] = "0123456789ABCDEF";
  for (int n = 0; n < 256; ++n) {
    // The two digits are the high and the low half of n: 171 gives 10 and 11, hence AB. The first
    // ten files are simply written again.
    WriteFileBytes(c_.Sub(std::string("BBS/TAMBRIEL.$") + kHex[n >> 4] + kHex[n & 15]), "");
  }
  const auto names = ListNames(c_.Sub("BBS"));
  // The 256 names from 00 to FF, and with them FILECFG.DAT and MENUS.
  ASSERT_EQ(names.size(), 258u);
  Result<Replacement> none = dos_.BeginReplacement(Host("BBS/FILECFG.DAT"));
  // With no name left the failure is access denied, the number a name that is already taken maps
  // to, and it is given for the target, not for the last name tried.
  EXPECT_TRUE(FailsWith(none, doserr::kAccessDenied, Op::kCreate));
  EXPECT_EQ(none.status().host_path(), Host("BBS/FILECFG.DAT"));
  EXPECT_EQ(ListNames(c_.Sub("BBS")), names);
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

// A folder where no file can be made gives its failure at the first name,
// named after the file that was to be replaced: no other name would do
// better.
TEST_F(DosOnDriveC, AReplacementThatCannotBeMadeFailsAtOnce) {
  const ErrnoCase cases[] = {
      {EACCES, doserr::kAccessDenied},
      {EROFS, doserr::kWriteProtected},
      {ENOSPC, doserr::kDiskWrite},
      {EIO, doserr::kGeneralFailure},
  };
  const HostPath dat = Host("BBS/FILECFG.DAT");
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(std::string("errno ") + std::strerror(c.err));
    const int err = c.err;
    // Every open fails, not just the first, so a loop that went on to the next name would run
    // through them all. The number of opens counted below must grow by exactly one.
    disk_.hook = [err](const CallInfo& call) {
      return call.call == Call::kOpen ? Action::Fail(err) : Action::Pass();
    };
    const int opens = disk_.Count(Call::kOpen);
    Result<Replacement> r = dos_.BeginReplacement(dat);
    EXPECT_TRUE(FailsWith(r, c.dos_error, Op::kCreate));
    EXPECT_EQ(r.status().host_path().str(), dat.str());
    EXPECT_EQ(disk_.Count(Call::kOpen), opens + 1);
  }
  disk_.hook = nullptr;
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
}

TEST_F(DosOnDriveC, AFinishThatFailsKeepsTheOldFileAndRemovesTheNewOne) {
  const HostPath dat = Host("BBS/FILECFG.DAT");
  struct Case {
    const char* what;
    Call call;
    int err;
    int dos_error;
    Op op;
  };
  // EXDEV has no DOS counterpart and must pass through unchanged. Nothing is copied in place of
  // the move, so the old file stays whole in this case as well.
  const Case cases[] = {
      {"the move is refused", Call::kRename, EACCES, doserr::kAccessDenied, Op::kRename},
      {"the move meets a failing disk", Call::kRename, EIO, doserr::kGeneralFailure, Op::kRename},
      {"the move would cross devices", Call::kRename, EXDEV, EXDEV, Op::kRename},
      {"the sync fails", Call::kSync, EIO, doserr::kGeneralFailure, Op::kSync},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Result<Replacement> r = dos_.BeginReplacement(dat);
      ASSERT_TRUE(IsOk(r));
      ASSERT_TRUE(IsOk(r->file().WriteAt("rebuilt areas", 13, 0)));
      const int renames = disk_.Count(Call::kRename);
      // Armed after the write, so the failure falls within Finish; failed() below confirms that it
      // was really met and the case did not pass by accident.
      disk_.FailNth(c.call, 1, c.err);
      Status finished = r->Finish();
      EXPECT_TRUE(FailsWith(finished, c.dos_error, c.op));
      // The failure is about the file that was to be replaced. The temporary name would mean
      // nothing to whoever reads the message.
      EXPECT_EQ(finished.host_path().str(), dat.str());
      EXPECT_TRUE(disk_.failed());
      // After a failed sync the move must not even be tried, or unsynced bytes could take the old
      // file's place. After a failed move the replacement is already closed and its file gone,
      // before the object itself goes.
      if (c.call == Call::kSync) {
        EXPECT_EQ(disk_.Count(Call::kRename), renames) << "moved without its sync";
      } else {
        EXPECT_FALSE(r->is_open());
        EXPECT_TRUE(ReplacementFiles(c_.Sub("BBS")).empty());
      }
      EXPECT_EQ(ReadFileBytes(dat.str()), "board areas");
    }
    // Checked once the replacement has gone out of scope: by now no temporary file may remain in
    // either case, wherever Finish stopped.
    EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
    EXPECT_EQ(ReadFileBytes(dat.str()), "board areas");
  }
}

// A Location puts the names of its file on a failure that lacks them, and
// leaves alone what a failure already says.
TEST(Location, NamesTheFailuresOfItsFile) {
  Location where;
  where.dos = DosPath("C:\\BBS\\filecfg.dat");
  where.host = HostPath("/c/BBS/FILECFG.DAT");

  // The failure has a number and an operation but neither name, so both gaps are filled and the
  // rest is kept.
  Status bare = where.Named(Status(doserr::kDiskWrite, Op::kWrite));
  EXPECT_TRUE(FailsWith(bare, doserr::kDiskWrite, Op::kWrite));
  EXPECT_EQ(bare.dos_path(), where.dos);
  EXPECT_EQ(bare.host_path(), where.host);

  // A failure of the folder that was listed keeps the folder's host path.
  Status listed = where.Named(
      Status(doserr::kAccessDenied, Op::kList, HostPath("/c/BBS")).WithDetail("why not"));
  // Only the missing DOS name is added here. The host path points at the folder that could not be
  // listed, which says more than the file's own path would, and the detail survives.
  EXPECT_TRUE(FailsWith(listed, doserr::kAccessDenied, Op::kList));
  EXPECT_EQ(listed.dos_path(), where.dos);
  EXPECT_EQ(listed.host_path(), HostPath("/c/BBS"));
  EXPECT_EQ(listed.detail(), "why not");

  // A failure already named after another file stays that file's.
  Status other(doserr::kPathNotFound, Op::kFind, HostPath("/c/NOBBS"));
  other.Named(DosPath("C:\\NOBBS\\x"));
  Status kept = where.Named(other);
  // Both names were present, so neither is replaced. That lets a failure pass through several
  // callers that each add their names: the first to fill a gap is the one that counts.
  EXPECT_EQ(kept.dos_path(), DosPath("C:\\NOBBS\\x"));
  EXPECT_EQ(kept.host_path(), HostPath("/c/NOBBS"));

  // Success stays success and names nothing.
  Status fine = where.Named(Status::Ok());
  EXPECT_TRUE(fine.ok());
  EXPECT_TRUE(fine.dos_path().empty());
  EXPECT_TRUE(fine.host_path().empty());
}

}  // namespace
