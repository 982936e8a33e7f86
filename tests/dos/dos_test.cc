// The DOS file services on the host: the read-only attribute (also for
// root), folders and pipes that are not files, DOS rename, and host errors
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
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "dos/dos_error.h"
#include "dos/location.h"
#include "status_expect.h"
#include "support/fake_disk.h"
#include "support/files.h"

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

DriveMap DriveCAt(const std::string& root) {
  DriveMap drives;
  drives.roots['C'] = HostPath(root);
  return drives;
}

// How many descriptors the process has open.
int OpenDescriptors() {
  const long most = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
  int open = 0;
  for (int fd = 0; fd < most; ++fd) open += ::fcntl(fd, F_GETFD) != -1;
  return open;
}

// Drive C: holds C:\BBS with FILECFG.DAT; the current directory is C:\WORK.
// Every test ends with no descriptor left open.
class DosOnDriveC : public ::testing::Test {
 protected:
  DosOnDriveC() : dos_(disk_, DriveCAt(c_.path()), Host("WORK")) {
    MakeDir(c_.Sub("BBS/MENUS"));
    MakeDir(c_.Sub("WORK"));
    WriteFileBytes(c_.Sub("BBS/FILECFG.DAT"), "board areas");
  }
  void SetUp() override { open_descriptors_ = OpenDescriptors(); }
  void TearDown() override {
    EXPECT_EQ(OpenDescriptors(), open_descriptors_) << "a descriptor was left open";
  }

  HostPath Host(const std::string& relative) const { return HostPath(c_.Sub(relative)); }

  // The host path a DOS name resolves to; the lookup must succeed.
  HostPath Found(const char* dos_name, PathUse use = kExisting) {
    Result<Located> found = dos_.Resolve(DosPath(dos_name), use);
    EXPECT_TRUE(IsOk(found)) << dos_name;
    return found.ok() ? found->path : HostPath();
  }

  TempDir c_;
  FakeDisk disk_;
  Dos dos_;
  int open_descriptors_ = 0;
};

// What one refused service gave back.
struct Refusal {
  const char* what;
  Status result;
  Op op;
  HostPath host;
};

void ExpectRefusals(const std::vector<Refusal>& refusals, int error) {
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(FailsWith(r.result, error, r.op));
    EXPECT_EQ(r.result.host_path(), r.host);
    EXPECT_TRUE(r.result.dos_path().empty()) << "the DOS layer knows the host path only";
  }
}

TEST_F(DosOnDriveC, AFileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  MakeReadOnly(c_.Sub("BBS/FILECFG.DAT"));
  const HostPath dat = Host("BBS/FILECFG.DAT");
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
  Result<File> reading = dos_.OpenExisting(dat, false);
  ASSERT_TRUE(IsOk(reading));
  char buf[16] = {};
  size_t got = 0;
  ASSERT_TRUE(IsOk(reading->ReadAt(buf, sizeof buf, 0, &got)));
  EXPECT_EQ(std::string(buf, got), "board areas");
}

TEST_F(DosOnDriveC, AFolderIsNotAFile) {
  const HostPath menus = Host("BBS/MENUS");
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
  ASSERT_EQ(::unlink(c_.Sub("BBS/FILECFG.DAT").c_str()), 0);
  ASSERT_EQ(::mkfifo(c_.Sub("BBS/FILECFG.DAT").c_str(), 0644), 0);
  const HostPath pipe = Found("c:\\bbs\\filecfg.dat");
  ASSERT_EQ(pipe, Host("BBS/FILECFG.DAT"));
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "for writing" : "for reading");
    std::future<Status> opened = std::async(std::launch::async, [&] {
      return Status(dos_.OpenExisting(pipe, write).status());
    });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits for the other end of the pipe";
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
    EXPECT_EQ(found.status().dos_path(), DosPath(l.dos));
  }

  // The services, given a host path that names nothing.
  const HostPath old = Host("BBS/FILECFG.OLD");
  ExpectRefusals(
      {
          {"open", dos_.OpenExisting(old, false).status(), Op::kOpen, old},
          {"delete", dos_.Delete(old), Op::kDelete, old},
          {"rename", dos_.Rename(old, Host("BBS/FILECFG.NEW")), Op::kRename, old},
          {"replace", dos_.Replace(old, Host("BBS/FILECFG.DAT")), Op::kRename, old},
      },
      doserr::kFileNotFound);
  Result<FileInfo> info = dos_.Stat(old);
  ASSERT_TRUE(IsOk(info));
  EXPECT_EQ(info->kind, FileKind::kMissing);
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

