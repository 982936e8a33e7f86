// The recovery of an unfinished rebuild on a board laid out in memory,
// whatever its journal holds: one a commit could have written, altered, or
// damaged, or bytes of any kind.  The board is a drive folder with the
// start folder and the board folder in it (QUICKCFG.DAT, whose MenuPath
// names the menu folder, FILECFG.DAT, now and then a link to a folder the
// boards share, FILECFG.OLD, the lock, what dead runs left), the menu
// folder with its *.mnu files, and files the journal may try to name in
// other places: above the menu folder, in the start folder, outside the
// drive, in the shared folder.  The Locations are made as the run makes
// them; then RecoverBoard, and against what the disk held before:
//
//  - Nothing appears anywhere: no TAMBRIEL.$nn of a put-back is left.
//  - A file changes only when the recovery succeeded in putting the board
//    back from a journal that reads.  FILECFG.DAT (where it points, when it
//    is a link, which stays) changes only when it held the journal's
//    rebuilt bytes, and then holds its original bytes, with its
//    permissions.  A menu file (one the journal names in the menu folder,
//    or what a link there of that name points at, as the commit writes it)
//    changes only at the spans that held their after-bytes, which hold
//    their before-bytes now, every other byte as it was.  No other file
//    changes.
//  - A file goes only when the recovery succeeded: the journal, once it
//    has been dealt with, and what dead runs left: in the board folder a
//    TAMBRIEL.NEW or TAMBRIEL.$?? that is no folder, and the TAMBRIEL.NEW
//    beside the file FILECFG.DAT points at, and in the start folder a
//    TAMBRIEL.$?? file.  One that a run at work holds locked is never
//    removed.
//  - When it fails, nothing at all has changed, leftovers included: the
//    recovery tells the operator so, and the journal is there for the next
//    run.
//  - It succeeds whenever it can prove the board: with no journal
//    (kNothingLeft); with a journal that reads, names this FILECFG.DAT,
//    finds it holding either side and every span holding either side, in
//    files it may write, each reached by one name and none of them the
//    board's own, with no folder or live run's file where its rebuilt file
//    goes (kUndone); with one that does not read, where
//    TAMBRIEL.NEW is beside FILECFG.DAT or FILECFG.DAT holds what
//    FILECFG.OLD holds (kPartialJournal).  A journal that reads but finds
//    the board in neither state, or one that does not read on a board
//    that does not show the commit never began, fails.  Each success
//    removes the journal and the dead runs' files.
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
#include <string>
#include <vector>

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "board/board_commit.h"
#include "board/journal.h"
#include "board/locations.h"
#include "board/recovery.h"
#include "dos/dos.h"
#include "dos/names.h"
#include "fuzz_input.h"
#include "journal_frame.h"
#include "memory_disk.h"
#include "menus/menu_spans.h"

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

bool IsTemporaryName(const std::string& name) {
  return SameNameIgnoringCase(name, "TAMBRIEL.NEW") || WildcardMatch("TAMBRIEL.$??", name);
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

// The file |path| leads to, its link followed: null for none.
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

// The entries of |folder| whose name is |name| but for letter case.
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
                                                  "FILES.MNU"};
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

bool FrameAgrees() {
  Journal j;
  j.filecfg_name = "FILECFG.DAT";
  j.original = {1, 2, 3};
  j.rebuilt = {4, 5, 6, 7, 8, 9, 10, 11, 12};
  j.menus.push_back({"MAIN.MNU", {{3, 5, {1, 2}, {3, 4}}}});
  const std::vector<uint8_t> e = EncodeJournal(j);
  return Reframed(e) == e;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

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
};

// FILECFG.DAT's two sides, and what the board's files hold.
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

// A span of a file laid out: its bytes set to its before-bytes, its
// after-bytes or neither, when the file is long enough to hold it.
void PutSpan(std::string& file, const MenuSpan& span, uint8_t state) {
  if (span.FileEnd() > static_cast<int64_t>(file.size())) return;
  const auto& side = state < 4 ? span.after : span.before;
  std::vector<uint8_t> put(side.begin(), side.end());
  if (state == 7) {
    uint8_t b = 0;
    while (b == span.before[0] || b == span.after[0]) ++b;
    put[0] = b;
  }
  std::copy(put.begin(), put.end(), file.begin() + span.FileOffset());
}

