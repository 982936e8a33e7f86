#include "fault/fault_board.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "support/traced_run.h"

namespace {

// Named areas spread over the 200 with blanks between them, area 200 named
// too, so a compress moves nearly every area and the filler is not area 200.
std::vector<std::string> FixtureAreas() {
  return BoardNames({{1, "Uploads"},
                     {3, "Games"},
                     {5, "Utilities"},
                     {8, "Graphics"},
                     {12, "Sound"},
                     {17, "Docs"},
                     {31, "Hex target"},
                     {40, "Forty"},
                     {77, "  Blanks around  "},
                     {100, "Hundred"},
                     {150, "Late"},
                     {200, "Last"}});
}

// References of every kind: decimal, lower-case, hexadecimal, the no-area
// marks, unreadable ones (which go to MENUS.ERR), numbers no area has,
// a reference too far right, a blank area, and entries with none at all.
void WriteFixtureMenus(Board& b) {
  b.WriteMenu("MAIN.MNU", {"Games /F=3", "Files /F=5 more", "/f=8", "/F=$1F", "/F=*", "/F=-1",
                           "/F=+", "no reference here", "/F=0", "/F=300", "/F=1",
                           "/f=3 then /F=17"});
  b.WriteMenu("FILES.MNU", {"/F=12", "/F=x", "/F=", "/F= 12", "/F=12x", "/F=1234", "/F=2",
                            std::string(76, ' ') + "/F=5", "/F=40", "/F=77"});
  // Found by the case-blind match of *.mnu.
  b.WriteMenu("lower.mnu", {"/F=200", "/F=100", "/f=150"});
  // Nothing in it changes.
  b.WriteMenu("QUIET.MNU", {"/F=1", "/F=*", "plain"});
  // A long menu, each file's changes written in one go.
  std::vector<std::string> many;
  const int targets[] = {3, 5, 8, 12, 17, 31, 40, 77, 100, 150, 200};
  for (int i = 0; i < 60; ++i) {
    // Two entries in three carry a reference: 0 gives /F=3, 1 gives /F=5, 2 is plain text and 3
    // gives /F=12. As 3 and 11 share no factor, the plain entries do not keep hitting the same
    // target.
    many.push_back(i % 3 == 2 ? "Entry " + std::to_string(i)
                              : "Go /F=" + std::to_string(targets[i % 11]) + " now");
  }
  b.WriteMenu("BIG.MNU", many);
  // A trailing partial record is never read or written.
  WriteFileBytes(b.menus() + "/TAIL.MNU", MenuFileBytes({"/F=3", "/F=8"}) + std::string(50, 'T'));
  WriteFileBytes(b.menus() + "/README.TXT", "Not a menu: /F=3\r\n");
}

// The node folders of the boards with nodes, below the drive folder.
const char* const kNodeFolders[] = {"NODE1", "NODE2"};
const char* const kNodeCopies[] = {"NODE1/FILECFG.DAT", "NODE2/filecfg.dat"};

bool IsNodeFolder(const std::string& name) { return name.rfind("NODE", 0) == 0; }

void MakeFixture(Board& b, bool with_nodes) {
  b.WriteQuickCfg();
  b.WriteFilecfg(FixtureAreas());
  WriteFixtureMenus(b);
  if (!with_nodes) return;
  for (const char* folder : kNodeFolders) MakeDir(b.root() + "/" + folder);
  for (const char* copy : kNodeCopies) WriteFileBytes(b.root() + "/" + copy, b.Filecfg());
  // DOS paths only: the undo record keeps the folders as named, and a host
  // path would make it differ from one copy of the drive to the next.
  b.AlsoSet({"TAMBRIEL_NODES=C:\\NODE1;c:\\Node2\\"});
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without CRLF still counts, and a closing CRLF adds no empty line: "a\r\nb" gives
    // a and b, "a\r\n" only a.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void Require(bool ok, const std::string& what) {
  // Throwing keeps a half-built scenario from being stored: the static that was being set stays
  // unset, and the next call builds it anew.
  if (!ok) throw std::runtime_error("fault fixture: " + what);
}

// Finds what a clean run does on a copy of the drive.
Scenario Complete(Scenario s) {
  Board board;
  Prepare(board, s);
  s.original = StateOf(board);
  s.undo_before = UndoRecordOf(board);
  ToolResult clean;
  s.calls = CountFileCalls(board, s.args, &clean);
  Require(clean.exit_code == 0, "the clean run failed:\n" + clean.screen);
  s.complete = StateOf(board);
  Require(s.complete.at("BBS/FILECFG.DAT") != s.original.at("BBS/FILECFG.DAT"),
          "the run does not change FILECFG.DAT");
  int menus_changed = 0;
  for (const auto& [path, bytes] : s.complete) {
    if (path.starts_with("BBS/MENUS/") && bytes != s.original.at(path)) ++menus_changed;
  }
  Require(menus_changed >= 3, "the run changes too few menu files");
  // Every node ends with the board's new file.
  for (const auto& [path, bytes] : s.complete) {
    if (IsNodeFolder(path)) {
      Require(bytes == s.complete.at("BBS/FILECFG.DAT"), path + " is not the board's new file");
    }
  }
  Require(LeftoverFiles(board).empty(), "the clean run leaves files behind");
  s.undo_after = UndoRecordOf(board);
  return s;
}

Scenario MakeCompress(bool with_nodes) {
  Scenario s;
  s.label = std::string("Compress") + (with_nodes ? "WithNodes" : "");
  s.args = {"/C"};
  s.retry = {"/C"};
  Board board;
  MakeFixture(board, with_nodes);
  s.settings = board.also_set();
  s.before = SnapshotTree(board.root());
  return Complete(std::move(s));
}

Scenario MakeImport(bool with_nodes) {
  Scenario s;
  s.label = std::string("Import") + (with_nodes ? "WithNodes" : "");
  s.args = {"/I"};
  Board board;
  MakeFixture(board, with_nodes);
  s.settings = board.also_set();
  ToolResult exported = board.Run({"/O"});
  Require(exported.exit_code == 0, "the export failed:\n" + exported.screen);
  std::vector<std::string> lines = SplitLines(board.WorkFile("FILECFG.IDX"));
  std::mt19937 random(7);
  std::shuffle(lines.begin(), lines.end(), random);
  std::string index;
  for (const std::string& line : lines) index += line + "\r\n";
  WriteFileBytes(board.work() + "/FILECFG.IDX", index);
  s.before = SnapshotTree(board.root());
  return Complete(std::move(s));
}

Scenario MakeUndo(bool with_nodes) {
  Scenario s;
  s.label = std::string("Undo") + (with_nodes ? "WithNodes" : "");
  s.args = {"/U"};
  s.retry = {"/U"};
  s.retry_after_success = false;
  Board board;
  MakeFixture(board, with_nodes);
  s.settings = board.also_set();
  ToolResult compressed = board.Run({"/C"});
  Require(compressed.exit_code == 0, "the compress failed:\n" + compressed.screen);
  s.before = SnapshotTree(board.root());
  return Complete(std::move(s));
}

// A board a killed compress left halfway through its commit: FILECFG.DAT
// in place, three menus rewritten and the rest not, and its journal; the
// run broken is the next one, /O, whose recovery puts the board back.
Scenario MakeRecovery(bool with_nodes) {
  Scenario s;
  s.label = std::string("Recovery") + (with_nodes ? "WithNodes" : "");
  s.args = {"/O"};
  s.put_back = true;
  Board board;
  MakeFixture(board, with_nodes);
  s.settings = board.also_set();
  // Killed at the write of the fourth menu it rewrites.
  const int fourth = OrdinalOfCall(board, {"/C"}, "pwrite64", "TAIL.MNU");
  Require(fourth > 0, "the compress writes no TAIL.MNU");
  const ToolResult killed = RunTraced(
      board, {"-e", "trace=pwrite64", "-e", "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(fourth)},
      {"/C"});
  Require(killed.exit_code == 128 + 9, "the compress was not killed at its commit");
  Require(FileExists(board.board() + "/TAMBRIEL.JNL"), "the killed compress left no journal");
  s.before = SnapshotTree(board.root());
  return Complete(std::move(s));
}

}  // namespace

const Scenario& CompressScenario() {
  static const Scenario s = MakeCompress(false);
  return s;
}

const Scenario& ImportScenario() {
  static const Scenario s = MakeImport(false);
  return s;
}

const Scenario& UndoScenario() {
  static const Scenario s = MakeUndo(false);
  return s;
}

const Scenario& RecoveryScenario() {
  static const Scenario s = MakeRecovery(false);
  return s;
}

const Scenario& CompressWithNodesScenario() {
  static const Scenario s = MakeCompress(true);
  return s;
}

const Scenario& ImportWithNodesScenario() {
  static const Scenario s = MakeImport(true);
  return s;
}

const Scenario& UndoWithNodesScenario() {
  static const Scenario s = MakeUndo(true);
  return s;
}

const Scenario& RecoveryWithNodesScenario() {
  static const Scenario s = MakeRecovery(true);
  return s;
}

void LayOut(const Board& board, const Tree& tree) {
  for (const auto& [path, bytes] : tree) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) MakeDir(board.root() + "/" + path.substr(0, slash));
    WriteFileBytes(board.root() + "/" + path, bytes);
  }
}

