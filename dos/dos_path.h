// Turns the DOS-form paths the program composes ("C:\BBS\filecfg.dat",
// "\quickcfg.dat", "Filecfg.tmp") into host paths.
//
//  - A backslash (or a slash) separates components.
//  - "X:" names drive X, which lives where TAMBRIEL_DRIVE_X points.
//  - A path that starts with "/" is a host path.
//  - "\name" without a drive is the root of the current drive: the mapped
//    drive whose folder holds the current directory, else "/".
//  - Each component matches the entry of that exact name, else the single
//    entry whose name differs only in ASCII letter case.  Two or more such
//    entries make the name ambiguous, and the program refuses to guess.
//  - A last component that does not exist yet is created in upper case,
//    as DOSBox does for a DOS program's files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "dos/disk.h"
#include "dos/environment.h"

struct DriveMap {
  std::map<char, std::string> roots;  // 'C' -> "/home/op/dosbox/c"

  static DriveMap FromEnvironment(const Environment& env);
  // The drive whose mapped folder holds |host_dir| (the longest match).
  char DriveOf(const std::string& host_dir) const;
};

enum class PathUse {
  kExisting,  // the file must exist: a missing one is error 2
  kCreate,    // a missing last component gets its upper-case name
};

struct HostPath {
  int error = 0;     // DOS error number, 0 on success
  std::string path;  // absolute host path
  std::string note;  // a line for the operator when the failure needs one
  bool exists = false;
  FileInfo info;  // what the path names, when it exists
};

HostPath ToHostPath(Disk& disk, const DriveMap& drives, const std::string& cwd,
                    std::string_view dos_path, PathUse use);

// ASCII-only case folding, as the DOS file system compares names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view s);

// DOS wildcard match of a file name: "*" and "?", letter case ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Appends |name| to |dir| with exactly one separator between them.
std::string JoinDosPath(std::string_view dir, std::string_view name);
