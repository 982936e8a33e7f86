#include "dos/flush_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/disk.h"

using namespace tambriel;

namespace {

// A flush of a whole file system stands for a flush of each file only
// where it commits the file system's journal and the disk's cache: not on
// ext2 or FAT, which have no such commit, nor through FUSE, whose daemon it
// never reaches, nor on any kind not known to.
TEST(FlushKind, AWholeFlushIsTrustedOnlyWhereItKeepsEverything) {
  struct Kind {
    const char* name;
    uint64_t magic;
    const char* mount_type;
    bool whole;
  };
  const Kind kinds[] = {
      {"ext4", kExtFileSystem, "ext4", true},
      {"ext3", kExtFileSystem, "ext3", true},
      {"ext2", kExtFileSystem, "ext2", false},
      {"ext family, mount not found", kExtFileSystem, "", false},
      {"XFS", 0x58465342, "", true},
      {"Btrfs", 0x9123683E, "", true},
      {"tmpfs", 0x01021994, "", true},
      {"FAT", 0x4D44, "vfat", false},
      {"exFAT", 0x2011BAB0, "exfat", false},
      {"FUSE", 0x65735546, "fuse", false},
      {"NTFS (ntfs3)", 0x7366746E, "ntfs3", false},
      {"NFS", 0x6969, "nfs4", false},
      {"SMB", 0xFE534D42, "cifs", false},
      {"overlay", 0x794C7630, "overlay", false},
      {"unknown", 0, "ext4", false},
  };
  for (const Kind& k : kinds) {
    EXPECT_EQ(WholeFlushFileSystem(k.magic, k.mount_type), k.whole) << k.name;
  }
}

TEST(FlushKind, TheMountOfADeviceIsFoundByItsNumbers) {
  const std::string mountinfo =
      "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/mapper/root rw,errors=remount-ro\n"
      "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
      "40 22 8:17 / /media/usb rw,relatime shared:20 master:3 - ext2 /dev/sdb1 rw\n"
      "41 22 8:33 /board /srv/board rw - ext3 /dev/sdc1 rw\n"
      "42 22 0:50 / /mnt/nt rw,relatime - fuseblk /dev/sdd1 rw,user_id=0\n"
      "43 22 254:10 / /x rw\n";  // cut short: no type
  struct Case {
    unsigned major, minor;
    const char* type;
  };
  const Case cases[] = {{254, 1, "ext4"}, {8, 17, "ext2"}, {8, 33, "ext3"}, {0, 50, "fuseblk"},
                        {254, 10, ""},    {8, 1, ""},      {25, 41, ""},    {2, 54, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(MountTypeOf(mountinfo, c.major, c.minor), c.type) << c.major << ":" << c.minor;
  }
  EXPECT_EQ(MountTypeOf("", 254, 1), "");
  EXPECT_EQ(MountTypeOf("22 1 254:1 / / rw - ext4 /dev/mapper/root rw", 254, 1), "ext4");  // no newline
}

// Before 5.8 syncfs says nothing of the write-back failures of the files
// it flushes: a flush of each file is the only one that tells.
TEST(FlushKind, OnlyAKernelFrom5Point8OnReportsTheFailuresOfAWholeFlush) {
  struct Case {
    const char* release;
    bool reports;
  };
  const Case cases[] = {{"6.1.0-18-amd64", true}, {"5.8.0", true},     {"5.10.0-28-amd64", true},
                        {"10.0", true},           {"5.7.19", false},   {"4.19.0-26-amd64", false},
                        {"3.10.0-1160.el7", false}, {"5", false},      {"", false},
                        {"linux", false},         {".8", false}};
  for (const Case& c : cases) EXPECT_EQ(SyncfsReportsFailures(c.release), c.reports) << c.release;
}

// A file system that cannot be told is not trusted.
TEST(FlushKind, APathThatCannotBeLookedAtIsNotTrusted) {
  RealDisk disk;
  EXPECT_FALSE(disk.SyncsWholeFileSystem(HostPath("/nonexistent-folder-of-no-board/x")));
}

}  // namespace
