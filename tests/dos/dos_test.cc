// The DOS file services on the host: the read-only attribute (also for
// root), folders that are not files, DOS rename, and host errors turned
// into DOS error numbers.
#include "dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_error.h"
#include "forwarding_disk.h"
#include "support/files.h"

namespace {

DriveMap DriveCAt(const std::string& root) {
  DriveMap drives;
  drives.roots['C'] = root;
  return drives;
}

// Drive C: holds C:\BBS with FILECFG.DAT; the current directory is C:\WORK.
template <typename DiskType>
class OnDriveC : public ::testing::Test {
 protected:
  OnDriveC() : dos_(disk_, DriveCAt(c_.path()), c_.Sub("WORK")) {
    MakeDir(c_.Sub("BBS/MENUS"));
    MakeDir(c_.Sub("WORK"));
    WriteFileBytes(c_.Sub("BBS/FILECFG.DAT"), "board areas");
  }
  ~OnDriveC() override {
    for (int fd : open_) dos_.Close(fd);
  }

  // Keeps a descriptor for closing at the end; returns the result.
  int Opened(int result, int fd) {
    if (result == 0) open_.push_back(fd);
    return result;
  }
  int OpenExisting(const std::string& path, bool write) {
    int fd = -1;
    return Opened(dos_.OpenExisting(path, write, &fd), fd);
  }
  int Create(const std::string& path) {
    int fd = -1;
    return Opened(dos_.Create(path, &fd), fd);
  }
  int CreateNew(const std::string& path) {
    int fd = -1;
    return Opened(dos_.CreateNew(path, &fd), fd);
  }

