#include "dos/dos_path.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "dos/dos_error.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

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

bool HostPathWithin(const std::string& dir, const std::string& root) {
  if (root == "/") return true;
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return dir == r || (dir.size() > r.size() && dir.compare(0, r.size(), r) == 0 &&
                      dir[r.size()] == '/');
}

// Finds |name| in |dir|: the exact entry if there is one, else the single
// entry that differs only in case.  Returns 0, or 5 when ambiguous (with the
// candidates in |note|), or the DOS error of a folder that cannot be read,
// or -1 when nothing matches.
int FindEntry(Disk& disk, const std::string& dir, const std::string& name, std::string* found,
              std::string* note, FileInfo* info) {
  if (name == "." || name == "..") {
    *found = name;
    disk.Stat(JoinHost(dir, name), info);
    return info->kind == FileKind::kMissing ? -1 : 0;
  }
  if (disk.Stat(JoinHost(dir, name), info) == 0 && info->kind != FileKind::kMissing) {
    *found = name;
    return 0;
  }
  std::vector<std::string> names;
  // A folder that cannot be read must not pass for one without the name:
  // a file created then would stand beside one that differs in case.
  if (int err = disk.ListDir(dir, &names)) return DosErrorFromErrno(err);
  std::vector<std::string> matches;
  for (const std::string& n : names) {
    if (SameNameIgnoringCase(n, name)) matches.push_back(n);
  }
  if (matches.empty()) return -1;
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    std::string list;
    for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + m;
    *note = "Ambiguous Name " + name + " In " + dir + ": " + list;
    return 5;
  }
  *found = matches[0];
  disk.Stat(JoinHost(dir, *found), info);
  return 0;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative glob with backtracking to the last star.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  auto same = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string JoinDosPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && IsSeparator(out.back())) {
    while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
  } else if (!out.empty() && !name.empty() && !IsSeparator(name.front())) {
    out += '\\';
  }
  out += name;
  return out;
}

DriveMap DriveMap::FromEnvironment(const Environment& env) {
  DriveMap map;
  const std::string prefix = "TAMBRIEL_DRIVE_";
  for (const std::string& entry : env.entries) {
    if (entry.size() >= prefix.size() + 3 && entry.compare(0, prefix.size(), prefix) == 0 &&
        entry[prefix.size() + 1] == '=') {
      char letter = entry[prefix.size()];
      if (letter >= 'A' && letter <= 'Z') {
        std::string root = entry.substr(prefix.size() + 2);
        // The first entry of a name counts, as getenv() sees it.
        if (!root.empty()) map.roots.emplace(letter, root);
      }
    }
  }
  return map;
}

char DriveMap::DriveOf(const std::string& host_dir) const {
  char best = 0;
  size_t best_len = 0;
  for (const auto& [letter, root] : roots) {
    if (HostPathWithin(host_dir, root) && (best == 0 || root.size() > best_len)) {
      best = letter;
      best_len = root.size();
    }
  }
  return best;
}

HostPath ToHostPath(Disk& disk, const DriveMap& drives, const std::string& cwd,
                    std::string_view dos_path, PathUse use) {
  HostPath out;
  std::string base;
  std::string_view rest = dos_path;
  if (dos_path.empty()) {
    out.error = 2;
    return out;
  }
  if (dos_path.front() == '/') {
    base = "/";
    rest.remove_prefix(1);
  } else if (dos_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(dos_path[0])) &&
             dos_path[1] == ':') {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
    auto it = drives.roots.find(letter);
    if (it == drives.roots.end()) {
      out.error = 3;
      out.note = std::string("Drive ") + letter + ": Has No Folder: Set TAMBRIEL_DRIVE_" + letter +
                 " To The Folder That Holds Drive " + letter + ":";
      return out;
    }
    rest.remove_prefix(2);
    if (!rest.empty() && IsSeparator(rest.front())) {
      base = it->second;
      rest.remove_prefix(1);
    } else {
      base = HostPathWithin(cwd, it->second) ? cwd : it->second;
    }
  } else if (IsSeparator(dos_path.front())) {
    char drive = drives.DriveOf(cwd);
    base = drive ? drives.roots.at(drive) : "/";
    rest.remove_prefix(1);
  } else {
    base = cwd;
  }

  std::vector<std::string> parts = SplitComponents(rest);
  std::string dir = base;
  FileInfo info;
  // When every component exists under its exact name, the walk below would
  // find just that: one look settles it.
  if (!parts.empty()) {
    std::string exact = base;
    for (const std::string& part : parts) exact = JoinHost(exact, part);
    if (disk.Stat(exact, &info) == 0 && info.kind != FileKind::kMissing) {
      out.path = exact;
      out.exists = true;
      out.info = info;
      return out;
    }
  }
  // A drive mapped to a folder that is not there is a missing path, for a
  // file to be created there as well.
  if (disk.Stat(dir, &info) != 0 || info.kind != FileKind::kDirectory) {
    out.error = 3;
    out.path = dir;
    return out;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string found;
    int r = FindEntry(disk, dir, parts[i], &found, &out.note, &info);
    if (r > 0) {
      out.error = r;
      return out;
    }
    if (r < 0 || info.kind != FileKind::kDirectory) {
      out.error = 3;
      out.path = JoinHost(dir, parts[i]);
      return out;
    }
    dir = JoinHost(dir, found);
  }
  if (parts.empty()) {
    // The path names a folder itself ("C:\", "/").
    disk.Stat(dir, &info);
    out.path = dir;
    out.exists = info.kind != FileKind::kMissing;
    if (!out.exists) out.error = 3;
    return out;
  }
  std::string found;
  int r = FindEntry(disk, dir, parts.back(), &found, &out.note, &info);
  if (r > 0) {
    out.error = r;
    return out;
  }
  if (r == 0) {
    out.path = JoinHost(dir, found);
    out.exists = true;
    out.info = info;
    return out;
  }
  if (use == PathUse::kExisting) {
    out.error = 2;
    out.path = JoinHost(dir, parts.back());
    return out;
  }
  out.path = JoinHost(dir, UpperAscii(parts.back()));
  return out;
}
