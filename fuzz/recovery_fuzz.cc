// The recovery of an unfinished commit on a board laid out in memory,
// whatever its journal holds: one a commit could have written, altered,
// damaged, or bytes of any kind.  The board is a drive folder with the
// start folder and the board folder in it (QUICKCFG.DAT, whose MenuPath
// names the menu folder, FILECFG.DAT, now and then a link to a folder the
// boards share, FILECFG.OLD, the lock, what dead runs left, the old
// FILECFG.DAT a commit kept as TAMBRIEL.NEW), the menu folder with its
// *.mnu files, and files the journal may try to name in other places:
// above the menu folder, in the start folder, outside the drive, in the
// shared folder, at the host's root.  The Locations are made as the run
// makes them; then RecoverBoard, and against what the disk held before:
//
//  - Nothing appears anywhere: no TAMBRIEL.$nn of a put-back is left.
//  - A file changes only when the recovery succeeded in putting the board
//    back from a journal that reads.  FILECFG.DAT (where it points, when it
//    is a link, which stays) changes only when it held the journal's after
//    digest, and then holds its before digest: rewritten with its
//    permissions, or exchanged back with the old file kept as TAMBRIEL.NEW
//    beside it, which is then FILECFG.DAT as it was kept.  A menu file (the
//    file a name of the journal's stands for in the menu folder, as the
//    recovery finds it, in the board folder or the menu folder) changes
//    only at the spans that held their after-bytes, which hold their
//    before-bytes now, every other byte as it was.  No other file changes.
//  - A file goes only when the recovery succeeded: the journal, once it
//    has been dealt with, and what dead runs left: in the board folder a
//    TAMBRIEL.NEW or TAMBRIEL.$?? that is a file, the TAMBRIEL.NEW beside
//    the file FILECFG.DAT points at, and in the start folder a
//    TAMBRIEL.$?? file.  One that a run at work holds locked is never
//    removed, nor put in FILECFG.DAT's place.
//  - When it fails, nothing at all has changed, leftovers included: the
//    recovery tells the operator so, and the journal is there for the next
//    run.
//  - It succeeds exactly when it can prove the board: with no journal
//    (kNothingLeft); with a journal that reads, names this FILECFG.DAT and
//    this MenuPath, finds FILECFG.DAT holding the before or the after
//    digest, and each menu with spans a *.mnu the menu folder lists now
//    (letter case aside) by one name of the folder alone, a regular file
//    or a link to one in the board folder or the menu folder, every span
//    within it holding its before- or its after-bytes, and where a span
//    holds its after-bytes alone, the file with every span's after-bytes
//    holding the menu's after digest and taking the write; no file reached
//    twice nor the board file itself, nor the old one kept to be exchanged
//    back, and a FILECFG.DAT that takes the write where it must be
//    rewritten (kPutBack); with one that does not read, where FILECFG.DAT
//    holds what the journal's opening fields, when they read, say it held
//    before, or else what FILECFG.OLD holds or the undo record says the
//    last rebuild left (kPartialJournal).  Each success removes the
//    journal and the dead runs' files.
//
// Links on the disk are only ever the last component of a path, so the
// checks follow them by hand.  With RECOVERY_FUZZ_TRACE set, the target
// prints the board and the outcome of each input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "board/board_change.h"
#include "board/change_codec.h"
#include "board/commit.h"
#include "board/locations.h"
#include "board/recovery.h"
#include "dos/dos.h"
#include "dos/names.h"
#include "fuzz_input.h"
#include "journal_frame.h"
#include "memory_disk.h"
#include "menus/menu_change.h"

using namespace tambriel;
using namespace fuzz_journal_frame;

