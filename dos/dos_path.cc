#include "dos/dos_path.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "dos/dos_error.h"
#include "dos/names.h"

namespace tambriel {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<std::string> SplitComponents(std::string_view rest) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

Status NotFound(int error, const HostPath& where) { return Status(error, Op::kFind, where); }

Result<std::vector<DirEntry>> ReadFolder(Disk& disk, const HostPath& dir) {
  std::vector<DirEntry> entries;
  if (Errno err = disk.ListDir(dir, &entries); !err.ok()) {
    return Status(doserr::FromErrno(err), Op::kList, dir);
  }
  return entries;
}

// The listing |listings| keeps of |dir|, or one read into |own|: a folder
// of many thousand names is not copied for each name looked up in it.
const Result<std::vector<DirEntry>>& ListFolder(Disk& disk, const HostPath& dir,
                                                FolderListings* listings,
                                                std::optional<Result<std::vector<DirEntry>>>& own) {
  if (listings) return listings->Of(disk, dir);
  return own.emplace(ReadFolder(disk, dir));
}

// Finds |name| in |dir|: the one entry whose name is the same but for
// letter case.  Fails with 5 when there are more (naming them), with 2
// when there is none, or with the error of a folder that cannot be read
// (unless the name is there exactly as written: then that is the file,
// for all that can be told).
Result<Located> FindEntry(Disk& disk, const HostPath& dir, const std::string& name,
                          FolderListings* listings) {
  Located out;
  const HostPath exact = dir.Join(name);
  std::optional<Result<std::vector<DirEntry>>> own;
  const Result<std::vector<DirEntry>>& entries = ListFolder(disk, dir, listings, own);
  if (!entries.ok()) {
    // A folder that cannot be read must not pass for one without the name:
    // a file created then could stand beside one that differs in case.
    if (disk.Stat(exact, &out.info).ok() && out.info.kind != FileKind::kMissing) {
      out.path = exact;
      out.exists = true;
      return out;
    }
    return entries.status();
  }
  std::vector<std::string> matches;
  for (const DirEntry& e : *entries) {
    if (SameNameIgnoringCase(e.name, name)) matches.push_back(e.name);
  }
  if (matches.empty()) return NotFound(doserr::kFileNotFound, exact);
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    std::string list;
    for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + m;
    return NotFound(doserr::kAccessDenied, exact)
        .WithDetail("Ambiguous Name " + name + " In " + dir.Shown() + ": " + list);
  }
  out.path = dir.Join(matches[0]);
  (void)disk.Stat(out.path, &out.info);
  out.exists = out.info.kind != FileKind::kMissing;
  if (!out.exists) return NotFound(doserr::kFileNotFound, out.path);
  return out;
}

// Where a path starts: the folder its first component is looked up in, the
// root of its drive (".." goes no higher), and the text after its drive and
// leading separator.
struct PathStart {
  HostPath base;
  HostPath floor = HostPath::Root();
  std::string_view rest;
};

Result<PathStart> StartOf(const DriveMap& drives, const HostPath& cwd, std::string_view text) {
  PathStart start;
  start.rest = text;
  if (text.front() == '/') {
    start.base = HostPath::Root();
    start.rest.remove_prefix(1);
    return start;
  }
  if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':') {
    char letter = UpperAscii(text.substr(0, 1))[0];
    auto it = drives.roots.find(letter);
    if (it == drives.roots.end()) {
      if (auto why = drives.unusable.find(letter); why != drives.unusable.end()) {
        return Status(why->second);
      }
      return NotFound(doserr::kPathNotFound, HostPath())
          .WithDetail(std::string("Drive ") + letter + ": Has No Folder: Set TAMBRIEL_DRIVE_" +
                      letter + " To The Folder That Holds Drive " + letter + ":")
          .Blaming(std::string("TAMBRIEL_DRIVE_") + letter);
    }
    start.floor = it->second;
    start.rest.remove_prefix(2);
    if (!start.rest.empty() && IsSeparator(start.rest.front())) {
      start.base = it->second;
      start.rest.remove_prefix(1);
    } else {
      start.base = cwd.Within(it->second) ? cwd : it->second;
    }
    return start;
  }
  char drive = drives.DriveOf(cwd);
  if (drive) start.floor = drives.roots.at(drive);
  if (IsSeparator(text.front())) {
    start.base = start.floor;
    start.rest.remove_prefix(1);
  } else {
    start.base = cwd;
  }
  return start;
}

}  // namespace

