// Whether a flush of a whole file system (syncfs) can stand for a flush of
// each file and folder written there.  It can where the flush commits the
// file system's journal or log and the disk's cache with it, and reports
// the write-back failures of what it flushed; elsewhere each file must be
// flushed on its own.  Pure functions of what the host says, so that every
// case can be tried.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tambriel {

// statfs's f_type of the ext2/3/4 family: which of them it is, and so
// whether its flush reaches the disk's cache, only the mount's type tells.
constexpr uint64_t kExtFileSystem = 0xEF53;

// Of a file system of this kind (statfs's f_type) and, for the ext family,
// this mount type: ext3 and ext4, XFS and Btrfs commit and flush the cache;
// tmpfs keeps nothing either way.  Not ext2, whose flush of the whole file
// system writes the data and flushes no cache; not FAT, likewise; not FUSE
// (NTFS by ntfs-3g, sshfs), whose daemon is never asked; nor any kind that
// is not known to.
bool WholeFlushFileSystem(uint64_t kind, std::string_view mount_type = {});

// The file system type of the mount of device |major|:|minor| in the text
// of /proc/self/mountinfo; empty when no line has it.
std::string MountTypeOf(std::string_view mountinfo, unsigned major, unsigned minor);

// Whether syncfs reports the write-back failures of the files it flushes
// on a Linux kernel of this release (uname's release): from 5.8 on.
bool SyncfsReportsFailures(std::string_view kernel_release);

}  // namespace tambriel
