#include "dos/dos_path.h"

#include <algorithm>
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

// Finds |name| in |dir|: the exact entry if there is one, else the single
// entry that differs only in case.  Fails with 5 when ambiguous (naming the
// candidates), with the DOS error of a folder that cannot be read, or with
// 2 when nothing matches.
Result<Located> FindEntry(Disk& disk, const HostPath& dir, const std::string& name) {
  Located out;
  if (name == "." || name == "..") {
    out.path = name == "." ? dir : dir.Parent();
    (void)disk.Stat(out.path, &out.info);
    out.exists = out.info.kind != FileKind::kMissing;
    if (!out.exists) return NotFound(doserr::kFileNotFound, dir.Join(name));
    return out;
  }
  const HostPath exact = dir.Join(name);
  if (disk.Stat(exact, &out.info).ok() && out.info.kind != FileKind::kMissing) {
    out.path = exact;
    out.exists = true;
    return out;
  }
  std::vector<DirEntry> entries;
  // A folder that cannot be read must not pass for one without the name:
  // a file created then would stand beside one that differs in case.
  if (Errno err = disk.ListDir(dir, &entries); !err.ok()) {
    return Status(doserr::FromErrno(err), Op::kList, dir);
  }
  std::vector<std::string> matches;
  for (const DirEntry& e : entries) {
    if (SameNameIgnoringCase(e.name, name)) matches.push_back(e.name);
  }
  if (matches.empty()) return NotFound(doserr::kFileNotFound, exact);
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    std::string list;
    for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + m;
    return NotFound(doserr::kAccessDenied, exact)
        .WithDetail("Ambiguous Name " + name + " In " + dir.str() + ": " + list);
  }
  out.path = dir.Join(matches[0]);
  (void)disk.Stat(out.path, &out.info);
  out.exists = true;
  return out;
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
        map.roots.emplace(letter, root[0] == '/' ? HostPath(root) : cwd.Join(root));
      }
    }
  }
  return map;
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
                             PathUse use) {
  Result<Located> found = FindEntry(disk, folder, std::string(name));
  if (found.ok() || found.status().error() != doserr::kFileNotFound) return found;
  if (use == PathUse::kExisting) return found;
  Located out;
  out.path = folder.Join(UpperAscii(name));
  return out;
}

Result<Located> ResolveDosPath(Disk& disk, const DriveMap& drives, const HostPath& cwd,
                               const DosPath& dos_path, PathUse use) {
  const std::string& text = dos_path.str();
  std::string_view rest = text;
  HostPath base;
  if (text.empty()) return NotFound(doserr::kFileNotFound, cwd);
  if (text.front() == '/') {
    base = HostPath::Root();
    rest.remove_prefix(1);
  } else if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':') {
    char letter = UpperAscii(text.substr(0, 1))[0];
    auto it = drives.roots.find(letter);
    if (it == drives.roots.end()) {
      return NotFound(doserr::kPathNotFound, HostPath())
          .WithDetail(std::string("Drive ") + letter + ": Has No Folder: Set TAMBRIEL_DRIVE_" +
                      letter + " To The Folder That Holds Drive " + letter + ":");
    }
    rest.remove_prefix(2);
    if (!rest.empty() && IsSeparator(rest.front())) {
      base = it->second;
      rest.remove_prefix(1);
    } else {
      base = cwd.Within(it->second) ? cwd : it->second;
    }
  } else if (IsSeparator(text.front())) {
    char drive = drives.DriveOf(cwd);
    base = drive ? drives.roots.at(drive) : HostPath::Root();
    rest.remove_prefix(1);
  } else {
    base = cwd;
  }

  const std::vector<std::string> parts = SplitComponents(rest);
  Located out;
  // When every component exists under its exact name, the walk below would
  // find just that: one look settles it.
  if (!parts.empty() && std::none_of(parts.begin(), parts.end(), [](const std::string& p) {
        return p == "." || p == "..";
      })) {
    HostPath exact = base;
    for (const std::string& part : parts) exact = exact.Join(part);
    if (disk.Stat(exact, &out.info).ok() && out.info.kind != FileKind::kMissing) {
      out.path = exact;
      out.exists = true;
      return out;
    }
  }
  // A drive mapped to a folder that is not there is a missing path, for a
  // file to be created there as well.
  FileInfo info;
  if (!disk.Stat(base, &info).ok() || info.kind != FileKind::kDirectory) {
    return NotFound(doserr::kPathNotFound, base);
  }
  HostPath dir = base;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    Result<Located> found = FindEntry(disk, dir, parts[i]);
    if (!found.ok()) {
      Status failure = found.TakeStatus();
      // A missing folder is a missing path.
      if (failure.error() == doserr::kFileNotFound) return NotFound(doserr::kPathNotFound, dir.Join(parts[i]));
      return failure;
    }
    if (found->info.kind != FileKind::kDirectory) {
      return NotFound(doserr::kPathNotFound, dir.Join(parts[i]));
    }
    dir = found->path;
  }
  if (parts.empty()) {
    // The path names a folder itself ("C:\", "/").
    out.path = dir;
    (void)disk.Stat(dir, &out.info);
    out.exists = out.info.kind != FileKind::kMissing;
    if (!out.exists) return NotFound(doserr::kPathNotFound, dir);
    return out;
  }
  return FindInFolder(disk, dir, parts.back(), use);
}

}  // namespace tambriel