DriveMap DriveMap::FromEnvironment(const Environment& env, const HostPath& cwd) {
  DriveMap map;
  const std::string prefix = "TAMBRIEL_DRIVE_";
  for (const std::string& entry : env.entries) {
    if (entry.size() >= prefix.size() + 3 && entry.compare(0, prefix.size(), prefix) == 0 &&
        entry[prefix.size() + 1] == '=') {
      char letter = entry[prefix.size()];
      std::string root = entry.substr(prefix.size() + 2);
      // The first entry of a name counts, as getenv() sees it.
      if (letter >= 'A' && letter <= 'Z' && !root.empty()) {
        map.roots.emplace(letter, HostPathFromNative(root, cwd));
      }
    }
  }
  return map;
}

void DriveMap::Canonicalize(Disk& disk) {
  for (auto& [letter, root] : roots) {
    std::string resolved;
    if (disk.RealPath(root, &resolved).ok() && !resolved.empty() && resolved[0] == '/') {
      root = HostPath(resolved);
    }
  }
}

const Result<std::vector<DirEntry>>& FolderListings::Of(Disk& disk, const HostPath& folder) {
  auto it = listings_.find(folder);
  if (it == listings_.end()) it = listings_.emplace(folder, ReadFolder(disk, folder)).first;
  return it->second;
}

char DriveMap::DriveOf(const HostPath& host_dir) const {
  char best = 0;
  size_t best_len = 0;
  for (const auto& [letter, root] : roots) {
    if (host_dir.Within(root) && (best == 0 || root.str().size() > best_len)) {
      best = letter;
      best_len = root.str().size();
    }
  }
  return best;
}

Result<Located> FindInFolder(Disk& disk, const HostPath& folder, std::string_view name,
                             PathUse use, FolderListings* listings) {
  Result<Located> found = FindEntry(disk, folder, std::string(name), listings);
  if (found.ok() || found.status().error() != doserr::kFileNotFound) return found;
  if (use == PathUse::kExisting) return found;
  Located out;
  out.path = folder.Join(UpperAscii(name));
  return out;
}

Result<Located> ResolveDosPath(Disk& disk, const DriveMap& drives, const HostPath& cwd,
                               const DosPath& dos_path, PathUse use, FolderListings* listings) {
  const std::string& text = dos_path.str();
  if (text.empty()) return NotFound(doserr::kFileNotFound, cwd);
  TRY_ASSIGN(const PathStart start, StartOf(drives, cwd, text));
  const HostPath& base = start.base;
  const HostPath& floor = start.floor;

  // A drive mapped to a folder that is not there is a missing path, for a
  // file to be created there as well.
  FileInfo info;
  if (!disk.Stat(base, &info).ok() || info.kind != FileKind::kDirectory) {
    return NotFound(doserr::kPathNotFound, base);
  }
  std::vector<std::string> parts = SplitComponents(start.rest);
  // The host ends a name at a NUL byte, so a name holding one would be
  // another file than the one looked up.
  for (const std::string& part : parts) {
    if (part.find('\0') != std::string::npos) return NotFound(doserr::kPathNotFound, base);
  }
  HostPath dir = base;
  // Every component but the last is a folder on the way.
  size_t last = parts.size();
  while (last > 0 && (parts[last - 1] == "." || parts[last - 1] == "..")) --last;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (i == last) break;  // the name itself, looked up below
    if (part == ".") continue;
    if (part == "..") {
      if (dir == floor) return NotFound(doserr::kPathNotFound, dir);
      dir = dir.Parent();
      continue;
    }
    if (i + 1 == last && last == parts.size()) break;
    Result<Located> found = FindEntry(disk, dir, part, listings);
    if (!found.ok()) {
      Status failure = found.TakeStatus();
      // A missing folder is a missing path.
      if (failure.error() == doserr::kFileNotFound) {
        return NotFound(doserr::kPathNotFound, dir.Join(part));
      }
      return failure;
    }
    if (found->info.kind != FileKind::kDirectory) {
      return NotFound(doserr::kPathNotFound, dir.Join(part));
    }
    dir = found->path;
  }
  if (last == parts.size() && last > 0) {
    return FindInFolder(disk, dir, parts.back(), use, listings);
  }
  // The path names a folder itself ("C:\", "/", "C:\BBS\.."): walk the
  // trailing dots, then it must be there.
  for (size_t i = last; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (dir == floor) return NotFound(doserr::kPathNotFound, dir);
    dir = dir.Parent();
  }
  Located out;
  out.path = dir;
  (void)disk.Stat(dir, &out.info);
  out.exists = out.info.kind != FileKind::kMissing;
  if (!out.exists) return NotFound(doserr::kPathNotFound, dir);
  return out;
}

}  // namespace tambriel