void Prepare(Board& board, const Scenario& s) {
  LayOut(board, s.before);
  board.AlsoSet(s.settings);
}

BoardState StateOf(const Board& board) {
  BoardState state;
  const std::string filecfg = board.board() + "/FILECFG.DAT";
  state["BBS/FILECFG.DAT"] = FileExists(filecfg) ? ReadFileBytes(filecfg) : "<missing>";
  for (const std::string& name : ListNames(board.menus())) {
    state["BBS/MENUS/" + name] = ReadFileBytes(board.menus() + "/" + name);
  }
  // A node copy gone, or a second file beside it, shows as damage.
  for (const std::string& folder : ListNames(board.root())) {
    if (!IsNodeFolder(folder)) continue;
    for (const std::string& name : ListNames(board.root() + "/" + folder)) {
      if (name.rfind("TAMBRIEL.", 0) == 0) continue;
      state[folder + "/" + name] = ReadFileBytes(board.root() + "/" + folder + "/" + name);
    }
  }
  return state;
}

Outcome Classify(const Scenario& s, const BoardState& state) {
  // Whole maps are compared, so a rebuilt FILECFG.DAT beside one old menu matches neither state,
  // and so does a lost or extra menu file.
  if (state == s.original) return Outcome::kOriginal;
  if (state == s.complete) return Outcome::kComplete;
  return Outcome::kDamaged;
}

