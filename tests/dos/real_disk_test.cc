// The disk every host implements, held to the contract the layers above
// rely on: the same test on Linux and, cross-compiled, on Windows under
// Wine.  Only the Disk interface and the standard library are used, so
// nothing here says which host it runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dos/disk.h"
#include "dos/paths.h"

using namespace tambriel;

namespace {

// A folder of the test's own, in the host's temporary folder.
class Folder {
 public:
  // Draws a name such as tambriel-disk-123456789 from a random seed, so that separate runs do not
  // meet in one folder. gtest does not allow ASSERT in a constructor, hence EXPECT; if the host
  // form cannot be made, host_ stays empty and the tests go on with that.
  Folder() {
    std::mt19937_64 random(std::random_device{}());
    native_ = std::filesystem::temp_directory_path() /
              ("tambriel-disk-" + std::to_string(random() % 1000000000));
    std::filesystem::create_directories(native_);
    std::optional<HostPath> host = HostPathFromNative(native_.string());
    EXPECT_TRUE(host.has_value()) << native_.string();
    if (host) host_ = *host;
  }
  // READONLY.DAT gets its write bit back first, because on Windows a read-only file can resist
  // removal. Tests that make no such file cause an error here, which ec takes up; with ec passed,
  // a failed cleanup is not thrown out of the destructor.
  ~Folder() {
    std::error_code ec;
    std::filesystem::permissions(native_ / "READONLY.DAT", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(native_, ec);
  }
  const HostPath& host() const { return host_; }
  HostPath Sub(const std::string& name) const { return host_.Join(name); }

 private:
  // The same folder twice: native_ for the standard library's own creating and removing, host_ for
  // the Disk calls under test.
  std::filesystem::path native_;
  HostPath host_;
};

// Reads with a single ReadAt into 65536 bytes and trims to what came, which is ample for the short
// texts used here. A failed open gives a marker string, so the caller's comparison fails and shows
// it.
std::string ReadWhole(Disk& disk, const HostPath& path) {
  int fd = -1;
  if (!disk.Open(path, {}, &fd).ok()) return "<cannot open>";
  std::string bytes(1 << 16, '\0');
  size_t got = 0;
  EXPECT_TRUE(disk.ReadAt(fd, bytes.data(), bytes.size(), 0, &got).ok());
  EXPECT_TRUE(disk.Close(fd).ok());
  bytes.resize(got);
  return bytes;
}

// Returns void because ASSERT needs that; a failure ends this helper but not the test that called
// it. An existing file is cut to nothing and written again under the same identity, which the test
// of SameFile and Unchanged relies on.
void WriteWhole(Disk& disk, const HostPath& path, const std::string& bytes) {
  int fd = -1;
  ASSERT_TRUE(disk.Open(path, {.write = true, .create = true, .truncate = true}, &fd).ok());
  size_t put = 0;
  ASSERT_TRUE(disk.WriteAt(fd, bytes.data(), bytes.size(), 0, &put).ok());
  EXPECT_EQ(put, bytes.size());
  ASSERT_TRUE(disk.Sync(fd).ok());
  ASSERT_TRUE(disk.Close(fd).ok());
}

TEST(RealDisk, WritesAndReadsAtOffsetsAndCutsToLength) {
  RealDisk disk;
  Folder dir;
  const HostPath file = dir.Sub("FILECFG.DAT");
  int fd = -1;
  ASSERT_TRUE(disk.Open(file, {.write = true, .create = true, .exclusive = true}, &fd).ok());
  size_t put = 0;
  ASSERT_TRUE(disk.WriteAt(fd, "0123456789", 10, 0, &put).ok());
  // Overwrites offsets 4 and 5, giving 0123AB6789. The read below asks for 16 bytes from offset 3
  // and gets the 7 that are left; the cut to 5 then leaves 0123A.
  ASSERT_TRUE(disk.WriteAt(fd, "AB", 2, 4, &put).ok());
  char buf[16] = {};
  size_t got = 0;
  ASSERT_TRUE(disk.ReadAt(fd, buf, sizeof buf, 3, &got).ok());
  EXPECT_EQ(std::string(buf, got), "3AB6789");  // stops at the end
  ASSERT_TRUE(disk.Truncate(fd, 5).ok());
  FileInfo info;
  ASSERT_TRUE(disk.FileStat(fd, &info).ok());
  EXPECT_EQ(info.kind, FileKind::kRegular);
  EXPECT_EQ(info.size, 5);
  EXPECT_TRUE(info.any_write_bit);
  ASSERT_TRUE(disk.Sync(fd).ok());
  ASSERT_TRUE(disk.Close(fd).ok());
  EXPECT_EQ(ReadWhole(disk, file), "0123A");

  // A second exclusive create finds it there.
  EXPECT_EQ(disk.Open(file, {.write = true, .create = true, .exclusive = true}, &fd).value(),
            EEXIST);
}

TEST(RealDisk, TellsWhatIsAtAPathAndWhichFileItIs) {
  RealDisk disk;
  Folder dir;
  const HostPath a = dir.Sub("A.MNU"), b = dir.Sub("B.MNU");
  WriteWhole(disk, a, "menu a");
  // As long as the text of the first file, so size cannot tell the two apart and SameFile has to
  // go by identity.
  WriteWhole(disk, b, "menu b");
  FileInfo fa, fb, fa_again, folder, missing;
  ASSERT_TRUE(disk.Stat(a, &fa).ok());
  ASSERT_TRUE(disk.Stat(b, &fb).ok());
  // No link is involved, so looking at the path itself and looking through it must agree.
  ASSERT_TRUE(disk.LinkStat(a, &fa_again).ok());
  EXPECT_TRUE(fa.SameFile(fa_again));
  EXPECT_TRUE(fa.Unchanged(fa_again));
  EXPECT_FALSE(fa.SameFile(fb));
  ASSERT_TRUE(disk.Stat(dir.host(), &folder).ok());
  EXPECT_EQ(folder.kind, FileKind::kDirectory);
  // A missing name is an answer, not an error: Stat succeeds and says kMissing. The same holds
  // below when the folder on the way is missing too, whereas Open, Unlink and ListDir fail with
  // ENOENT.
  ASSERT_TRUE(disk.Stat(dir.Sub("NOTHERE.MNU"), &missing).ok());
  EXPECT_EQ(missing.kind, FileKind::kMissing);
  ASSERT_TRUE(disk.Stat(dir.Sub("NOTHERE").Join("X.MNU"), &missing).ok());
  EXPECT_EQ(missing.kind, FileKind::kMissing);

  // What an open file says of itself is what its path says.
  int fd = -1;
  ASSERT_TRUE(disk.Open(a, {}, &fd).ok());
  FileInfo open_info;
  ASSERT_TRUE(disk.FileStat(fd, &open_info).ok());
  EXPECT_TRUE(open_info.Unchanged(fa));
  ASSERT_TRUE(disk.Close(fd).ok());

  // A write shows in the file's times or size.
  WriteWhole(disk, a, "menu a, longer");
  FileInfo written;
  ASSERT_TRUE(disk.Stat(a, &written).ok());
  EXPECT_TRUE(written.SameFile(fa));
  EXPECT_FALSE(written.Unchanged(fa));
}

TEST(RealDisk, OpensAFolderOnlyAsAFolder) {
  RealDisk disk;
  Folder dir;
  const HostPath file = dir.Sub("FILE.DAT");
  WriteWhole(disk, file, "x");
  int fd = -1;
  ASSERT_TRUE(disk.Open(dir.host(), {.folder = true}, &fd).ok());
  ASSERT_TRUE(disk.Close(fd).ok());
  // The errors are compared as exact errno values, so a host with error codes of its own has to
  // translate them to these.
  EXPECT_EQ(disk.Open(file, {.folder = true}, &fd).value(), ENOTDIR);
  EXPECT_EQ(disk.Open(dir.host(), {.write = true}, &fd).value(), EISDIR);
  EXPECT_EQ(disk.Open(dir.Sub("NOTHERE.DAT"), {}, &fd).value(), ENOENT);
}

TEST(RealDisk, ListsAFolderWithoutItsDots) {
  RealDisk disk;
  Folder dir;
  WriteWhole(disk, dir.Sub("MAIN.MNU"), "");
  WriteWhole(disk, dir.Sub("lower.mnu"), "");
  int fd = -1;
  ASSERT_TRUE(disk.Open(dir.Sub("FILES.MNU"), {.write = true, .create = true}, &fd).ok());
  ASSERT_TRUE(disk.Close(fd).ok());
  std::vector<DirEntry> entries;
  ASSERT_TRUE(disk.ListDir(dir.host(), &entries).ok());
  std::vector<std::string> names;
  for (const DirEntry& e : entries) {
    names.push_back(e.name);
    // Rules out a directory and no more; an entry of any other kind passes.
    EXPECT_NE(e.kind, FileKind::kDirectory) << e.name;
  }
  // The order of a listing is left to the host, so the names are sorted before comparing. By
  // bytes, upper case comes before lower, which puts lower.mnu last. An entry for "." or ".."
  // would break the equality.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FILES.MNU", "MAIN.MNU", "lower.mnu"}));
  EXPECT_EQ(disk.ListDir(dir.Sub("NOTHERE"), &entries).value(), ENOENT);
}

TEST(RealDisk, RenameReplacesAndUnlinkRemoves) {
  RealDisk disk;
  Folder dir;
  const HostPath old_file = dir.Sub("FILECFG.DAT"), next = dir.Sub("TAMBRIEL.NEW");
  WriteWhole(disk, old_file, "old");
  WriteWhole(disk, next, "new");
  FileInfo next_info;
  // Taken before the rename, while the name still leads to the file; afterwards the identity is
  // looked for under the old file's name.
  ASSERT_TRUE(disk.Stat(next, &next_info).ok());
  ASSERT_TRUE(disk.Rename(next, old_file).ok());
  EXPECT_EQ(ReadWhole(disk, old_file), "new");
  FileInfo now;
  ASSERT_TRUE(disk.Stat(old_file, &now).ok());
  EXPECT_TRUE(now.SameFile(next_info)) << "the renamed file keeps its identity";
  ASSERT_TRUE(disk.Stat(next, &now).ok());
  EXPECT_EQ(now.kind, FileKind::kMissing);
  ASSERT_TRUE(disk.SyncDir(dir.host()).ok());
  ASSERT_TRUE(disk.Unlink(old_file).ok());
  ASSERT_TRUE(disk.Stat(old_file, &now).ok());
  EXPECT_EQ(now.kind, FileKind::kMissing);
  EXPECT_EQ(disk.Unlink(old_file).value(), ENOENT);
}

// The program's own files go, and take another's place, whatever the
// read-only attribute of either says, as unlink(2) and rename(2) have it:
// a rebuilt file that copied the attribute of the file it replaced must not
// stay behind for every later run to trip on.
TEST(RealDisk, ReadOnlyFilesAreReplacedAndRemovedAsAnyOther) {
  RealDisk disk;
  Folder dir;
  const HostPath target = dir.Sub("FILECFG.DAT"), next = dir.Sub("TAMBRIEL.NEW");
  WriteWhole(disk, target, "old");
  WriteWhole(disk, next, "new");
  for (const HostPath& path : {target, next}) {
    int fd = -1;
    // Opened without write: SetMode has to work through a handle that can merely read.
    ASSERT_TRUE(disk.Open(path, {}, &fd).ok());
    ASSERT_TRUE(disk.SetMode(fd, 0444).ok());
    ASSERT_TRUE(disk.Close(fd).ok());
  }
  ASSERT_TRUE(disk.Rename(next, target).ok());
  EXPECT_EQ(ReadWhole(disk, target), "new");
  FileInfo info;
  ASSERT_TRUE(disk.Stat(target, &info).ok());
  EXPECT_FALSE(info.any_write_bit) << "the file keeps the attribute it was given";
  ASSERT_TRUE(disk.Unlink(target).ok());
  ASSERT_TRUE(disk.Stat(target, &info).ok());
  EXPECT_EQ(info.kind, FileKind::kMissing);
  // A folder's changes of names are flushed, or there is nothing to flush.
  EXPECT_TRUE(disk.SyncDir(dir.host()).ok());
  EXPECT_FALSE(disk.SyncDir(dir.Sub("NOTHERE")).ok());
}

// Where the host cannot swap two names in one step it says so and changes
// nothing; where it can, the two files change places.
TEST(RealDisk, ExchangeSwapsOrChangesNothing) {
  RealDisk disk;
  Folder dir;
  const HostPath a = dir.Sub("FILECFG.DAT"), b = dir.Sub("TAMBRIEL.NEW");
  WriteWhole(disk, a, "old");
  WriteWhole(disk, b, "new");
  const Errno err = disk.Exchange(a, b);
  if (err.ok()) {
    EXPECT_EQ(ReadWhole(disk, a), "new");
    EXPECT_EQ(ReadWhole(disk, b), "old");
  } else {
    // These two values mean that the swap is not supported; any other error fails the test. Both
    // files are read again to show that neither name moved.
    EXPECT_TRUE(err.value() == EINVAL || err.value() == ENOSYS) << err.value();
    EXPECT_EQ(ReadWhole(disk, a), "old");
    EXPECT_EQ(ReadWhole(disk, b), "new");
  }
}

TEST(RealDisk, ALockHeldByOneOpenFileStandsInTheWayOfAnother) {
  RealDisk disk;
  Folder dir;
  const HostPath lock = dir.Sub("TAMBRIEL.LCK");
  int first = -1, second = -1;
  ASSERT_TRUE(disk.Open(lock, {.write = true, .create = true}, &first).ok());
  // A second open of the same file in the same process. The lock must belong to the open file: a
  // POSIX record lock belongs to the process and would not stand in the way here.
  ASSERT_TRUE(disk.Open(lock, {.write = true}, &second).ok());
  // Starts as true so that the first Lock has to clear it. A lock held elsewhere is reported
  // through busy, while the call itself still succeeds.
  bool busy = true;
  ASSERT_TRUE(disk.Lock(first, LockRequest::kTryExclusive, &busy).ok());
  EXPECT_FALSE(busy);
  ASSERT_TRUE(disk.Lock(second, LockRequest::kTest, &busy).ok());
  EXPECT_TRUE(busy);
  ASSERT_TRUE(disk.Lock(second, LockRequest::kTryExclusive, &busy).ok());
  EXPECT_TRUE(busy);
  // Closing the holder gives the lock up.
  ASSERT_TRUE(disk.Close(first).ok());
  ASSERT_TRUE(disk.Lock(second, LockRequest::kTest, &busy).ok());
  EXPECT_FALSE(busy);
  ASSERT_TRUE(disk.Close(second).ok());
}

TEST(RealDisk, AFileWithoutWriteBitsIsReadOnly) {
  RealDisk disk;
  Folder dir;
  // The destructor of Folder makes a file of this name writable again, so the two names must stay
  // the same.
  const HostPath file = dir.Sub("READONLY.DAT");
  WriteWhole(disk, file, "kept");
  int fd = -1;
  ASSERT_TRUE(disk.Open(file, {.write = true}, &fd).ok());
  ASSERT_TRUE(disk.SetMode(fd, 0444).ok());
  ASSERT_TRUE(disk.Close(fd).ok());
  FileInfo info;
  ASSERT_TRUE(disk.Stat(file, &info).ok());
  EXPECT_FALSE(info.any_write_bit);
  // Opened for reading, since with no write bit set an ordinary user would be refused an open for
  // writing. Mode 0644 then gives the owner's write bit back.
  ASSERT_TRUE(disk.Open(file, {}, &fd).ok());
  ASSERT_TRUE(disk.SetMode(fd, 0644).ok());
  ASSERT_TRUE(disk.Close(fd).ok());
  ASSERT_TRUE(disk.Stat(file, &info).ok());
  EXPECT_TRUE(info.any_write_bit);
}

TEST(RealDisk, ResolvesPathsAndKnowsItsCurrentFolder) {
  RealDisk disk;
  Folder dir;
  std::string real;
  ASSERT_TRUE(disk.RealPath(dir.host(), &real).ok());
  ASSERT_TRUE(!real.empty() && real[0] == '/') << real;
  FileInfo a, b;
  ASSERT_TRUE(disk.Stat(dir.host(), &a).ok());
  ASSERT_TRUE(disk.Stat(HostPath(real), &b).ok());
  // Compared by identity and not by text, because the temporary folder may be reached through a
  // link and its resolved path then reads differently.
  EXPECT_TRUE(a.SameFile(b)) << real;
  std::string cwd;
  ASSERT_TRUE(disk.GetCwd(&cwd).ok());
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd[0], '/');
  FileInfo here;
  // Where the test is started from is not known, so it checks just that the path is absolute and
  // leads to a directory.
  ASSERT_TRUE(disk.Stat(HostPath(cwd), &here).ok());
  EXPECT_EQ(here.kind, FileKind::kDirectory);
}

}  // namespace