namespace {

constexpr char kDrive[] = "/DOS/C";
constexpr char kStart[] = "/DOS/C/WORK";
constexpr char kBoard[] = "/DOS/C/BBS";
constexpr char kShared[] = "/DOS/C/SHARED";
constexpr char kJournal[] = "/DOS/C/BBS/TAMBRIEL.JNL";

bool Tracing() {
  static const bool on = std::getenv("RECOVERY_FUZZ_TRACE") != nullptr;
  return on;
}

#define TRACE(...)                                    \
  do {                                                \
    if (Tracing()) std::fprintf(stderr, __VA_ARGS__); \
  } while (0)

[[noreturn]] void Violation(const char* rule, const std::string& path) {
  std::fprintf(stderr, "recovery violated: %s: %s\n", rule, path.c_str());
  std::abort();
}

// ---------------------------------------------------------------- paths

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Base(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether |path| is |folder| or lies below it.
bool Within(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

std::string FlipCase(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return s;
}

bool IsMenuEntry(const std::string& name) { return WildcardMatch("*.mnu", name); }
bool IsReplacement(const std::string& name) { return WildcardMatch("TAMBRIEL.$??", name); }
// The dead runs' files of the board folder, by the names a run writes them
// under.
bool IsOwnTemporaryName(const std::string& name) {
  return name == "TAMBRIEL.NEW" || IsReplacement(name);
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

FileDigest DigestOfText(const std::string& s) {
  return DigestOf(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// ---------------------------------------------------------------- the board

// What a path of the board holds, before it goes on the disk.
struct Planned {
  FileKind kind = FileKind::kRegular;  // kRegular, kDirectory or kLink
  std::string bytes;                   // a file's contents, a link's target
  bool writable = true;
  bool held = false;  // locked by a run at work
  uint32_t mode = 0;  // permissions other than the usual ones
};
using Plan = std::map<std::string, Planned>;

// Filler bytes from a seed the input gives, so that a short input lays out
// files of some size.
struct Filler {
  uint64_t state;
  uint8_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint8_t>(state >> 24);
  }
  std::string Bytes(size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(Next());
    return out;
  }
};

void File(Plan& plan, const std::string& path, std::string bytes, bool writable = true,
          bool held = false) {
  plan[path] = Planned{FileKind::kRegular, std::move(bytes), writable, held, 0};
}
void Folder(Plan& plan, const std::string& path) {
  plan[path] = Planned{FileKind::kDirectory, "", true, false, 0};
}
void Link(Plan& plan, const std::string& path, std::string target) {
  plan[path] = Planned{FileKind::kLink, std::move(target), true, false, 0};
}

// The file or folder |path| leads to, its links followed: none for a link
// that leads nowhere.
template <class Map>
std::optional<std::string> Follow(const Map& all, std::string path) {
  for (int hops = 0; hops < 8; ++hops) {
    auto it = all.find(path);
    if (it == all.end()) return std::nullopt;
    if (it->second.kind != FileKind::kLink) return path;
    const std::string& to = it->second.bytes;
    path = NormalPath(!to.empty() && to[0] == '/' ? to : Parent(path) + "/" + to);
  }
  return std::nullopt;
}

// The entries of |folder| whose name is |name| but for letter case, in
// byte order.
template <class Map>
std::vector<std::string> Matches(const Map& all, const std::string& folder,
                                 const std::string& name) {
  std::vector<std::string> found;
  for (const auto& [path, entry] : all) {
    if (path != "/" && Parent(path) == folder && SameNameIgnoringCase(Base(path), name)) {
      found.push_back(path);
    }
  }
  return found;
}

// A name the journal may give a menu, chosen by the input: ones that lead
// out of the menu folder, ones of other files there, and plain ones.
std::string TrickyMenuName(uint8_t pick) {
  static const std::vector<std::string> kNames = {"../UP.MNU",
                                                  "..",
                                                  ".",
                                                  "/OUTSIDE/SECRET.MNU",
                                                  "SUB/DEEP.MNU",
                                                  "SUB",
                                                  "DIR.MNU",
                                                  "LINKED.MNU",
                                                  "..\\UP.MNU",
                                                  "FILECFG.DAT",
                                                  "TAMBRIEL.JNL",
                                                  "QUICKCFG.DAT",
                                                  "README.TXT",
                                                  "DANGLE.MNU",
                                                  std::string("MAIN.MNU\0X", 10),
                                                  "",
                                                  "NOSUCH.MNU",
                                                  "main.mnu",
                                                  "../../UP.MNU",
                                                  "WORK.MNU",
                                                  "/ROOT.MNU",
                                                  "TAMBRIEL.NEW",
                                                  "UP.MNU",
                                                  "../MENUS/MAIN.MNU",
                                                  "C:\\BBS\\UP.MNU",
                                                  "FILES.MNU",
                                                  "BOARD.MNU",
                                                  "NEWLINK.MNU",
                                                  "OUT.MNU",
                                                  "Sysop.mnu"};
  return kNames[pick % kNames.size()];
}

std::string TrickyFilecfgName(uint8_t pick) {
  static const std::vector<std::string> kNames = {"filecfg.dat",
                                                  "FILECFG.OLD",
                                                  "../BBS/FILECFG.DAT",
                                                  "/DOS/C/BBS/FILECFG.DAT",
                                                  std::string("FILECFG.DAT\0", 12),
                                                  "QUICKCFG.DAT",
                                                  "",
                                                  "FileCfg.Dat",
                                                  "FILECFG.DA",
                                                  "TAMBRIEL.JNL",
                                                  "FILECFG.DAT"};
  return kNames[pick % kNames.size()];
}

// ---------------------------------------------------------------- journals

// A journal as this target makes it, before it is encoded: each field
// free to be altered on its own.
struct JSpan {
  int64_t record = 0;
  uint8_t offset = 0;
  std::vector<uint8_t> before, after;  // as many bytes each

  int64_t FileOffset() const { return record * static_cast<int64_t>(kMenuRecordSize) + offset; }
  int64_t FileEnd() const { return FileOffset() + static_cast<int64_t>(before.size()); }
};
struct JMenu {
  std::string name;
  FileDigest before, after;
  std::vector<JSpan> spans;
  std::vector<int64_t> reports;
};
struct JChange {
  ChangeMaker maker = ChangeMaker::kRebuild;
  std::string filecfg_name;
  std::vector<uint8_t> filecfg_before;
  FileDigest before_digest, after_digest;
  std::string menu_path;
  RenumberMap map;
  std::vector<std::string> names;
  std::vector<JMenu> menus;
};

// The change a commit would have handed to EncodeChange.
BoardChange ChangeOf(const JChange& j) {
  BoardChange c;
  c.maker = j.maker;
  c.filecfg.name = j.filecfg_name;
  c.filecfg.before = j.filecfg_before;
  c.filecfg.before_digest = j.before_digest;
  c.filecfg.after_digest = j.after_digest;
  c.menu_path = j.menu_path;
  c.map = j.map;
  c.menu_names = j.names;
  for (const JMenu& m : j.menus) {
    MenuChange mc;
    mc.name = m.name;
    mc.before = m.before;
    mc.after = m.after;
    for (const JSpan& s : m.spans) {
      mc.spans.Add(s.record, s.offset, s.before.data(), s.after.data(), s.before.size());
    }
    for (int64_t r : m.reports) mc.reports.Add(r, 0, {});
    c.menus.push_back(std::move(mc));
  }
  return c;
}

bool FrameAgreesWithCodec() {
  JChange j;
  j.filecfg_name = "FILECFG.DAT";
  j.filecfg_before = {1, 2, 3};
  j.before_digest = DigestOf(j.filecfg_before.data(), j.filecfg_before.size());
  j.names = {"MAIN.MNU"};
  j.menus.push_back({"MAIN.MNU", {}, {}, {{3, 5, {1, 2}, {3, 4}}}, {1}});
  const std::vector<uint8_t> e = EncodeChange(ChangeOf(j));
  return FrameAgrees() && Reframed(e) == e;
}

// ---------------------------------------------------------------- layout

struct Board {
  Plan plan;
  std::string quick;                    // QUICK
  std::string menu_path;                // QUICKCFG.DAT's MenuPath
  std::string menu_files;               // the folder the menus are laid out in
  std::optional<std::string> menu_dir;  // where MenuPath leads, when this target knows
  bool menu_dir_known = true;
  std::string filecfg;  // FILECFG.DAT's path in the board folder, as laid out
  std::optional<std::vector<uint8_t>> journal;
  bool journal_link = false;  // the journal's name is a link to a file elsewhere
};

// FILECFG.DAT's two sides.
struct Sides {
  std::string original, rebuilt;
};

std::string AreaBytes(Filler& fill, uint8_t shape) {
  const size_t records = (shape + 2u) % 4;
  const size_t tail = (shape >> 2) % 4 == 3 ? 1 + (shape >> 4) * 11 : 0;
  return fill.Bytes(records * kAreaRecordSize + tail);
}

std::string MenuBytes(Filler& fill, uint8_t shape) {
  const size_t records = (shape + 3u) % 5;
  const size_t tail = (shape >> 3) % 4 == 3 ? 1 + (shape >> 5) * 20 : 0;
  return fill.Bytes(records * kMenuRecordSize + tail);
}

// |file| with the side of each span that fits in it.
std::string WithSide(std::string file, const std::vector<JSpan>& spans, bool after) {
  for (const JSpan& s : spans) {
    if (s.FileEnd() > static_cast<int64_t>(file.size())) continue;
    const std::vector<uint8_t>& side = after ? s.after : s.before;
    std::copy(side.begin(), side.end(), file.begin() + s.FileOffset());
  }
  return file;
}

// A span of a file laid out: its bytes set to its before-bytes, its
// after-bytes or neither, when the file is long enough to hold it.
void PutSpan(std::string& file, const JSpan& span, uint8_t state) {
  if (span.FileEnd() > static_cast<int64_t>(file.size())) return;
  std::vector<uint8_t> put = state < 4 ? span.after : span.before;
  if (state == 7) {
    uint8_t b = 0;
    while (b == span.before[0] || b == span.after[0]) ++b;
    put[0] = b;
  }
  std::copy(put.begin(), put.end(), file.begin() + span.FileOffset());
}

JSpan NewSpan(FuzzInput& in, Filler& fill, int64_t record) {
  JSpan span;
  span.record = record;
  span.offset = static_cast<uint8_t>(in.Byte() % kMenuRecordSize);
  const size_t room = kMenuRecordSize - span.offset;
  const size_t length = 1 + in.Byte() % std::min<size_t>(6, room);
  span.before = Bytes(fill.Bytes(length));
  span.after = Bytes(fill.Bytes(length));
  return span;
}

// The file in the menu folder a name of the folder's own reaches: the one
// entry of that name but for case, its link followed.
std::string* PlannedMenu(Board& b, const std::string& name) {
  std::vector<std::string> found = Matches(b.plan, b.menu_files, name);
  if (found.size() != 1) return nullptr;
  std::optional<std::string> real = Follow(b.plan, found[0]);
  if (!real) return nullptr;
  Planned& p = b.plan[*real];
  return p.kind == FileKind::kRegular ? &p.bytes : nullptr;
}

// The file a journal's name would reach were it taken as a path from the
// menu folder, for a name that leads out of it.
std::string* PlannedPath(Board& b, const std::string& name) {
  const std::string text = name.substr(0, name.find('\0'));
  const std::string path =
      NormalPath(!text.empty() && text[0] == '/' ? text : b.menu_files + "/" + text);
  std::optional<std::string> real = Follow(b.plan, path);
  if (real) {
    Planned& p = b.plan[*real];
    if (p.kind == FileKind::kRegular) return &p.bytes;
  }
  return PlannedMenu(b, name);
}

// The menu folder as a commit of this board names it in its journal:
// MenuPath when it names the folder from a drive's root or the host's;
// else the folder it leads to, from the root of drive C:.  None when this
// target does not know where MenuPath leads.
std::optional<std::string> JournalMenuPath(const Board& b) {
  const std::string& p = b.menu_path;
  if ((!p.empty() && p[0] == '/') ||
      (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/'))) {
    return p;
  }
  if (!b.menu_dir_known) return std::nullopt;
  if (!b.menu_dir) return p;
  const std::string drive = kDrive;
  if (b.menu_dir->rfind(drive, 0) != 0) return *b.menu_dir;
  std::string rest = b.menu_dir->substr(drive.size());
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return "C:\\" + rest;
}

// Adds |name| to the journal's listed names, unless one is there already
// but for letter case.
void List(JChange& j, const std::string& name) {
  for (const std::string& n : j.names) {
    if (SameNameIgnoringCase(n, name)) return;
  }
  j.names.push_back(name);
}

// The journal a commit of this board writes, with the menus laid out
// around it: each span holding its after-bytes (the commit got that far),
// its before-bytes (it did not), or neither (changed since), and now and
// then a byte outside the spans changed since.
JChange CommitJournal(FuzzInput& in, Filler& fill, Board& b, const Sides& sides, uint8_t flags) {
  JChange j;
  j.maker = flags & 4 ? ChangeMaker::kUndo : ChangeMaker::kRebuild;
  j.filecfg_name = Base(b.filecfg);
  if (flags & 2) j.filecfg_name = FlipCase(j.filecfg_name);
  j.filecfg_before = Bytes(sides.original);
  j.before_digest = DigestOfText(sides.original);
  j.after_digest = DigestOfText(sides.rebuilt);
  j.menu_path = JournalMenuPath(b).value_or(b.menu_path);
  const size_t entries = in.Byte() % 4;
  for (size_t k = 0; k < entries; ++k) j.map.push_back({1 + in.Byte() % 200, 1 + int(k)});
  // The menu folder's files, as its listing gives them: once each, letter
  // case aside (a folder of two such names is refused), and, but in an
  // altered journal, none that is a link out of the board folder and the
  // menu folder (a plan with one is refused).
  std::vector<std::string> names;
  for (const auto& [path, entry] : b.plan) {
    if (path == "/" || Parent(path) != b.menu_files || !IsMenuEntry(Base(path)) ||
        PlannedMenu(b, Base(path)) == nullptr) {
      continue;
    }
    const std::string real = *Follow(b.plan, path);
    if (!(flags & 8) && !Within(Parent(real), kBoard) && !Within(Parent(real), b.menu_files)) {
      continue;
    }
    names.push_back(Base(path));
  }
  std::sort(names.begin(), names.end());
  std::set<std::string> planned;
  for (const std::string& name : names) {
    List(j, name);
    // A file reached by two names is planned once, under the first.
    if (!planned.insert(*Follow(b.plan, b.menu_files + "/" + name)).second) continue;
    const uint8_t ctl = in.Byte();
    JMenu menu;
    menu.name = name;
    std::string& bytes = *PlannedMenu(b, name);
    if (ctl & 1) {
      // A menu the change leaves as it is.
      menu.before = menu.after = DigestOfText(bytes);
      j.menus.push_back(std::move(menu));
      continue;
    }
    const size_t spans = 1 + ((ctl >> 1) & 3);
    int64_t record = 0;
    for (size_t s = 0; s < spans; ++s) {
      record += (s == 0 ? 0 : 1) + in.Byte() % 3;
      menu.spans.push_back(NewSpan(in, fill, record));
    }
    // The file as the change found it, and as it made it.
    const std::string found = WithSide(bytes, menu.spans, false);
    menu.before = DigestOfText(found);
    menu.after = DigestOfText(WithSide(found, menu.spans, true));
    bytes = found;
    for (const JSpan& span : menu.spans) PutSpan(bytes, span, in.Byte() % 8);
    if (ctl & 8) {
      // Edited since, outside the spans: the first byte no span covers.
      std::vector<bool> covered(bytes.size(), false);
      for (const JSpan& span : menu.spans) {
        for (int64_t at = span.FileOffset(); at < span.FileEnd(); ++at) {
          if (at < static_cast<int64_t>(bytes.size())) covered[static_cast<size_t>(at)] = true;
        }
      }
      const size_t free = std::find(covered.begin(), covered.end(), false) - covered.begin();
      if (free < bytes.size()) bytes[free] ^= static_cast<char>(in.Byte() | 1);
    }
    for (int64_t r = in.Byte() % 3; r < 4 && (ctl & 16); r += 2) menu.reports.push_back(r);
    j.menus.push_back(std::move(menu));
  }
  return j;
}

// One change a journal may have suffered, or been made with.
void Mutate(FuzzInput& in, Filler& fill, Board& b, const Sides& sides, JChange& j) {
  const uint8_t op = in.Byte() % 16;
  const size_t n = j.menus.size();
  const size_t k = n == 0 ? 0 : in.Byte() % n;
  switch (op) {
    case 0:
      // Another name, listed or not.
      if (n) {
        j.menus[k].name = TrickyMenuName(in.Byte());
        if (in.Byte() & 1) List(j, j.menus[k].name);
      }
      break;
    case 1: j.filecfg_name = TrickyFilecfgName(in.Byte()); break;
    case 2: {
      // A name that leads elsewhere, with spans that hold what the file
      // there holds as their after-bytes, and its after digest: taken, it
      // would be written.
      JMenu menu{TrickyMenuName(in.Byte()), {}, {}, {}, {}};
      std::string* there = PlannedPath(b, menu.name);
      JSpan span = NewSpan(in, fill, in.Byte() % 3);
      if (there && span.FileEnd() <= static_cast<int64_t>(there->size())) {
        std::copy(there->begin() + span.FileOffset(), there->begin() + span.FileEnd(),
                  span.after.begin());
        menu.after = DigestOfText(*there);
        menu.before = DigestOfText(WithSide(*there, {span}, false));
      }
      menu.spans.push_back(std::move(span));
      if (in.Byte() & 3) List(j, menu.name);
      // In the place of a menu of that name, now and then: two of one
      // name are refused.
      if (in.Byte() & 1) {
        for (JMenu& m : j.menus) {
          if (SameNameIgnoringCase(m.name, menu.name)) {
            m = std::move(menu);
            return;
          }
        }
      }
      j.menus.insert(j.menus.begin() + static_cast<long>(in.Byte() % (n + 1)), std::move(menu));
      break;
    }
    case 3:
      // The sides the other way round: an undo of the rebuild.
      std::swap(j.before_digest, j.after_digest);
      j.filecfg_before = Bytes(sides.rebuilt);
      break;
    case 4:
      if (n && !j.menus[k].spans.empty()) {
        JSpan& span = j.menus[k].spans[in.Byte() % j.menus[k].spans.size()];
        auto& side = in.Byte() & 1 ? span.after : span.before;
        side[in.Byte() % side.size()] ^= static_cast<uint8_t>(in.Byte() | 1);
      }
      break;
    case 5:
      if (n && !j.menus[k].spans.empty()) j.menus[k].spans.back().record += 1 + in.Byte();
      break;
    case 6:
      if (n) j.menus.push_back(j.menus[k]);
      break;
    case 7: j.menu_path = in.Piece(20); break;
    case 8:
      if (n) j.menus.erase(j.menus.begin() + static_cast<long>(k));
      break;
    case 9: j.after_digest = j.before_digest; break;
    case 10:
      // The same file under another case of its name, its spans holding
      // the same after-bytes over other before-bytes.
      if (n) {
        JMenu other = j.menus[k];
        other.name = FlipCase(other.name);
        for (JSpan& span : other.spans) span.before = Bytes(fill.Bytes(span.before.size()));
        j.menus.insert(j.menus.begin() + static_cast<long>(in.Byte() % (n + 1)), std::move(other));
      }
      break;
    case 11:
      if (n && !j.menus[k].spans.empty()) {
        JSpan& span = j.menus[k].spans[in.Byte() % j.menus[k].spans.size()];
        span.before = span.after;
      }
      break;
    case 12:
      // A digest not taken, or another file's.
      if (n) {
        FileDigest& d = in.Byte() & 1 ? j.menus[k].after : j.menus[k].before;
        d = in.Byte() & 1 ? FileDigest{} : DigestOfText("another file");
      }
      break;
    case 13: {
      FileDigest& d = in.Byte() & 1 ? j.after_digest : j.before_digest;
      d = in.Byte() & 1 ? FileDigest{} : DigestOfText("another board file");
      break;
    }
    case 14:
      // The before-bytes kept are not what the before digest says.
      j.filecfg_before = Bytes(fill.Bytes(in.Byte() % 8));
      break;
    case 15:
      j.maker = j.maker == ChangeMaker::kRebuild ? ChangeMaker::kUndo : ChangeMaker::kRebuild;
      break;
  }
}

Board LayOut(FuzzInput& in) {
  Board b;
  Plan& plan = b.plan;
  static const char* const kQuick[] = {"C:\\BBS", "\\BBS", "..\\BBS", "/DOS/C/BBS", "c:\\bbs\\"};
  b.quick = kQuick[in.Byte() % 5];
  static const char* const kQuickName[] = {"QUICKCFG.DAT", "quickcfg.dat", "QuickCfg.Dat"};
  const char* quick_name = kQuickName[in.Byte() % 3];

  const uint8_t menu_kind = in.Byte() % 9;
  const std::string menus_name = in.Byte() & 1 ? "Menus" : "MENUS";
  b.menu_files = std::string(kBoard) + "/" + menus_name;
  switch (menu_kind) {
    case 0: b.menu_path = "C:\\BBS\\MENUS\\"; break;
    case 1: b.menu_path = "\\bbs\\menus"; break;
    case 2: b.menu_path = "..\\BBS\\MENUS\\"; break;
    case 3:
      b.menu_path = "C:\\BBS\\";
      b.menu_files = kBoard;
      break;
    case 4:
      b.menu_path = "";
      b.menu_files = kStart;
      break;
    case 5: b.menu_path = "C:\\BBS\\NOMENUS\\"; break;
    case 6:
      b.menu_path = "/OUTSIDE/MENUS/";
      b.menu_files = "/OUTSIDE/MENUS";
      break;
    case 7:
      b.menu_path = in.Piece(kMenuPathCapacity);
      b.menu_dir_known = false;
      break;
    case 8: b.menu_path = "C:\\BBS\\MENUS\\..\\MENUS"; break;
  }
  if (menu_kind != 5) b.menu_dir = b.menu_files;
  Folder(plan, b.menu_files);

  const uint8_t filecfg_byte = in.Byte();
  const uint8_t filecfg_kind = filecfg_byte % 9;
  // The permissions the board's other programs need, which a put-back keeps.
  static const uint32_t kModes[] = {0, 0660, 0600};
  const uint32_t filecfg_mode = kModes[filecfg_byte / 9 % 3];
  const uint8_t filecfg_state = in.Byte() % 5;
  const uint8_t old_kind = in.Byte() % 5;
  const uint8_t new_kind = in.Byte() % 11;
  const uint8_t temps = in.Byte();
  const uint8_t shared = in.Byte();
  const uint8_t extras = in.Byte();
  const uint8_t more = in.Byte();
  Filler fill{0x9E3779B97F4A7C15ull ^ (uint64_t{in.Byte()} << 8 | in.Byte())};
  Sides sides;
  sides.original = AreaBytes(fill, in.Byte());
  sides.rebuilt = AreaBytes(fill, in.Byte());

  // Files the journal may try to reach, none of them the board's.
  Folder(plan, kDrive);
  File(plan, "/ROOT.MNU", MenuBytes(fill, 1));
  // Where a FILECFG.DAT of no folder would keep its old copy.
  File(plan, "/TAMBRIEL.NEW", sides.original);
  File(plan, "/DOS/C/UP.MNU", MenuBytes(fill, 1));
  File(plan, "/OUTSIDE/SECRET.MNU", MenuBytes(fill, 1));
  File(plan, "/OUTSIDE/FILECFG.DAT", sides.rebuilt);
  File(plan, "/OUTSIDE/NEWTARGET", sides.original);
  File(plan, std::string(kStart) + "/WORK.MNU", MenuBytes(fill, 0));
  File(plan, std::string(kStart) + "/Filecfg.tmp", sides.rebuilt);
  File(plan, std::string(kStart) + "/FILECFG.DAT", sides.rebuilt);
  File(plan, std::string(kStart) + "/TAMBRIEL.$01", "left in the start folder");
  File(plan, std::string(kStart) + "/TAMBRIEL.$02", "being written there", true, true);
  File(plan, std::string(kStart) + "/TAMBRIEL.NEW", sides.original);
  File(plan, std::string(kShared) + "/SHARED.MNU", MenuBytes(fill, 0));
  File(plan, std::string(kShared) + "/OTHER.DAT", "another board's");
  const std::string shared_new = std::string(kShared) + "/TAMBRIEL.NEW";
  switch (shared % 8) {
    case 1: File(plan, shared_new, sides.rebuilt); break;
    case 2: File(plan, shared_new, sides.rebuilt, true, true); break;
    case 3: Folder(plan, shared_new); break;
    // The old FILECFG.DAT a commit kept, and one another board's run at
    // work holds.
    case 4: File(plan, shared_new, sides.original); break;
    case 5: File(plan, shared_new, sides.original, true, true); break;
    case 6: Link(plan, shared_new, "../BBS/NOTES.TXT"); break;
    case 7: Link(plan, shared_new, "/OUTSIDE/NEWTARGET"); break;
  }
  if (shared & 8) File(plan, std::string(kShared) + "/TAMBRIEL.$00", "a dead run's");

  // The board folder.
  HostConfig config;
  StoreShortString(config.bytes.data() + kMenuPathOffset, kMenuPathCapacity, b.menu_path);
  File(plan, std::string(kBoard) + "/" + quick_name,
       std::string(config.bytes.begin(), config.bytes.end()));
  File(plan, std::string(kBoard) + "/TAMBRIEL.LCK", "4242 NODE1\n");
  File(plan, std::string(kBoard) + "/TAMBRIEL.LOG", "not a file of the commit");
  File(plan, std::string(kBoard) + "/TAMBRIEL.UND", "the last rebuild's undo record");
  File(plan, std::string(kBoard) + "/UP.MNU", MenuBytes(fill, 0));
  File(plan, std::string(kBoard) + "/NOTES.TXT", "the sysop's notes");

  std::string now;
  switch (filecfg_state) {
    case 0: now = sides.rebuilt; break;
    case 1: now = sides.original; break;
    case 2: now = AreaBytes(fill, in.Byte()); break;
    case 3:
      now = sides.rebuilt;
      if (!now.empty()) now[in.Byte() % now.size()] ^= 0x20;
      break;
    case 4: now = sides.rebuilt + "\x1a"; break;
  }
  b.filecfg = std::string(kBoard) + "/FILECFG.DAT";
  switch (filecfg_kind) {
    case 0: File(plan, b.filecfg, now); break;
    case 1:
      b.filecfg = std::string(kBoard) + "/filecfg.dat";
      File(plan, b.filecfg, now);
      break;
    case 2: File(plan, b.filecfg, now, false); break;
    case 3:
      Link(plan, b.filecfg, std::string(kShared) + "/FILECFG.DAT");
      File(plan, std::string(kShared) + "/FILECFG.DAT", now);
      break;
    case 4:
      Link(plan, b.filecfg, "../SHARED/FileCfg.Dat");
      File(plan, std::string(kShared) + "/FileCfg.Dat", now);
      break;
    case 5: break;  // missing
    case 6: Link(plan, b.filecfg, "../SHARED/GONE.DAT"); break;
    case 7: Folder(plan, b.filecfg); break;
    case 8:
      File(plan, b.filecfg, now);
      File(plan, std::string(kBoard) + "/filecfg.dat", sides.original);
      break;
  }
  const std::optional<std::string> target = Follow(plan, b.filecfg);
  const bool target_file = target && plan[*target].kind == FileKind::kRegular;
  if (filecfg_mode != 0 && target_file && plan[*target].writable) plan[*target].mode = filecfg_mode;
  switch (old_kind) {
    case 1: File(plan, std::string(kBoard) + "/FILECFG.OLD", now); break;
    case 2: File(plan, std::string(kBoard) + "/FILECFG.OLD", sides.original); break;
    case 3: File(plan, std::string(kBoard) + "/FILECFG.OLD", AreaBytes(fill, 7)); break;
    case 4: File(plan, std::string(kBoard) + "/filecfg.old", now); break;
  }
  const std::string board_new = std::string(kBoard) + "/TAMBRIEL.NEW";
  switch (new_kind) {
    case 1: File(plan, board_new, sides.rebuilt); break;
    case 2: File(plan, board_new, sides.rebuilt, true, true); break;
    case 3:
      Folder(plan, board_new);
      File(plan, board_new + "/INSIDE", "in a folder of that name");
      break;
    case 4: Link(plan, board_new, "/OUTSIDE/NEWTARGET"); break;
    case 5: File(plan, std::string(kBoard) + "/tambriel.new", sides.original); break;
    case 6: File(plan, board_new, sides.rebuilt, false); break;
    // The old FILECFG.DAT kept by a commit that exchanged it out, with the
    // permissions it had; read-only; another of its bytes.
    case 7:
    case 8:
      File(plan, board_new, sides.original, new_kind == 7);
      if (target_file && new_kind == 7) plan[board_new].mode = plan[*target].mode;
      break;
    case 9: File(plan, board_new, sides.original + "\x1a"); break;
    case 10: Link(plan, board_new, "NOTES.TXT"); break;
  }
  if (temps & 1) File(plan, std::string(kBoard) + "/TAMBRIEL.$00", "a dead run's");
  if (temps & 2) File(plan, std::string(kBoard) + "/TAMBRIEL.$7F", "a live run's", true, true);
  if (temps & 4) File(plan, std::string(kBoard) + "/tambriel.$a1", "a dead run's");
  if (temps & 8) File(plan, std::string(kBoard) + "/TAMBRIEL.$0", "no name of a replacement");
  if (temps & 16) Folder(plan, std::string(kBoard) + "/TAMBRIEL.$FF");
  if (temps & 32) Link(plan, std::string(kBoard) + "/TAMBRIEL.$10", "/OUTSIDE/SECRET.MNU");
  if (temps & 64) File(plan, std::string(kBoard) + "/TAMBRIEL.$5E", "a dead run's", false);
  if (temps & 128) File(plan, std::string(kBoard) + "/TAMBRIEL.$$$", "a dead run's");

  // The menus.
  const std::string m = b.menu_files + "/";
  File(plan, m + "MAIN.MNU", MenuBytes(fill, in.Byte()));
  File(plan, m + "FILES.MNU", MenuBytes(fill, in.Byte()), !(extras & 1));
  File(plan, m + "Sysop.mnu", MenuBytes(fill, in.Byte()));
  if (extras & 2) Link(plan, m + "LINKED.MNU", std::string(kShared) + "/SHARED.MNU");
  if (extras & 4) File(plan, m + "main.mnu", MenuBytes(fill, in.Byte()));
  if (extras & 8) File(plan, m + "..\\UP.MNU", MenuBytes(fill, in.Byte()));
  if (extras & 16) File(plan, m + "SUB/DEEP.MNU", MenuBytes(fill, in.Byte()));
  if (extras & 32) Folder(plan, m + "DIR.MNU");
  if (extras & 64) File(plan, m + "README.TXT", MenuBytes(fill, in.Byte()));
  if (extras & 128) Link(plan, m + "DANGLE.MNU", "NOWHERE.MNU");
  // Links the board may hold: to a menu of the board folder, which a
  // menu may lead to; to a menu outside the board; to the file a commit
  // keeps beside FILECFG.DAT; to FILECFG.DAT itself; and a menu in the
  // board folder reached by two names.
  if (more & 1) Link(plan, m + "BOARD.MNU", std::string(kBoard) + "/UP.MNU");
  if (more & 2) Link(plan, m + "OUT.MNU", "/OUTSIDE/SECRET.MNU");
  if (more & 4) Link(plan, m + "NEWLINK.MNU", board_new);
  if (more & 8) Link(plan, m + "FILECFG.MNU", b.filecfg);
  if (more & 16) Link(plan, m + "TWIN.MNU", m + "MAIN.MNU");
  // Every folder above a path is there.
  for (auto [path, entry] : Plan(plan)) {
    for (std::string up = Parent(path); up != "/"; up = Parent(up)) {
      if (!plan.count(up)) Folder(plan, up);
    }
  }

  // The journal.
  const uint8_t mode = in.Byte() % 9;
  const uint8_t flags = in.Byte();
  if (mode <= 5) {
    JChange j = CommitJournal(in, fill, b, sides, flags);
    for (int i = 0; i < mode && mode < 5; ++i) Mutate(in, fill, b, sides, j);
    int64_t first_part = 0;
    std::vector<uint8_t> bytes = EncodeChange(ChangeOf(j), &first_part);
    if (mode == 5) {
      const uint8_t how = in.Byte() % 5;
      const size_t at = (size_t{in.Byte()} << 8 | in.Byte()) % bytes.size();
      switch (how) {
        case 0: bytes.resize(at); break;
        case 1: bytes[at] ^= static_cast<uint8_t>(in.Byte() | 1); break;
        case 2: {
          const std::string extra = in.Piece(16);
          bytes.insert(bytes.end(), extra.begin(), extra.end());
          if (extra.empty()) bytes.push_back(0);
          break;
        }
        case 3:
          bytes[at] ^= static_cast<uint8_t>(in.Byte() | 1);
          bytes = Reframed(bytes);
          break;
        case 4:
          // The undo record the commit cuts it back to once it stands.
          bytes.resize(static_cast<size_t>(first_part));
          break;
      }
    }
    b.journal = std::move(bytes);
  } else if (mode == 6) {
    std::vector<uint8_t> bytes = Bytes(in.Piece(4000));
    if (in.Byte() & 1) bytes = Reframed(bytes);
    b.journal = std::move(bytes);
  } else if (mode == 7) {
    // A journal's name that is a link to a journal elsewhere.
    JChange j = CommitJournal(in, fill, b, sides, flags);
    const std::vector<uint8_t> bytes = EncodeChange(ChangeOf(j));
    File(plan, "/OUTSIDE/TAMBRIEL.JNL", std::string(bytes.begin(), bytes.end()));
    Link(plan, kJournal, "/OUTSIDE/TAMBRIEL.JNL");
    b.journal_link = true;
  }
  if (b.journal) {
    File(plan, kJournal, std::string(b.journal->begin(), b.journal->end()), !(flags & 1));
  }
  return b;
}

// ---------------------------------------------------------------- checks

using Snapshot = std::map<std::string, MemoryDisk::Entry>;

struct Model {
  // FILECFG.DAT's target, as the recovery finds it; none when it finds none.
  std::optional<std::string> target;
  std::optional<std::string> rebuilt_path;  // TAMBRIEL.NEW beside it
  bool journal_there = false;
  bool decoded = false;
  BoardChange journal;
  // For a journal that reads: the file each of its menus with spans stands
  // for, when the recovery finds one.
  std::vector<std::optional<std::string>> menu_files;
  std::vector<std::string> room;  // where a menu may be
  bool filecfg_after = false;     // FILECFG.DAT holds the after digest
  bool old_kept = false;          // ... and TAMBRIEL.NEW the before digest
  bool provable = false;          // the journal reads, and the board can be put back from it
  bool partial = false;           // it does not read, and the commit never began
  const char* why = "";           // what stands in the way, when it is not provable
};

const MemoryDisk::Entry* At(const Snapshot& s, const std::optional<std::string>& path) {
  if (!path) return nullptr;
  auto it = s.find(*path);
  return it == s.end() ? nullptr : &it->second;
}

bool Regular(const MemoryDisk::Entry* e) { return e && e->kind == FileKind::kRegular; }
bool Writable(const MemoryDisk::Entry& e) { return (e.mode & 0222) != 0; }

enum class SpanHolds { kBefore, kAfter, kBoth, kNeither, kOutside };

SpanHolds HoldsIn(const std::string& bytes, const SpanView& s) {
  if (s.FileEnd() > static_cast<int64_t>(bytes.size())) return SpanHolds::kOutside;
  const char* at = bytes.data() + s.FileOffset();
  const bool before = std::memcmp(at, s.before, s.size) == 0;
  const bool after = std::memcmp(at, s.after, s.size) == 0;
  return before && after ? SpanHolds::kBoth
         : before        ? SpanHolds::kBefore
         : after         ? SpanHolds::kAfter
                         : SpanHolds::kNeither;
}

// The file the menu |name| stands for in the menu folder |folder| now, as
// the recovery finds it: the one entry of the folder's *.mnu listing of
// that name but for letter case, a regular file, or a link to one whose
// folder lies within |room|.
std::optional<std::string> FindMenu(const Snapshot& s, const std::string& folder,
                                    const std::string& name, const std::vector<std::string>& room,
                                    const char** why) {
  std::optional<std::string> found;
  for (const std::string& path : Matches(s, folder, name)) {
    if (!IsMenuEntry(Base(path))) continue;
    if (found) {
      *why = "a menu name DOS cannot tell from another";
      return std::nullopt;
    }
    found = path;
  }
  if (!found) {
    *why = "a menu the folder does not list";
    return std::nullopt;
  }
  const MemoryDisk::Entry& e = s.at(*found);
  if (e.kind == FileKind::kRegular) return found;
  if (e.kind != FileKind::kLink) {
    *why = "a menu that is no file";
    return std::nullopt;
  }
  std::optional<std::string> real = Follow(s, *found);
  if (!Regular(At(s, real))) {
    *why = "a menu link that leads to no file";
    return std::nullopt;
  }
  for (const std::string& folder_in_room : room) {
    if (Within(Parent(*real), folder_in_room)) return real;
  }
  *why = "a menu link out of the board";
  return std::nullopt;
}

Model Judge(const Snapshot& s, const Locations& where) {
  Model m;
  if (where.filecfg_dat.ok()) {
    const std::string named = where.filecfg_dat.host.str();
    const MemoryDisk::Entry* e = At(s, named);
    m.target = e && e->kind == FileKind::kLink ? Follow(s, named) : std::optional(named);
  }
  if (m.target) m.rebuilt_path = Parent(*m.target) + "/TAMBRIEL.NEW";
  const MemoryDisk::Entry* journal = At(s, std::string(kJournal));
  m.journal_there = journal != nullptr;
  if (!journal) return m;
  m.decoded = Regular(journal) && DecodeJournal(Bytes(journal->bytes), &m.journal);
  const MemoryDisk::Entry* target = At(s, m.target);
  const MemoryDisk::Entry* rebuilt = At(s, m.rebuilt_path);
  if (!Regular(journal)) {
    m.why = "a journal that is no file";
    return m;
  }
  if (!m.decoded) {
    // The commit never replaced FILECFG.DAT: it holds what the journal's
    // opening fields say it held, or, where they do not read, what
    // FILECFG.OLD holds or what the undo record says the rebuild left.
    if (!Regular(target)) return m;
    const FileDigest now = DigestOfText(target->bytes);
    ChangeMaker maker{};
    WholeFileChange opening;
    if (DecodeOpening(Bytes(journal->bytes), &maker, &opening)) {
      m.partial = now == opening.before_digest;
      return m;
    }
    const MemoryDisk::Entry* old =
        where.filecfg_old.ok() ? At(s, where.filecfg_old.host.str()) : nullptr;
    m.partial = Regular(old) && old->bytes == target->bytes;
    const MemoryDisk::Entry* undo = At(s, where.undo.str());
    BoardChange record;
    m.partial = m.partial || (Regular(undo) && DecodeUndoRecord(Bytes(undo->bytes), &record) &&
                              record.maker == ChangeMaker::kRebuild &&
                              record.filecfg.after_digest == now);
    return m;
  }
  const BoardChange& j = m.journal;
  auto fail = [&m](const char* why) {
    m.why = why;
    return m;
  };
  if (!where.filecfg_dat.ok() ||
      !SameNameIgnoringCase(j.filecfg.name, where.filecfg_dat.host.BaseName())) {
    return fail("a journal of another board file");
  }
  bool spans = false;
  for (const MenuChange& menu : j.menus) spans = spans || !menu.spans.empty();
  // Spans are of the menus of the folder the commit found: a journal of
  // another MenuPath (letter case and closing separators aside) proves
  // nothing about this one's.
  auto plain_path = [](std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           path[path.size() - 2] != ':') {
      path.pop_back();
    }
    return UpperAscii(path);
  };
  if (spans && plain_path(j.menu_path) != plain_path(where.menu_folder_name)) {
    return fail("a journal of another MenuPath");
  }
  if (!m.target || !Regular(target)) return fail("FILECFG.DAT is no file");
  const FileDigest now = DigestOfText(target->bytes);
  if (now != j.filecfg.before_digest) {
    if (now != j.filecfg.after_digest) return fail("FILECFG.DAT in neither state");
    m.filecfg_after = true;
    // Not one a run at work holds: that is its own rebuilt file.
    m.old_kept = Regular(rebuilt) && !rebuilt->held &&
                 DigestOfText(rebuilt->bytes) == j.filecfg.before_digest;
  }
  // Where a menu may lead: the board folder and the menu folder.
  m.room.push_back(where.board_dir.str());
  if (where.menu_dir.ok()) {
    m.room.push_back(Follow(s, where.menu_dir.host.str()).value_or(where.menu_dir.host.str()));
  }
  if (spans && !where.menu_dir.ok()) return fail("no menu folder");
  std::set<std::string> files = {*m.target};
  // The kept file takes FILECFG.DAT's place before any menu is written.
  if (m.old_kept) files.insert(*m.rebuilt_path);
  for (const MenuChange& menu : j.menus) {
    if (menu.spans.empty()) continue;
    const char* why = "";
    std::optional<std::string> file =
        FindMenu(s, where.menu_dir.host.str(), menu.name, m.room, &why);
    m.menu_files.push_back(file);
    if (!file) return fail(why);
    // One file under two names, or the board file under a menu's.
    if (!files.insert(*file).second) return fail("a file named twice");
    const MemoryDisk::Entry& e = s.at(*file);
    std::string after = e.bytes;
    bool writes = false;
    for (const SpanView& span : menu.spans) {
      const SpanHolds holds = HoldsIn(e.bytes, span);
      if (holds == SpanHolds::kOutside) return fail("a span past the end of its menu");
      if (holds == SpanHolds::kNeither) return fail("a span in neither state");
      writes = writes || holds == SpanHolds::kAfter;
      std::memcpy(after.data() + span.FileOffset(), span.after, span.size);
    }
    // A file with nothing to put back is left as it is, whatever else
    // wrote it; one to be written must be the file the change made, and
    // take the write.
    if (!writes) continue;
    if (menu.after.taken() && DigestOfText(after) != menu.after) {
      return fail("a menu changed outside its spans");
    }
    if (!Writable(e)) return fail("a read-only menu");
  }
  // A FILECFG.DAT that is not exchanged back is rewritten, which a
  // read-only one does not take.
  if (m.filecfg_after && !m.old_kept && !Writable(*target)) return fail("a read-only FILECFG.DAT");
  m.provable = true;
  return m;
}

bool Same(const MemoryDisk::Entry& a, const MemoryDisk::Entry& b) { return a == b; }

// Whether |now| is |was| with each span of |spans| that held its
// after-bytes alone holding its before-bytes, and nothing else changed.
bool SpansPutBack(const std::string& was, const std::string& now,
                  const std::vector<SpanView>& spans) {
  if (was.size() != now.size()) return false;
  std::vector<bool> covered(was.size(), false);
  for (const SpanView& span : spans) {
    if (HoldsIn(was, span) != SpanHolds::kAfter) continue;
    for (size_t i = 0; i < span.size; ++i) {
      const size_t at = static_cast<size_t>(span.FileOffset()) + i;
      if (static_cast<uint8_t>(now[at]) != span.before[i]) return false;
      covered[at] = true;
    }
  }
  for (size_t i = 0; i < was.size(); ++i) {
    if (!covered[i] && was[i] != now[i]) return false;
  }
  return true;
}

// A replacement a killed run left where the run started: a plain file
// (a link there is no file of a run's), which a run at work does not hold.
bool StartFolderLeftover(const std::string& path, const MemoryDisk::Entry& e,
                         const Locations& where) {
  return e.kind == FileKind::kRegular && !e.held && Parent(path) == where.start_dir.str() &&
         IsReplacement(Base(path));
}

// What a success may remove as a dead run's: a file nobody holds, by a
// name a run writes it under.
bool Leftover(const std::string& path, const MemoryDisk::Entry& e, const Locations& where,
              const Model& m) {
  if (e.kind != FileKind::kRegular || e.held) return false;
  return (Parent(path) == where.board_dir.str() && IsOwnTemporaryName(Base(path))) ||
         (m.rebuilt_path && path == *m.rebuilt_path) || StartFolderLeftover(path, e, where);
}

// The failure, as the operator would read it.
std::string Why(const Result<Recovered>& result) {
  if (result.ok()) return "it succeeded";
  return result.status().host_path().str() + ": " + result.status().detail();
}

void Check(const Snapshot& before, const Snapshot& after, const Locations& where, const Model& m,
           const Result<Recovered>& result) {
  const bool ok = result.ok();
  const Recovery done = ok ? result->what : Recovery::kNothingLeft;
  const bool put_back = ok && done == Recovery::kPutBack;

  // What it says it did.
  if (ok) {
    if (done == Recovery::kNothingLeft && m.journal_there) Violation("journal ignored", kJournal);
    if (done == Recovery::kPutBack && !(m.decoded && m.provable)) {
      Violation("put back from a journal that does not prove the board", kJournal);
    }
    if (done == Recovery::kPutBack && result->maker != m.journal.maker) {
      Violation("put back, but not as what made the journal", kJournal);
    }
    if (done == Recovery::kPartialJournal && (!m.journal_there || m.decoded || !m.partial)) {
      Violation("journal dropped though the commit may have begun", kJournal);
    }
  }
  // The spans of the journal's menus, by the file each is in.
  std::map<std::string, std::vector<SpanView>> spans;
  if (m.decoded) {
    size_t i = 0;
    for (const MenuChange& menu : m.journal.menus) {
      if (menu.spans.empty()) continue;
      if (i < m.menu_files.size() && m.menu_files[i]) {
        for (const SpanView& span : menu.spans) spans[*m.menu_files[i]].push_back(span);
      }
      ++i;
    }
  }

  std::map<std::string, int> paths;
  for (const auto& [path, e] : before) paths[path] |= 1;
  for (const auto& [path, e] : after) paths[path] |= 2;
  for (const auto& [path, where_found] : paths) {
    if (where_found == 2) Violation("appeared", path);
    const MemoryDisk::Entry& was = before.at(path);
    const bool is_target = m.target && path == *m.target;
    if (where_found == 1) {
      // Gone: only what a success may remove.
      const bool journal = path == kJournal && ok && done != Recovery::kNothingLeft;
      // After an exchange the name beside FILECFG.DAT holds the rebuilt
      // file, which goes: what it held before is FILECFG.DAT now (below).
      const bool exchanged = put_back && m.old_kept && m.rebuilt_path && path == *m.rebuilt_path;
      if (!journal && !(ok && Leftover(path, was, where, m)) && !(exchanged && !was.held)) {
        Violation(was.held ? "removed a live run's file" : "removed", path);
      }
      continue;
    }
    const MemoryDisk::Entry& now = after.at(path);
    if (Same(was, now)) continue;
    if (!put_back) Violation(ok ? "changed" : "changed by a recovery that failed", path);
    if (is_target) {
      if (!m.filecfg_after || DigestOfText(was.bytes) != m.journal.filecfg.after_digest) {
        Violation("FILECFG.DAT changed though it was not rebuilt", path);
      }
      if (DigestOfText(now.bytes) != m.journal.filecfg.before_digest) {
        Violation("FILECFG.DAT not put back", path);
      }
      if (m.old_kept) {
        // Exchanged back: the old file as the commit kept it.
        const MemoryDisk::Entry* kept = At(before, m.rebuilt_path);
        if (!kept || !Same(*kept, now)) Violation("FILECFG.DAT is not the file kept", path);
      } else {
        if (now.mode != was.mode) Violation("FILECFG.DAT lost its permissions", path);
        if (now.held || now.kind != FileKind::kRegular) Violation("FILECFG.DAT is no file", path);
        if (Bytes(now.bytes) != m.journal.filecfg.before) {
          Violation("FILECFG.DAT is not the journal's bytes", path);
        }
      }
    } else if (spans.count(path)) {
      if (was.inode != now.inode || was.mode != now.mode || was.held != now.held ||
          now.kind != FileKind::kRegular) {
        Violation("menu replaced", path);
      }
      if (!SpansPutBack(was.bytes, now.bytes, spans[path])) Violation("menu not put back", path);
      bool in_room = false;
      for (const std::string& folder : m.room) in_room = in_room || Within(Parent(path), folder);
      if (!in_room) Violation("changed outside the board", path);
    } else {
      Violation("changed", path);
    }
  }

  // What it must do.
  if (!m.journal_there && !ok) Violation("failed with no journal", Why(result));
  if (m.decoded && !m.provable && ok) Violation(m.why, kJournal);
  if (m.decoded && m.provable && !put_back) {
    Violation("did not put back a board it can prove", Why(result));
  }
  if (m.journal_there && !m.decoded && m.partial != (ok && done == Recovery::kPartialJournal)) {
    Violation(m.partial ? "kept a damaged journal of a commit that never began"
                        : "dropped a damaged journal",
              Why(result));
  }
  if (ok && m.journal_there && after.count(kJournal)) Violation("journal left", kJournal);

  if (!put_back) return;
  // Put back: FILECFG.DAT holds its before digest, every span its
  // before-bytes.
  const MemoryDisk::Entry* target = At(after, m.target);
  if (!target || DigestOfText(target->bytes) != m.journal.filecfg.before_digest) {
    Violation("FILECFG.DAT not put back", m.target.value_or(""));
  }
  for (const auto& [path, list] : spans) {
    // One gone was a dead run's file as well, which may go (above).
    if (!after.count(path)) continue;
    for (const SpanView& span : list) {
      const SpanHolds holds = HoldsIn(after.at(path).bytes, span);
      if (holds != SpanHolds::kBefore && holds != SpanHolds::kBoth) {
        Violation("menu not put back", path);
      }
    }
  }
}

// On every success, what dead runs left is gone: no file nobody holds is
// left under a name a run writes it under but FILECFG.DAT itself.
void CheckLeftovers(const Snapshot& after, const Locations& where, const Model& m) {
  for (const auto& [path, e] : after) {
    if (m.target && path == *m.target) continue;
    if (Leftover(path, e, where, m)) Violation("a dead run's file left", path);
  }
}

void Trace(const Board& b, const Locations& where, const Model& m, const Snapshot& s) {
  if (!Tracing()) return;
  TRACE("QUICK=%s MenuPath=[%s] menu folder=%s (%s)\n", b.quick.c_str(), b.menu_path.c_str(),
        where.menu_dir.ok() ? where.menu_dir.host.c_str() : "(none)",
        where.menu_folder_name.c_str());
  for (const auto& [path, e] : s) {
    TRACE("  %-40s %s %zu bytes%s%s inode %llu\n", path.c_str(),
          e.kind == FileKind::kDirectory ? "dir "
          : e.kind == FileKind::kLink    ? "link"
                                         : "file",
          e.bytes.size(), e.held ? " held" : "", (e.mode & 0222) ? "" : " read-only",
          static_cast<unsigned long long>(e.inode));
  }
  TRACE("target=%s journal=%d decoded=%d provable=%d partial=%d after=%d kept=%d why=%s\n",
        m.target.value_or("(none)").c_str(), m.journal_there, m.decoded, m.provable, m.partial,
        m.filecfg_after, m.old_kept, m.why);
  if (m.decoded) {
    TRACE("  journal for %s, %zu bytes, %zu menus, %zu names, MenuPath [%s]\n",
          m.journal.filecfg.name.c_str(), m.journal.filecfg.before.size(), m.journal.menus.size(),
          m.journal.menu_names.size(), m.journal.menu_path.c_str());
    size_t i = 0;
    for (const MenuChange& menu : m.journal.menus) {
      std::string file = "(no spans)";
      if (!menu.spans.empty()) {
        file = i < m.menu_files.size() ? m.menu_files[i].value_or("(none)") : "(not looked at)";
        ++i;
      }
      TRACE("    %s -> %s, %zu spans\n", menu.name.c_str(), file.c_str(), menu.spans.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool frame_agrees = FrameAgreesWithCodec();
  FUZZ_CHECK(frame_agrees);

  FuzzInput in(data, size);
  const Board b = LayOut(in);
  MemoryDisk disk;
  for (const auto& [path, p] : b.plan) {
    switch (p.kind) {
      case FileKind::kDirectory: disk.AddFolder(path); break;
      case FileKind::kLink: disk.AddLink(path, p.bytes); break;
      default:
        disk.AddFile(path, p.bytes, p.writable);
        if (p.mode) disk.ChangeMode(path, p.mode);
        if (p.held) disk.HoldLock(path);
        break;
    }
  }
  disk.SetCwd(kStart);
  DriveMap drives;
  drives.roots.emplace('C', HostPath(kDrive));
  Dos dos(disk, drives, HostPath(kStart));

  // As the run starts up.
  Locations where = LocateQuickCfg(dos, b.quick);
  FUZZ_CHECK(where.quick_cfg.ok());
  {
    RecordFile quick_cfg(dos, where.quick_cfg);
    FUZZ_CHECK(quick_cfg.OpenExisting(kHostConfigSize, FileAccessMode::kReadWrite).ok());
    HostConfig config;
    FUZZ_CHECK(quick_cfg.Read(config.bytes.data()).ok());
    FUZZ_CHECK(quick_cfg.Close().ok());
    LocateRunFiles(dos, config.MenuPath().str(), &where);
  }
  FUZZ_CHECK(where.board_dir == HostPath(kBoard));
  FUZZ_CHECK(where.journal == HostPath(kJournal));
  if (b.menu_dir_known) {
    FUZZ_CHECK(where.menu_dir.ok() == b.menu_dir.has_value());
    if (b.menu_dir) FUZZ_CHECK(where.menu_dir.host == HostPath(*b.menu_dir));
  }
  FUZZ_CHECK(disk.open_descriptors() == 0);

  const Snapshot before = disk.Entries();
  // The run names the menu folder as the commit did.
  const std::optional<std::string> menu_name = JournalMenuPath(b);
  if (menu_name) FUZZ_CHECK(SameMenuPath(*menu_name, where.menu_folder_name));
  const Model m = Judge(before, where);
  Trace(b, where, m, before);
  const Result<Recovered> result = RecoverBoard(dos, where);
  const Snapshot after = disk.Entries();
  if (result.ok()) {
    TRACE("outcome: %s\n", result->what == Recovery::kPutBack         ? "put back"
                           : result->what == Recovery::kPartialJournal ? "partial journal"
                                                                       : "nothing left");
  } else {
    TRACE("outcome: failed, error %d, %s\n", result.status().error(), Why(result).c_str());
  }
  FUZZ_CHECK(disk.open_descriptors() == 0);
  Check(before, after, where, m, result);
  if (result.ok()) CheckLeftovers(after, where, m);
  return 0;
}
