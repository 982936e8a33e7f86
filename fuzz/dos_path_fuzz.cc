// Path translation on any DOS-form path, over a small tree with names that
// differ only in case and drives mapped inside one another, to a missing
// folder and to a file.  It ends and changes nothing; a name it resolves is
// an absolute host path in normal form, within the root of the path's
// drive, whose last component is the name asked for, up to case; it exists
// when it says so, with what it says is there, and an existing-file lookup
// never hands out a path to nothing; a name it creates is the upper-case
// name in a folder that has none like it.  And all of it is what a plain
// walk of the path, one component after the other, gives: the same path,
// or the same DOS error number, with a run's folder listings kept or not.
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "dos/names.h"
#include "fuzz_input.h"
#include "memory_disk.h"

using namespace tambriel;

namespace {

MemoryDisk& Tree() {
  static MemoryDisk disk = [] {
    MemoryDisk d;
    d.AddFile("/dosc/BBS/FILECFG.DAT", "");
    d.AddFile("/dosc/BBS/QuickCfg.Dat", std::string(10, 'q'), false);
    d.AddFile("/dosc/BBS/MENUS/MAIN.MNU", "");
    d.AddFile("/dosc/BBS/MENUS/main.mnu", "m");  // ambiguous with the one above
    d.AddFile("/dosc/BBS/Menus2/extra.mnu", "");
    d.AddFolder("/dosc/WORK");
    d.AddFolder("/dosc/Work2/Sub");
    d.AddFolder("/dosc/work2/sub");  // a folder ambiguous on the way
    d.AddFile("/dosd/sub/FILE.TXT", "");
    d.AddFile("/host/only.txt", "");
    return d;
  }();
  return disk;
}

DriveMap Drives() {
  DriveMap drives;
  drives.roots['C'] = HostPath("/dosc");
  drives.roots['D'] = HostPath("/dosd/sub/");
  drives.roots['E'] = HostPath("/gone");           // a drive whose folder is not there
  drives.roots['F'] = HostPath("/host/only.txt");  // one that is a file
  drives.roots['G'] = HostPath("/dosc/BBS");       // a drive inside drive C:
  return drives;
}

struct Walked {
  int error = 0;
  HostPath path;
  bool exists = false;
  HostPath floor;  // the root of the path's drive
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDots(const std::string& part) { return part == "." || part == ".."; }

// Whether |path| is |folder| or lies below it.
bool Holds(const HostPath& folder, const HostPath& path) {
  const std::string& f = folder.str();
  const std::string& p = path.str();
  if (p == f || f == "/") return true;
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool IsFolder(Disk& disk, const HostPath& path) {
  FileInfo info;
  return disk.Stat(path, &info).ok() && info.kind == FileKind::kDirectory;
}

// One name in |dir|: the one entry that has it, whatever the letter case.
// Error 2 for none, 5 for several, an exact one among them or not.
Walked Entry(Disk& disk, const HostPath& dir, const std::string& name) {
  std::vector<DirEntry> entries;
  FUZZ_CHECK(disk.ListDir(dir, &entries).ok());
  std::vector<std::string> found;
  for (const DirEntry& e : entries) {
    if (SameNameIgnoringCase(e.name, name)) found.push_back(e.name);
  }
  if (found.empty()) return {2, {}, false, {}};
  if (found.size() > 1) return {5, {}, false, {}};
  return {0, dir.Join(found[0]), true, {}};
}

// The path as a plain walk takes it, one component after the other.
Walked Walk(Disk& disk, const DriveMap& drives, const HostPath& cwd, const std::string& text,
            PathUse use) {
  Walked out;
  auto fail = [&](int error) {
    out.error = error;
    out.path = HostPath();
    out.exists = false;
    return out;
  };
  if (text.empty()) return fail(2);
  std::string rest = text;
  HostPath base = cwd;
  out.floor = HostPath::Root();
  if (text[0] == '/') {
    base = HostPath::Root();
    rest.erase(0, 1);
  } else if (text.size() >= 2 && text[1] == ':' && IsLetter(text[0])) {
    const char letter = UpperAscii(text.substr(0, 1))[0];
    if (!drives.roots.count(letter)) return fail(3);
    const HostPath& root = drives.roots.at(letter);
    out.floor = root;
    rest.erase(0, 2);
    if (!rest.empty() && IsSeparator(rest[0])) {
      base = root;
      rest.erase(0, 1);
    } else {
      base = Holds(root, cwd) ? cwd : root;
    }
  } else {
    // The current drive: the innermost mapped folder that holds the
    // current directory.
    size_t longest = 0;
    for (const auto& [letter, root] : drives.roots) {
      if (Holds(root, cwd) && root.str().size() > longest) {
        out.floor = root;
        longest = root.str().size();
      }
    }
    if (text[0] == '\\') {
      base = out.floor;
      rest.erase(0, 1);
    }
  }
  std::vector<std::string> parts(1);
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!parts.back().empty()) parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (parts.back().empty()) parts.pop_back();
  if (!IsFolder(disk, base)) return fail(3);
  // The host ends a name at a NUL: a component holding one would be
  // another name than the one asked for.
  for (const std::string& part : parts) {
    if (part.find('\0') != std::string::npos) return fail(3);
  }

  // A name at the end is looked up as a file; every other component is a
  // folder on the way, and ".." stops at the drive's root.
  const bool ends_in_name = !parts.empty() && !IsDots(parts.back());
  HostPath dir = base;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (dir == out.floor) return fail(3);
      dir = dir.Parent();
      continue;
    }
    const Walked step = Entry(disk, dir, part);
    if (i + 1 == parts.size() && ends_in_name) {
      if (step.error == 2 && use == PathUse::kCreate) {
        out.path = dir.Join(UpperAscii(part));
        out.exists = false;
        return out;
      }
      if (step.error != 0) return fail(step.error);
      out.path = step.path;
      out.exists = true;
      return out;
    }
    if (step.error == 2 || (step.error == 0 && !IsFolder(disk, step.path))) return fail(3);
    if (step.error != 0) return fail(step.error);
    dir = step.path;
  }
  out.path = dir;
  out.exists = true;
  return out;
}

