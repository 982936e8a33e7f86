// Turns the DOS-form paths the program composes ("C:\BBS\filecfg.dat",
// "\quickcfg.dat", "Filecfg.tmp") into host paths.
//
//  - A backslash (or a slash) separates components.
//  - "X:" names drive X, which lives where TAMBRIEL_DRIVE_X points, or,
//    without it, where DOSBox's configuration mounts it (the driver reads
//    that file and gives those drives their folders).
//  - A path that starts with "/" is a host path.
//  - "\name" without a drive is the root of the current drive: the mapped
//    drive whose folder holds the current directory, else "/".
//  - Each component matches the one entry whose name is the same but for
//    ASCII letter case.  Two or more such entries make the name ambiguous,
//    even when one of them is written exactly so: the program refuses to
//    guess, and never uses two files where DOS would see one.
//  - "." is the folder itself and ".." the one above it, but never above
//    the root of the drive: that is a missing path.
//  - A last component that does not exist yet is created in upper case,
//    as DOSBox does for a DOS program's files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "dos/disk.h"
#include "dos/environment.h"
#include "dos/paths.h"
#include "dos/status.h"

namespace tambriel {

struct DriveMap {
  std::map<char, HostPath> roots;  // 'C' -> /home/op/dosbox/c

  // FromEnvironment fills |roots| from TAMBRIEL_DRIVE_X alone.  The driver
  // then fills |mounted| and |unusable| from DOSBox's configuration, and
  // |roots| with the drives it mounts, for the letters that have no
  // TAMBRIEL_DRIVE_X.
  //
  // The line of DOSBox's configuration that gave a drive its folder.
  struct Mount {
    HostPath file;
    int line = 0;
  };
  std::map<char, Mount> mounted;  // only the drives taken from there
  // Drives with no folder for which there is more to say than that: the
  // configuration names them but they cannot be used, or it could not be
  // read.  A look-up on such a drive fails with this Status.
  std::map<char, Status> unusable;

  // A folder given as a relative path is taken from |cwd|, as the host
  // would take it.
  static DriveMap FromEnvironment(const Environment& env, const HostPath& cwd);
  // Last, every drive of the host's own that is still without a folder and
  // without a word against it becomes the folder of its letter: on Windows
  // C: is C:\, as DOS itself would have it.  Linux has no drive letters.
  void AddHostDrives();
  // The drive whose mapped folder holds |host_dir| (the innermost one), or 0.
  char DriveOf(const HostPath& host_dir) const;
  // Each folder as the host resolves it, links followed, so that it is
  // compared with the current directory the host reports.  A folder that
  // is not there stays as it was given.
  void Canonicalize(Disk& disk);
};

// Folder listings kept for a run of look-ups, so that a folder is read
// once however many names are looked up in it.  Only for look-ups made
// while the run changes nothing in those folders.
class FolderListings {
 public:
  // Kept for the life of this object; a later look-up does not move it.
  const Result<std::vector<DirEntry>>& Of(Disk& disk, const HostPath& folder);

 private:
  std::map<HostPath, Result<std::vector<DirEntry>>> listings_;
};

enum class PathUse {
  kExisting,  // the file must exist: a missing one is error 2
  kCreate,    // a missing last component gets its upper-case name
};

// Where a name was found.
struct Located {
  HostPath path;
  bool exists = false;
  FileInfo info;  // what the path names, when it exists
};

// Resolves a DOS-form path.  A failure is a Status of operation kFind with
// the DOS error number (2, 3, 5, or that of a folder that cannot be read)
// and, where it helps, a detail line for the operator.
Result<Located> ResolveDosPath(Disk& disk, const DriveMap& drives, const HostPath& cwd,
                               const DosPath& dos_path, PathUse use,
                               FolderListings* listings = nullptr);

// Finds one name in a host folder by the same rule as a path's last
// component.
Result<Located> FindInFolder(Disk& disk, const HostPath& folder, std::string_view name,
                             PathUse use, FolderListings* listings = nullptr);

}  // namespace tambriel