TEST_F(DosOnDriveC, CreateMakesAnUpperCaseFileOrEmptiesTheOneThatExists) {
  const HostPath idx = Found("Filecfg.idx", kCreate);
  EXPECT_EQ(idx, Host("WORK/FILECFG.IDX"));
  Result<File> created = dos_.Create(idx);
  ASSERT_TRUE(IsOk(created));
  EXPECT_EQ(created->path(), idx);

  WriteFileBytes(c_.Sub("WORK/filecfg.lst"), "an older listing");
  const HostPath lst = Found("Filecfg.lst", kCreate);
  EXPECT_EQ(lst, Host("WORK/filecfg.lst"));
  Result<File> emptied = dos_.Create(lst);
  ASSERT_TRUE(IsOk(emptied));
  EXPECT_EQ(emptied->path(), lst);
  EXPECT_EQ(ReadFileBytes(c_.Sub("WORK/filecfg.lst")), "");
  EXPECT_EQ(ListNames(c_.Sub("WORK")), (std::vector<std::string>{"FILECFG.IDX", "filecfg.lst"}));
}

TEST_F(DosOnDriveC, CreateNewRefusesAFileThatExistsInAnyCase) {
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

TEST_F(DosOnDriveC, RenameRefusesAnExistingTarget) {
  WriteFileBytes(c_.Sub("BBS/FileCfg.Old"), "backup");
  const HostPath old = Found("C:\\BBS\\FILECFG.OLD");
  ASSERT_EQ(old, Host("BBS/FileCfg.Old"));
  for (const char* target : {"C:\\BBS\\FILECFG.DAT", "C:\\BBS\\filecfg.dat", "\\bbs\\FileCfg.dat"}) {
    SCOPED_TRACE(target);
    const HostPath to = Found(target, kCreate);
    EXPECT_EQ(to, Host("BBS/FILECFG.DAT"));
    Status renamed = dos_.Rename(old, to);
    EXPECT_TRUE(FailsWith(renamed, doserr::kAccessDenied, Op::kRename));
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
  ASSERT_TRUE(IsOk(dos_.Delete(Found("\\bbs\\filecfg.dat"))));
  const HostPath to = Found("C:\\bbs\\filecfg.dat", kCreate);
  EXPECT_EQ(to, Host("BBS/FILECFG.DAT"));
  ASSERT_TRUE(IsOk(dos_.Rename(Found("C:\\BBS\\Filecfg.old"), to)));
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "backup");
}

TEST_F(DosOnDriveC, ReplaceMovesOverTheFileOfAnyCase) {
  WriteFileBytes(c_.Sub("BBS/filecfg.new"), "rebuilt");
  const HostPath to = Found("C:\\BBS\\filecfg.dat", kCreate);
  EXPECT_EQ(to, Host("BBS/FILECFG.DAT"));
  ASSERT_TRUE(IsOk(dos_.Replace(Found("C:\\BBS\\FILECFG.NEW"), to)));
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "rebuilt");
}