std::optional<std::string> LastComponent(const std::string& text) {
  std::string rest = text;
  if (rest.size() >= 2 && rest[1] == ':' && IsLetter(rest[0])) rest.erase(0, 2);
  size_t end = rest.size();
  while (end > 0 && IsSeparator(rest[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(rest[start - 1])) --start;
  if (start == end) return std::nullopt;
  std::string name = rest.substr(start, end - start);
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  static const char* const kCwds[] = {"/dosc/WORK", "/",     "/dosd/sub", "/dosc/BBS/MENUS",
                                      "/dosc",      "/gone", "/host",     "/dosc/BBS/Menus2"};
  const HostPath cwd(kCwds[in.Byte() % 8]);
  const PathUse use = in.Byte() & 1 ? PathUse::kCreate : PathUse::kExisting;
  const std::string text = in.Rest();

  const DriveMap drives = Drives();
  MemoryDisk& disk = Tree();
  const Result<Located> got = ResolveDosPath(disk, drives, cwd, DosPath(text), use);
  FUZZ_CHECK(disk.changing_calls() == 0);
  FUZZ_CHECK(disk.open_descriptors() == 0);
  const Walked walked = Walk(disk, drives, cwd, text, use);
  // With a run's listings kept, a look-up gives the same, again and again.
  FolderListings listings;
  for (int i = 0; i < 2; ++i) {
    const Result<Located> kept = ResolveDosPath(disk, drives, cwd, DosPath(text), use, &listings);
    FUZZ_CHECK(kept.ok() == got.ok());
    if (got.ok()) {
      FUZZ_CHECK(kept->path == got->path && kept->exists == got->exists);
    } else {
      FUZZ_CHECK(kept.status().error() == got.status().error());
    }
  }

  if (!got.ok()) {
    const Status& s = got.status();
    FUZZ_CHECK(s.op() == Op::kFind);
    FUZZ_CHECK(s.error() == 2 || s.error() == 3 || s.error() == 5);
    FUZZ_CHECK(s.error() == walked.error);
    if (s.error() == 5) FUZZ_CHECK(!s.detail().empty());
    return 0;
  }
  FUZZ_CHECK(walked.error == 0);
  const Located& p = *got;
  FUZZ_CHECK(p.path == walked.path);
  FUZZ_CHECK(p.exists == walked.exists);
  FUZZ_CHECK(Holds(walked.floor, p.path));

  const std::string& path = p.path.str();
  FUZZ_CHECK(!path.empty() && path[0] == '/');
  FUZZ_CHECK(HostPath(path) == p.path);
  FUZZ_CHECK(path == "/" || (path.find("//") == std::string::npos &&
                             path.find("/./") == std::string::npos &&
                             path.find("/../") == std::string::npos &&
                             !path.ends_with("/.") && !path.ends_with("/..")));
  FileInfo info;
  FUZZ_CHECK(disk.Stat(p.path, &info).ok());
  if (p.exists) {
    FUZZ_CHECK(info.kind != FileKind::kMissing);
    FUZZ_CHECK(p.info.kind == info.kind && p.info.size == info.size &&
               p.info.any_write_bit == info.any_write_bit);
  } else {
    FUZZ_CHECK(use == PathUse::kCreate);
    FUZZ_CHECK(p.info.kind == FileKind::kMissing);
    FUZZ_CHECK(IsFolder(disk, p.path.Parent()));
    const std::string name = p.path.BaseName();
    FUZZ_CHECK(name == UpperAscii(name));
    // The host reads a name only up to a NUL byte, so a name with one may
    // stand for an entry that is there; the names the program creates are
    // its own and have none.
    if (name.find('\0') == std::string::npos) {
      FUZZ_CHECK(info.kind == FileKind::kMissing);
      std::vector<DirEntry> entries;
      FUZZ_CHECK(disk.ListDir(p.path.Parent(), &entries).ok());
      for (const DirEntry& e : entries) FUZZ_CHECK(!SameNameIgnoringCase(e.name, name));
    }
  }
  if (use == PathUse::kExisting) FUZZ_CHECK(p.exists);
  if (const std::optional<std::string> last = LastComponent(text)) {
    FUZZ_CHECK(SameNameIgnoringCase(p.path.BaseName(), *last));
  }
  return 0;
}