MenuSpan NewSpan(FuzzInput& in, Filler& fill, int64_t record) {
  MenuSpan span;
  span.record = record;
  span.offset = static_cast<uint8_t>(in.Byte() % kMenuRecordSize);
  const size_t room = kMenuRecordSize - span.offset;
  const size_t length = 1 + in.Byte() % std::min<size_t>(6, room);
  const std::string before = fill.Bytes(length), after = fill.Bytes(length);
  span.before = Bytes(before);
  span.after = Bytes(after);
  return span;
}

// The file in the menu folder a journal's name reaches, as the recovery
// looks it up: the one entry of that name but for case, its link followed.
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
  if ((!p.empty() && p[0] == '/') || (p.size() >= 3 && p[1] == ':' && (p[2] == '\\' || p[2] == '/'))) {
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

// The journal a commit of this board writes, with the menus laid out
// around it: each span holding its after-bytes (the commit got that far),
// its before-bytes (it did not), or neither (changed since).
Journal CommitJournal(FuzzInput& in, Filler& fill, Board& b, const Sides& sides, uint8_t flags) {
  Journal j;
  j.filecfg_name = Base(b.filecfg);
  if (flags & 2) j.filecfg_name = FlipCase(j.filecfg_name);
  j.original = Bytes(sides.original);
  j.rebuilt = Bytes(sides.rebuilt);
  j.menu_path = JournalMenuPath(b).value_or(b.menu_path);
  std::vector<std::string> names;
  for (const auto& [path, entry] : b.plan) {
    if (path != "/" && Parent(path) == b.menu_files && WildcardMatch("*.mnu", Base(path)) &&
        PlannedMenu(b, Base(path)) != nullptr) {
      names.push_back(Base(path));
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const uint8_t ctl = in.Byte();
    if (ctl & 1) continue;
    JournalMenu menu{ctl & 8 ? FlipCase(name) : name, {}};
    std::string& bytes = *PlannedMenu(b, name);
    const size_t spans = 1 + ((ctl >> 1) & 3);
    int64_t record = 0;
    for (size_t s = 0; s < spans; ++s) {
      record += (s == 0 ? 0 : 1) + in.Byte() % 3;
      MenuSpan span = NewSpan(in, fill, record);
      PutSpan(bytes, span, in.Byte() % 8);
      menu.spans.push_back(std::move(span));
    }
    j.menus.push_back(std::move(menu));
  }
  return j;
}

// One change a journal may have suffered, or been made with.
void Mutate(FuzzInput& in, Filler& fill, Board& b, Journal& j) {
  const uint8_t op = in.Byte() % 12;
  const size_t n = j.menus.size();
  const size_t k = n == 0 ? 0 : in.Byte() % n;
  switch (op) {
    case 0:
      if (n) j.menus[k].name = TrickyMenuName(in.Byte());
      break;
    case 1: j.filecfg_name = TrickyFilecfgName(in.Byte()); break;
    case 2: {
      // A name that leads elsewhere, with spans that hold what the file
      // there holds as their after-bytes: taken, it would be written.
      JournalMenu menu{TrickyMenuName(in.Byte()), {}};
      std::string* there = PlannedPath(b, menu.name);
      MenuSpan span = NewSpan(in, fill, 0);
      if (there && span.FileEnd() <= static_cast<int64_t>(there->size())) {
        std::copy(there->begin() + span.FileOffset(), there->begin() + span.FileEnd(),
                  span.after.begin());
      }
      menu.spans.push_back(std::move(span));
      j.menus.insert(j.menus.begin() + static_cast<long>(in.Byte() % (n + 1)), std::move(menu));
      break;
    }
    case 3: std::swap(j.original, j.rebuilt); break;
    case 4:
      if (n && !j.menus[k].spans.empty()) {
        MenuSpan& span = j.menus[k].spans[in.Byte() % j.menus[k].spans.size()];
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
    case 9: j.rebuilt = j.original; break;
    case 10:
      // The same file under another case of its name, its spans holding
      // the same after-bytes over other before-bytes.
      if (n) {
        JournalMenu other = j.menus[k];
        other.name = FlipCase(other.name);
        for (MenuSpan& span : other.spans) span.before = Bytes(fill.Bytes(span.before.size()));
        j.menus.insert(j.menus.begin() + static_cast<long>(in.Byte() % (n + 1)), std::move(other));
      }
      break;
    case 11:
      if (n && !j.menus[k].spans.empty()) {
        MenuSpan& span = j.menus[k].spans[in.Byte() % j.menus[k].spans.size()];
        span.before = span.after;
      }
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
  const uint8_t new_kind = in.Byte() % 7;
  const uint8_t temps = in.Byte();
  const uint8_t shared = in.Byte();
  const uint8_t extras = in.Byte();
  Filler fill{0x9E3779B97F4A7C15ull ^ (uint64_t{in.Byte()} << 8 | in.Byte())};
  Sides sides;
  sides.original = AreaBytes(fill, in.Byte());
  sides.rebuilt = AreaBytes(fill, in.Byte());

  // Files the journal may try to reach, none of them the board's.
  Folder(plan, kDrive);
  File(plan, "/ROOT.MNU", MenuBytes(fill, 1));
  File(plan, "/DOS/C/UP.MNU", MenuBytes(fill, 1));
  File(plan, "/OUTSIDE/SECRET.MNU", MenuBytes(fill, 1));
  File(plan, "/OUTSIDE/FILECFG.DAT", sides.rebuilt);
  File(plan, "/OUTSIDE/NEWTARGET", sides.rebuilt);
  File(plan, std::string(kStart) + "/WORK.MNU", MenuBytes(fill, 0));
  File(plan, std::string(kStart) + "/Filecfg.tmp", sides.rebuilt);
  File(plan, std::string(kStart) + "/FILECFG.DAT", sides.rebuilt);
  File(plan, std::string(kStart) + "/TAMBRIEL.$01", "left in the start folder");
  File(plan, std::string(kStart) + "/TAMBRIEL.$02", "being written there", true, true);
  File(plan, std::string(kStart) + "/TAMBRIEL.NEW", sides.rebuilt);
  File(plan, std::string(kShared) + "/SHARED.MNU", MenuBytes(fill, 0));
  File(plan, std::string(kShared) + "/OTHER.DAT", "another board's");
  switch (shared & 3) {
    case 1: File(plan, std::string(kShared) + "/TAMBRIEL.NEW", sides.rebuilt); break;
    case 2: File(plan, std::string(kShared) + "/TAMBRIEL.NEW", sides.rebuilt, true, true); break;
    case 3: Folder(plan, std::string(kShared) + "/TAMBRIEL.NEW"); break;
  }
  if (shared & 4) File(plan, std::string(kShared) + "/TAMBRIEL.$00", "a dead run's");
  if (shared & 8) Link(plan, std::string(kShared) + "/TAMBRIEL.NEW", "../BBS/NOTES.TXT");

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
  if (filecfg_mode != 0) {
    const std::optional<std::string> target = Follow(plan, b.filecfg);
    if (target && plan[*target].kind == FileKind::kRegular && plan[*target].writable) {
      plan[*target].mode = filecfg_mode;
    }
  }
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
    case 5: File(plan, std::string(kBoard) + "/tambriel.new", sides.rebuilt); break;
    case 6: File(plan, board_new, sides.rebuilt, false); break;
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
  // Every folder above a path is there.
  for (auto [path, entry] : Plan(plan)) {
    for (std::string up = Parent(path); up != "/"; up = Parent(up)) {
      if (!plan.count(up)) Folder(plan, up);
    }
  }

  // The journal.
  const uint8_t mode = in.Byte() % 8;
  const uint8_t flags = in.Byte();
  if (mode <= 5) {
    Journal j = CommitJournal(in, fill, b, sides, flags);
    for (int i = 0; i < mode && mode < 5; ++i) Mutate(in, fill, b, j);
    std::vector<uint8_t> bytes = EncodeJournal(j);
    if (mode == 5) {
      const uint8_t how = in.Byte() % 4;
      const size_t at = (size_t{in.Byte()} << 8 | in.Byte()) % bytes.size();
      switch (how) {
        case 0: bytes.resize(at); break;
        case 1: bytes[at] ^= static_cast<uint8_t>(in.Byte() | 1); break;
        case 2: {
          const std::string more = in.Piece(16);
          bytes.insert(bytes.end(), more.begin(), more.end());
          if (more.empty()) bytes.push_back(0);
          break;
        }
        case 3:
          bytes[at] ^= static_cast<uint8_t>(in.Byte() | 1);
          bytes = Reframed(bytes);
          break;
      }
    }
    b.journal = std::move(bytes);
  } else if (mode == 6) {
    std::vector<uint8_t> bytes = Bytes(in.Piece(4000));
    if (in.Byte() & 1) bytes = Reframed(bytes);
    b.journal = std::move(bytes);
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
  Journal journal;
  // For a journal that reads: each of its menus' files, null for one not
  // found.
  std::vector<std::optional<std::string>> menu_files;
  bool provable = false;  // it reads, and the board is in one of its states
  bool clean = false;     // ... and nothing stands in the way of putting it back
  bool partial = false;   // it does not read, and the commit never began
};

const MemoryDisk::Entry* At(const Snapshot& s, const std::optional<std::string>& path) {
  if (!path) return nullptr;
  auto it = s.find(*path);
  return it == s.end() ? nullptr : &it->second;
}

SpanState StateIn(const std::string& bytes, const MenuSpan& span) {
  if (span.FileEnd() > static_cast<int64_t>(bytes.size())) return SpanState::kChanged;
  return StateOf(span, reinterpret_cast<const uint8_t*>(bytes.data()) + span.FileOffset());
}

Model Judge(const Snapshot& s, const Locations& where, const std::string& menu_path) {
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
  m.decoded =
      journal->kind == FileKind::kRegular && DecodeJournal(Bytes(journal->bytes), &m.journal);
  const MemoryDisk::Entry* target = At(s, m.target);
  const MemoryDisk::Entry* rebuilt = At(s, m.rebuilt_path);
  if (!m.decoded) {
    const MemoryDisk::Entry* old =
        where.filecfg_old.ok() ? At(s, where.filecfg_old.host.str()) : nullptr;
    m.partial = m.target && (rebuilt != nullptr ||
                             (old && target && old->kind == FileKind::kRegular &&
                              target->kind == FileKind::kRegular && old->bytes == target->bytes));
    return m;
  }
  const Journal& j = m.journal;
  bool provable = where.filecfg_dat.ok() &&
                  SameNameIgnoringCase(j.filecfg_name, where.filecfg_dat.host.BaseName()) &&
                  target && target->kind == FileKind::kRegular &&
                  (Bytes(target->bytes) == j.original || Bytes(target->bytes) == j.rebuilt);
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
  if (!j.menus.empty() && plain_path(j.menu_path) != plain_path(menu_path)) provable = false;
  bool clean = provable && ((target->mode & 0222) != 0 || Bytes(target->bytes) == j.original);
  std::vector<std::string> seen;
  for (const JournalMenu& menu : j.menus) {
    std::optional<std::string> file;
    if (where.menu_dir.ok()) {
      const std::vector<std::string> found = Matches(s, where.menu_dir.host.str(), menu.name);
      if (found.size() == 1) file = Follow(s, found[0]);
    }
    m.menu_files.push_back(file);
    const MemoryDisk::Entry* e = At(s, file);
    if (!e) {
      provable = false;
      continue;
    }
    if (menu.spans.empty()) continue;
    if (e->kind != FileKind::kRegular) {
      provable = false;
      continue;
    }
    for (const MenuSpan& span : menu.spans) {
      if (StateIn(e->bytes, span) == SpanState::kChanged) provable = false;
    }
    // Each file once, and none of the board's own: the journal's sides then
    // hold for each file alone.
    clean = clean && (e->mode & 0222) != 0 && *file != *m.target && *file != kJournal &&
            file != m.rebuilt_path && std::find(seen.begin(), seen.end(), *file) == seen.end();
    seen.push_back(*file);
  }
  m.provable = provable;
  m.clean = provable && clean &&
            (!rebuilt || (rebuilt->kind == FileKind::kRegular && !rebuilt->held) ||
             rebuilt->kind == FileKind::kLink);
  return m;
}

bool Same(const MemoryDisk::Entry& a, const MemoryDisk::Entry& b, bool inode_may_change) {
  return a.kind == b.kind && a.bytes == b.bytes && a.mode == b.mode && a.held == b.held &&
         (inode_may_change || a.inode == b.inode);
}

// Whether |now| is |was| with each span of |spans| that held its
// after-bytes holding its before-bytes, and nothing else changed.
bool SpansPutBack(const std::string& was, const std::string& now,
                  const std::vector<const MenuSpan*>& spans) {
  if (was.size() != now.size()) return false;
  std::vector<bool> covered(was.size(), false);
  for (const MenuSpan* span : spans) {
    if (StateIn(was, *span) != SpanState::kAfter || span->before == span->after) continue;
    for (size_t i = 0; i < span->before.size(); ++i) {
      const size_t at = static_cast<size_t>(span->FileOffset()) + i;
      if (static_cast<uint8_t>(now[at]) != span->before[i]) return false;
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
         WildcardMatch("TAMBRIEL.$??", Base(path));
}

// The failure, as the operator would read it.
std::string Why(const Result<Recovery>& result) {
  if (result.ok()) return "it succeeded";
  return result.status().host_path().str() + ": " + result.status().detail();
}

void Check(const Snapshot& before, const Snapshot& after, const Locations& where, const Model& m,
           const Result<Recovery>& result) {
  const bool ok = result.ok();
  const Recovery done = ok ? *result : Recovery::kNothingLeft;
  const std::string board = where.board_dir.str();

  // What it says it did.
  if (ok) {
    if (done == Recovery::kNothingLeft && m.journal_there) Violation("journal ignored", kJournal);
    if (done == Recovery::kUndone && !(m.decoded && m.provable)) {
      Violation("put back from a journal that does not prove the board", kJournal);
    }
    if (done == Recovery::kPartialJournal && (!m.journal_there || m.decoded || !m.partial)) {
      Violation("journal dropped though the commit may have begun", kJournal);
    }
  }
  // What it must do.
  if (!m.journal_there && !ok) Violation("failed with no journal", Why(result));
  if (m.decoded && !m.provable && ok) Violation("succeeded on a board in neither state", kJournal);
  if (m.decoded && m.clean && !(ok && done == Recovery::kUndone)) {
    Violation("did not put back a board it can prove", Why(result));
  }
  if (m.journal_there && !m.decoded && m.partial != (ok && done == Recovery::kPartialJournal)) {
    Violation(m.partial ? "kept a damaged journal of a commit that never began"
                        : "dropped a damaged journal",
              Why(result));
  }
  if (ok && m.journal_there && after.count(kJournal)) Violation("journal left", kJournal);

  // The spans of the journal's menus, by the file each is in.
  std::map<std::string, std::vector<const MenuSpan*>> spans;
  if (m.decoded) {
    for (size_t i = 0; i < m.journal.menus.size(); ++i) {
      if (!m.menu_files[i]) continue;
      for (const MenuSpan& span : m.journal.menus[i].spans)
        spans[*m.menu_files[i]].push_back(&span);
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
      const bool leftover = ok && was.kind != FileKind::kDirectory && !was.held &&
                            ((Parent(path) == board && IsTemporaryName(Base(path))) ||
                             (m.rebuilt_path && path == *m.rebuilt_path) ||
                             StartFolderLeftover(path, was, where));
      if (!journal && !leftover)
        Violation(was.held ? "removed a live run's file" : "removed", path);
      continue;
    }
    const MemoryDisk::Entry& now = after.at(path);
    if (!Same(was, now, is_target)) {
      if (is_target && was.mode != now.mode) Violation("FILECFG.DAT lost its permissions", path);
      const bool undone = ok && done == Recovery::kUndone && m.decoded &&
                          was.kind == FileKind::kRegular && now.kind == FileKind::kRegular &&
                          was.mode == now.mode && was.held == now.held;
      if (!undone) Violation(ok ? "changed" : "changed by a recovery that failed", path);
      if (is_target) {
        if (Bytes(was.bytes) != m.journal.rebuilt) Violation("FILECFG.DAT was not rebuilt", path);
        if (Bytes(now.bytes) != m.journal.original) Violation("FILECFG.DAT not put back", path);
      } else if (spans.count(path)) {
        if (was.inode != now.inode) Violation("menu replaced", path);
        if (!SpansPutBack(was.bytes, now.bytes, spans[path])) Violation("menu not put back", path);
      } else {
        Violation("changed", path);
      }
    }
  }

  if (!ok || done != Recovery::kUndone) return;
  // Put back: FILECFG.DAT holds its original bytes, every span its
  // before-bytes.
  const MemoryDisk::Entry* target = At(after, m.target);
  if (!target || Bytes(target->bytes) != m.journal.original) {
    Violation("FILECFG.DAT not put back", m.target.value_or(""));
  }
  for (const auto& [path, list] : spans) {
    // One gone was a dead run's file as well, which may go (above).
    if (!after.count(path)) continue;
    if (!SpansPutBack(before.at(path).bytes, after.at(path).bytes, list)) {
      Violation("menu not put back", path);
    }
  }
}

// On every success, what dead runs left is gone.
void CheckLeftovers(const Snapshot& before, const Snapshot& after, const Locations& where,
                    const Model& m) {
  for (const auto& [path, e] : before) {
    if (e.kind != FileKind::kRegular || e.held || !after.count(path)) continue;
    const std::string name = Base(path);
    const bool own = name == "TAMBRIEL.NEW" || WildcardMatch("TAMBRIEL.$??", name);
    if ((Parent(path) == where.board_dir.str() && own) ||
        (m.rebuilt_path && path == *m.rebuilt_path) || StartFolderLeftover(path, e, where)) {
      Violation("a dead run's file left", path);
    }
  }
}

void Trace(const Board& b, const Locations& where, const Model& m, const Snapshot& s) {
  if (!Tracing()) return;
  TRACE("QUICK=%s MenuPath=[%s] menu folder=%s\n", b.quick.c_str(), b.menu_path.c_str(),
        where.menu_dir.ok() ? where.menu_dir.host.c_str() : "(none)");
  for (const auto& [path, e] : s) {
    TRACE("  %-40s %s %zu bytes%s%s\n", path.c_str(),
          e.kind == FileKind::kDirectory ? "dir "
          : e.kind == FileKind::kLink    ? "link"
                                         : "file",
          e.bytes.size(), e.held ? " held" : "", (e.mode & 0222) ? "" : " read-only");
  }
  TRACE("target=%s journal=%d decoded=%d provable=%d clean=%d partial=%d\n",
        m.target.value_or("(none)").c_str(), m.journal_there, m.decoded, m.provable, m.clean,
        m.partial);
  if (m.decoded) {
    TRACE("  journal for %s, %zu/%zu bytes, %zu menus\n", m.journal.filecfg_name.c_str(),
          m.journal.original.size(), m.journal.rebuilt.size(), m.journal.menus.size());
    for (size_t i = 0; i < m.journal.menus.size(); ++i) {
      TRACE("    %s -> %s, %zu spans\n", m.journal.menus[i].name.c_str(),
            m.menu_files[i].value_or("(none)").c_str(), m.journal.menus[i].spans.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool frame_agrees = FrameAgrees();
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
  const Model m = Judge(before, where, menu_name.value_or(where.menu_folder_name));
  Trace(b, where, m, before);
  const Result<Recovery> result = RecoverBoard(dos, where);
  const Snapshot after = disk.Entries();
  if (result.ok()) {
    TRACE("outcome: %s\n", *result == Recovery::kUndone           ? "undone"
                           : *result == Recovery::kPartialJournal ? "partial journal"
                                                                  : "nothing left");
  } else {
    TRACE("outcome: failed, error %d, %s\n", result.status().error(), Why(result).c_str());
  }
  FUZZ_CHECK(disk.open_descriptors() == 0);
  Check(before, after, where, m, result);
  if (result.ok()) CheckLeftovers(before, after, where, m);
  return 0;
}