struct ErrnoCase {
  int err;
  int dos_error;
};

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
    return [this, dat, op]() -> Status {
      TRY_ASSIGN(File file, dos_.OpenExisting(dat, true));
      return op(file);
    };
  };
  struct Service {
    const char* what;
    Call call;  // the disk call that fails
    int nth;    // the how-manyth of its kind in the service
    Op op;      // the operation the failure reads as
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
  };
  for (const ErrnoCase& c : kErrnoCases) {
    SCOPED_TRACE(std::string("errno ") + std::strerror(c.err));
    for (const Service& s : services) {
      SCOPED_TRACE(s.what);
      disk_.FailNth(s.call, s.nth, c.err);
      Status result = s.run();
      // A folder that is not there is a missing path to a folder search.
      const bool missing_folder = s.call == Call::kListDir && c.err == ENOENT;
      EXPECT_TRUE(FailsWith(result, missing_folder ? doserr::kPathNotFound : c.dos_error, s.op));
      EXPECT_EQ(result.host_path(), s.host);
      EXPECT_TRUE(result.dos_path().empty());
    }
  }
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

TEST_F(DosOnDriveC, AShortWriteIsADiskWriteError) {
  const HostPath dat = Host("BBS/FILECFG.DAT");
  Result<File> file = dos_.OpenExisting(dat, true);
  ASSERT_TRUE(IsOk(file));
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
  EXPECT_FALSE(file->is_open());
  char buf[4];
  size_t got = 7;
  EXPECT_TRUE(FailsWith(file->ReadAt(buf, sizeof buf, 0, &got), doserr::kFileNotOpen, Op::kRead));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(FailsWith(file->WriteAt("x", 1, 0), doserr::kFileNotOpen, Op::kWrite));
  EXPECT_TRUE(FailsWith(file->Size(), doserr::kFileNotOpen, Op::kSize));
  EXPECT_TRUE(FailsWith(file->Truncate(0), doserr::kFileNotOpen, Op::kTruncate));
  EXPECT_TRUE(FailsWith(file->Sync(), doserr::kFileNotOpen, Op::kSync));
  EXPECT_TRUE(FailsWith(file->Close(), doserr::kFileNotOpen, Op::kClose));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

// A Location puts the names of its file on a failure that lacks them, and
// leaves alone what a failure already says.
TEST(Location, NamesTheFailuresOfItsFile) {
  Location where;
  where.dos = DosPath("C:\\BBS\\filecfg.dat");
  where.host = HostPath("/c/BBS/FILECFG.DAT");

  Status bare = where.Named(Status(doserr::kDiskWrite, Op::kWrite));
  EXPECT_TRUE(FailsWith(bare, doserr::kDiskWrite, Op::kWrite));
  EXPECT_EQ(bare.dos_path(), where.dos);
  EXPECT_EQ(bare.host_path(), where.host);

  // A failure of the folder that was listed keeps the folder's host path.
  Status listed = where.Named(
      Status(doserr::kAccessDenied, Op::kList, HostPath("/c/BBS")).WithDetail("why not"));
  EXPECT_TRUE(FailsWith(listed, doserr::kAccessDenied, Op::kList));
  EXPECT_EQ(listed.dos_path(), where.dos);
  EXPECT_EQ(listed.host_path(), HostPath("/c/BBS"));
  EXPECT_EQ(listed.detail(), "why not");

  // A failure already named after another file stays that file's.
  Status other(doserr::kPathNotFound, Op::kFind, HostPath("/c/NOBBS"));
  other.Named(DosPath("C:\\NOBBS\\x"));
  Status kept = where.Named(other);
  EXPECT_EQ(kept.dos_path(), DosPath("C:\\NOBBS\\x"));
  EXPECT_EQ(kept.host_path(), HostPath("/c/NOBBS"));

  // Success stays success and names nothing.
  Status fine = where.Named(Status::Ok());
  EXPECT_TRUE(fine.ok());
  EXPECT_TRUE(fine.dos_path().empty());
  EXPECT_TRUE(fine.host_path().empty());
}

}  // namespace
