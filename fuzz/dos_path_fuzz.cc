// Path translation on any DOS-form path, over a small tree with names that
// differ only in case: it ends, a name it resolves is an absolute host path
// that exists when it says so, and an existing-file lookup never hands out
// a path to nothing.
#include <string>

#include "dos/dos_path.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/memory_disk.h"

namespace {

MemoryDisk& Tree() {
  static MemoryDisk disk = [] {
    MemoryDisk d;
    d.AddFile("/dosc/BBS/FILECFG.DAT", "");
    d.AddFile("/dosc/BBS/QuickCfg.Dat", "");
    d.AddFile("/dosc/BBS/MENUS/MAIN.MNU", "");
    d.AddFile("/dosc/BBS/MENUS/main.mnu", "");  // ambiguous with the one above
    d.AddFile("/dosc/BBS/Menus2/extra.mnu", "");
    d.AddFolder("/dosc/WORK");
    d.AddFile("/dosd/sub/FILE.TXT", "");
    d.AddFile("/host/only.txt", "");
    return d;
  }();
  return disk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  static const char* const kCwds[] = {"/dosc/WORK", "/", "/dosd/sub", "/dosc/BBS/MENUS"};
  const std::string cwd = kCwds[in.Byte() % 4];
  const PathUse use = in.Byte() & 1 ? PathUse::kCreate : PathUse::kExisting;
  const std::string dos_path = in.Rest();

  DriveMap drives;
  drives.roots['C'] = "/dosc";
  drives.roots['D'] = "/dosd/sub/";
  MemoryDisk& disk = Tree();
  const HostPath p = ToHostPath(disk, drives, cwd, dos_path, use);
  if (p.error != 0) return 0;
  FUZZ_CHECK(!p.path.empty() && p.path[0] == '/');
  FileInfo info;
  FUZZ_CHECK(disk.Stat(p.path, &info) == 0);
  if (p.exists) FUZZ_CHECK(info.kind != FileKind::kMissing);
  if (use == PathUse::kExisting) FUZZ_CHECK(p.exists);
  return 0;
}