  TempDir c_;
  DiskType disk_;
  Dos dos_;
  std::vector<int> open_;
};

using DosOnDriveC = OnDriveC<RealDisk>;

TEST_F(DosOnDriveC, AFileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  MakeReadOnly(c_.Sub("BBS/FILECFG.DAT"));
  struct Case {
    const char* what;
    int result;
  };
  const Case cases[] = {
      {"open for writing", OpenExisting("C:\\BBS\\FILECFG.DAT", true)},
      {"open for writing, other case", OpenExisting("c:\\bbs\\filecfg.dat", true)},
      {"replace by create", Create("C:\\BBS\\filecfg.dat")},
      {"create new", CreateNew("C:\\BBS\\FILECFG.DAT")},
      {"delete", dos_.Delete("C:\\BBS\\FILECFG.DAT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, doserr::kAccessDenied);
  }
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
  EXPECT_EQ(OpenExisting("C:\\BBS\\FILECFG.DAT", false), 0);
}

TEST_F(DosOnDriveC, AFolderIsNotAFile) {
  struct Case {
    const char* what;
    int result;
  };
  const Case cases[] = {
      {"open for reading", OpenExisting("C:\\BBS\\menus", false)},
      {"open for writing", OpenExisting("C:\\BBS\\MENUS", true)},
      {"create", Create("C:\\BBS\\Menus")},
      {"create new", CreateNew("C:\\BBS\\MENUS")},
      {"delete", dos_.Delete("C:\\BBS\\MENUS")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, doserr::kAccessDenied);
  }
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
}

TEST_F(DosOnDriveC, MissingFilesAndFolders) {
  struct Case {
    const char* what;
    int result;
    int error;
  };
  const Case cases[] = {
      {"open a missing file", OpenExisting("C:\\BBS\\FILECFG.OLD", false), 2},
      {"open in a missing folder", OpenExisting("C:\\NOBBS\\FILECFG.DAT", false), 3},
      {"create in a missing folder", Create("C:\\NOBBS\\FILECFG.OLD"), 3},
      {"delete a missing file", dos_.Delete("C:\\BBS\\FILECFG.OLD"), 2},
      {"delete in a missing folder", dos_.Delete("C:\\NOBBS\\FILECFG.DAT"), 3},
      {"rename a missing file", dos_.Rename("Filecfg.tmp", "C:\\BBS\\FILECFG.TMP"), 2},
      {"rename into a missing folder", dos_.Rename("C:\\BBS\\FILECFG.DAT", "C:\\NO\\X.DAT"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, c.error);
  }
}

TEST_F(DosOnDriveC, CreateMakesAnUpperCaseFileOrEmptiesTheOneThatExists) {
  int fd = -1;
  std::string host;
  ASSERT_EQ(dos_.Create("Filecfg.idx", &fd, &host), 0);
  open_.push_back(fd);
  EXPECT_EQ(host, c_.Sub("WORK/FILECFG.IDX"));

  WriteFileBytes(c_.Sub("WORK/filecfg.lst"), "an older listing");
  ASSERT_EQ(dos_.Create("Filecfg.lst", &fd, &host), 0);
  open_.push_back(fd);
  EXPECT_EQ(host, c_.Sub("WORK/filecfg.lst"));
  EXPECT_EQ(ReadFileBytes(c_.Sub("WORK/filecfg.lst")), "");
  EXPECT_EQ(ListNames(c_.Sub("WORK")), (std::vector<std::string>{"FILECFG.IDX", "filecfg.lst"}));
}

TEST_F(DosOnDriveC, CreateNewRefusesAFileThatExistsInAnyCase) {
  EXPECT_EQ(CreateNew("C:\\BBS\\filecfg.dat"), doserr::kAccessDenied);
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
  EXPECT_EQ(CreateNew("C:\\BBS\\filecfg.new"), 0);
  EXPECT_EQ(ListNames(c_.Sub("BBS")),
            (std::vector<std::string>{"FILECFG.DAT", "FILECFG.NEW", "MENUS"}));
}

TEST_F(DosOnDriveC, RenameRefusesAnExistingTarget) {
  WriteFileBytes(c_.Sub("BBS/FileCfg.Old"), "backup");
  for (const char* target : {"C:\\BBS\\FILECFG.DAT", "C:\\BBS\\filecfg.dat", "\\bbs\\FileCfg.dat"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(dos_.Rename("C:\\BBS\\FILECFG.OLD", target), doserr::kAccessDenied);
  }
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FileCfg.Old")), "backup");
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
}

TEST_F(DosOnDriveC, RenameGivesANewNameInUpperCase) {
  WriteFileBytes(c_.Sub("BBS/FileCfg.Old"), "backup");
  ASSERT_EQ(dos_.Delete("\\bbs\\filecfg.dat"), 0);
  ASSERT_EQ(dos_.Rename("C:\\BBS\\Filecfg.old", "C:\\bbs\\filecfg.dat"), 0);
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "backup");
}

TEST_F(DosOnDriveC, ReplaceMovesOverTheFileOfAnyCase) {
  WriteFileBytes(c_.Sub("BBS/filecfg.new"), "rebuilt");
  ASSERT_EQ(dos_.Replace("C:\\BBS\\FILECFG.NEW", "C:\\BBS\\filecfg.dat"), 0);
  EXPECT_EQ(ListNames(c_.Sub("BBS")), (std::vector<std::string>{"FILECFG.DAT", "MENUS"}));
  EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "rebuilt");
}

// A disk whose chosen call fails with a chosen errno; everything else is
// real.
class FailingDisk : public ForwardingDisk {
 public:
  enum Call { kNone, kOpen, kReadAt, kWriteAt, kShortWrite, kSize, kClose, kUnlink, kRename };

  void FailNext(Call call, int err) {
    call_ = call;
    err_ = err;
  }

  int Open(const std::string& path, int flags, int* fd) override {
    return Hit(kOpen) ? err_ : real_.Open(path, flags, fd);
  }
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override {
    return Hit(kReadAt) ? err_ : real_.ReadAt(fd, buf, n, offset, got);
  }
  int WriteAt(int fd, const void* buf, size_t n, int64_t offset, size_t* put) override {
    if (Hit(kWriteAt)) return err_;
    if (Hit(kShortWrite)) return real_.WriteAt(fd, buf, n / 2, offset, put);
    return real_.WriteAt(fd, buf, n, offset, put);
  }
  int Size(int fd, int64_t* size) override {
    return Hit(kSize) ? err_ : real_.Size(fd, size);
  }
  int Close(int fd) override {
    int real = real_.Close(fd);
    return Hit(kClose) ? err_ : real;
  }
  int Unlink(const std::string& path) override {
    return Hit(kUnlink) ? err_ : real_.Unlink(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Hit(kRename) ? err_ : real_.Rename(from, to);
  }

 private:
  bool Hit(Call call) {
    if (call != call_) return false;
    call_ = kNone;
    return true;
  }
  Call call_ = kNone;
  int err_ = 0;
};

using DosOnFailingDisk = OnDriveC<FailingDisk>;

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
    {EROFS, doserr::kAccessDenied},
    {ENOSPC, doserr::kDiskWrite},
    {EDQUOT, doserr::kDiskWrite},
    {EFBIG, doserr::kDiskWrite},
    // No DOS counterpart: the host's own number.
    {EBUSY, EBUSY},
    {ELOOP, ELOOP},
    {ETXTBSY, ETXTBSY},
    {ENAMETOOLONG, ENAMETOOLONG},
};

TEST_F(DosOnFailingDisk, MapsHostErrorsOntoDosNumbersInEveryService) {
  for (const ErrnoCase& c : kErrnoCases) {
    SCOPED_TRACE(std::string("errno ") + std::strerror(c.err));

    disk_.FailNext(FailingDisk::kOpen, c.err);
    EXPECT_EQ(OpenExisting("C:\\BBS\\FILECFG.DAT", false), c.dos_error) << "open";
    disk_.FailNext(FailingDisk::kOpen, c.err);
    EXPECT_EQ(Create("C:\\BBS\\FILECFG.NEW"), c.dos_error) << "create";

    int fd = -1;
    ASSERT_EQ(dos_.OpenExisting("C:\\BBS\\FILECFG.DAT", true, &fd), 0);
    char buf[4] = {};
    size_t got = 0;
    int64_t size = 0;
    disk_.FailNext(FailingDisk::kReadAt, c.err);
    EXPECT_EQ(dos_.ReadAt(fd, buf, sizeof buf, 0, &got), c.dos_error) << "read";
    disk_.FailNext(FailingDisk::kWriteAt, c.err);
    EXPECT_EQ(dos_.WriteAt(fd, "x", 1, 0), c.dos_error) << "write";
    disk_.FailNext(FailingDisk::kSize, c.err);
    EXPECT_EQ(dos_.Size(fd, &size), c.dos_error) << "size";
    disk_.FailNext(FailingDisk::kClose, c.err);
    EXPECT_EQ(dos_.Close(fd), c.dos_error) << "close";

    disk_.FailNext(FailingDisk::kUnlink, c.err);
    EXPECT_EQ(dos_.Delete("C:\\BBS\\FILECFG.DAT"), c.dos_error) << "delete";
    disk_.FailNext(FailingDisk::kRename, c.err);
    EXPECT_EQ(dos_.Rename("C:\\BBS\\FILECFG.DAT", "C:\\BBS\\FILECFG.OLD"), c.dos_error)
        << "rename";
    disk_.FailNext(FailingDisk::kRename, c.err);
    EXPECT_EQ(dos_.Replace("C:\\BBS\\FILECFG.DAT", "C:\\BBS\\FILECFG.OLD"), c.dos_error)
        << "replace";
    EXPECT_EQ(ReadFileBytes(c_.Sub("BBS/FILECFG.DAT")), "board areas");
  }
}

TEST_F(DosOnFailingDisk, AShortWriteIsADiskWriteError) {
  int fd = -1;
  ASSERT_EQ(dos_.OpenExisting("C:\\BBS\\FILECFG.DAT", true, &fd), 0);
  open_.push_back(fd);
  disk_.FailNext(FailingDisk::kShortWrite, 0);
  EXPECT_EQ(dos_.WriteAt(fd, "1234", 4, 0), doserr::kDiskWrite);
}

}  // namespace