bool EachFileOnOneSide(const Scenario& s, const BoardState& state) {
  if (state.size() != s.original.size()) return false;
  for (const auto& [path, bytes] : state) {
    const auto before = s.original.find(path);
    if (before == s.original.end()) return false;
    if (bytes != before->second && bytes != s.complete.at(path)) return false;
  }
  return true;
}

std::string DescribeDamage(const Scenario& s, const BoardState& state) {
  std::string out;
  for (const auto& [path, bytes] : state) {
    auto before = s.original.find(path);
    auto after = s.complete.find(path);
    const char* what = nullptr;
    if (before == s.original.end()) {
      what = "new";
    } else if (bytes == before->second && bytes != after->second) {
      // A file whose bytes fit both states gets no mention. "as before" and "as rebuilt" in one
      // message therefore mean a change that was only partly made.
      what = "as before";
    } else if (bytes == after->second && bytes != before->second) {
      what = "as rebuilt";
    } else if (bytes != before->second) {
      what = "neither";
    }
    if (what) out += " " + path + ": " + what + ";";
  }
  for (const auto& [path, bytes] : s.original) {
    // The loop above sees only files that exist. A lost FILECFG.DAT is reported there as
    // "neither", because StateOf always gives it an entry.
    if (!state.count(path)) out += " " + path + ": missing;";
  }
  return out;
}

std::vector<std::string> LeftoverFiles(const Board& board) {
  std::vector<std::string> left;
  for (const std::string& name : ListNames(board.board())) {
    if (name.rfind("TAMBRIEL.", 0) == 0 && name != "TAMBRIEL.UND") left.push_back(name);
  }
  for (const std::string& folder : ListNames(board.root())) {
    if (!IsNodeFolder(folder)) continue;
    for (const std::string& name : ListNames(board.root() + "/" + folder)) {
      if (name.rfind("TAMBRIEL.", 0) == 0) left.push_back(folder + "/" + name);
    }
  }
  return left;
}

std::string UndoRecordOf(const Board& board) {
  const std::string path = board.board() + "/TAMBRIEL.UND";
  return FileExists(path) ? ReadFileBytes(path) : "";
}
