// /U after /C or /I: FILECFG.DAT and every menu given back byte for byte,
// with the report of what moved back; nothing changed when the board is
// not as the rebuild left it, or when there is nothing to undo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/rebuild_model.h"
#include "support/board.h"
#include "support/files.h"

namespace {

using namespace rebuild;

// Named areas among blank ones, so that /C moves most of them.
std::vector<std::string> Names() {
  return BoardNames({{2, "Games"},
                     {5, "Files"},
                     {9, "Utilities"},
                     {30, "Uploads"},
                     {31, "Sysop Only"},
                     {120, "Text"},
                     {199, "Last But One"}});
}

// References in the spellings the undo must give back as they were
// written (hex, leading zeros, lower case), one to a blank area and one
// unreadable (both reported and left), and a menu the rebuild leaves.
Menus TheMenus() {
  return {
      {"MAIN.MNU",
       {AreaRef(5), AreaRef(9, "Go to ", " now"), AreaRef(30, "", "", "/F=", "$1E"),
        Plain("/F=*"), Unreadable("/F=x"), AreaRef(3), AreaRef(120, "", "", "/f=")}},
      {"FILES.MNU", {AreaRef(31, "", "", "/F=", "031"), AreaRef(2, "", " /F=5"), Plain("Goodbye"), AreaRef(199)}},
      {"PLAIN.MNU", {Plain("Welcome"), Plain("/F=*")}},
  };
}

void Lay(Board& board) {
  board.WriteQuickCfg("C:\\BBS\\MENUS\\");
  board.WriteFilecfg(Names());
  WriteMenus(board.menus(), TheMenus());
}

const std::string kUndoneScreen =
    "\nTambriel V 1.00\n\n"
    "▬ Reading     :  TAMBRIEL.UND\n"
    "▬ Restoring   :  FILECFG.DAT\n"
    "▬ Updating Menu Files\n"
    "\nThe Last Rebuild Has Been Undone: FILECFG.DAT And The Menus Are As Before It\n"
    "TAMBRIEL.RPT Lists The Areas And Menu Entries Put Back\n"
    "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories\n";

const std::string kReadingScreen = "\nTambriel V 1.00\n\n▬ Reading     :  TAMBRIEL.UND\n";

// What a rebuild did, worked out by the model from the board it found.
struct RebuildDone {
  Tree before;  // the drive before the rebuild
  std::vector<std::string> records;
  Rebuild r;
  Menus menus;  // as the rebuild found them
  MenuOutcome m;
};

// Runs /C, or /O and then /I with the index in reverse order, on a board
// whose menus hold |menus|.
RebuildDone RunRebuild(Board& board, bool compress, const Menus& menus = TheMenus()) {
  RebuildDone d;
  if (!compress) {
    EXPECT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
    std::vector<std::string> lines = NamedAreas(Records(board.BoardFile("FILECFG.DAT")));
    std::reverse(lines.begin(), lines.end());
    WriteFileBytes(board.work() + "/FILECFG.IDX", IndexOf(lines));
  }
  d.before = TreeOf(board);
  const std::vector<std::string> lines =
      compress ? NamedAreas(Records(d.before.at("BBS/FILECFG.DAT")))
               : [&] {
                   std::vector<std::string> l = NamedAreas(Records(d.before.at("BBS/FILECFG.DAT")));
                   std::reverse(l.begin(), l.end());
                   return l;
                 }();
  const Tree work = compress ? Exported(d.before, true) : d.before;
  Expected want = Rebuilt(work, lines, menus, compress);
  ToolResult r = board.Run({compress ? "/C" : "/I"}, RunEnv());
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(Differences(TreeOf(board), want.tree), "");
  d.records = Records(work.at("WORK/FILECFG.TMP"));
  d.r = Model(d.records, lines);
  d.menus = menus;
  d.m = RenumberModel(menus, d.records, d.r);
  return d;
}

// The menus as |d| left them: each reference it rewrote names its area's
// new number.
Menus MenusAfter(const RebuildDone& d) {
  std::map<int, int> moved;
  for (size_t k = 0; k < d.r.taken.size(); ++k) moved[static_cast<int>(d.r.taken[k]) + 1] = k + 1;
  Menus out = d.menus;
  for (auto& [name, entries] : out) {
    for (MenuEntry& e : entries) {
      auto to = moved.find(e.area);
      if (e.kind != MenuEntry::kArea || e.area > 255 || to == moved.end() || to->second == e.area) {
        continue;
      }
      e.area = to->second;
      e.number = std::to_string(to->second);
    }
  }
  return out;
}

// TAMBRIEL.RPT of the undo of |d|: each area back to its old number, in
// that order, and each rewritten entry back to its old text.
std::string UndoReport(const RebuildDone& d) {
  std::vector<std::pair<size_t, size_t>> moved;  // old number, number after the rebuild
  for (size_t k = 0; k < d.r.taken.size(); ++k) {
    if (d.r.taken[k] != k) moved.push_back({d.r.taken[k] + 1, k + 1});
  }
  std::sort(moved.begin(), moved.end());
  std::string out;
  for (const auto& [old_area, rebuilt_area] : moved) {
    out += "Area " + std::to_string(rebuilt_area) + " Is Now Area " + std::to_string(old_area) +
           ": " + RecordName(d.records[old_area - 1]) + "\r\n";
  }
  if (out.empty()) out = "No Area Has A New Number\r\n";
  for (const Rewrite& w : d.m.rewrites) {
    out += w.menu + " Entry #" + std::to_string(w.record) + ": \"" + w.after + "\" Is Now \"" +
           w.before + "\"\r\n";
  }
  return out;
}

// The drive after the undo of |d|, from the drive as the undo found it:
// FILECFG.DAT and the menus as before the rebuild, the record gone, the
// undo's report in place of the rebuild's, everything else as it was.
Tree Undone(Tree now, const RebuildDone& d) {
  now["BBS/FILECFG.DAT"] = d.before.at("BBS/FILECFG.DAT");
  for (const auto& [name, entries] : d.menus) {
    const std::string path = "BBS/MENUS/" + name;
    now[path] = d.before.at(path);
  }
  now.erase("BBS/TAMBRIEL.UND");
  now["WORK/TAMBRIEL.RPT"] = UndoReport(d);
  return now;
}

struct UndoCase {
  const char* label;
  bool compress;
  const char* undo;  // the switch, in either case
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.label; }

class UndoAfter : public testing::TestWithParam<UndoCase> {};

TEST_P(UndoAfter, GivesBackTheBoardByteForByte) {
  const UndoCase& c = GetParam();
  Board board;
  Lay(board);
  const RebuildDone d = RunRebuild(board, c.compress);
  ASSERT_FALSE(HasFailure());
  const Tree want = Undone(TreeOf(board), d);

  ToolResult r = board.Run({c.undo}, RunEnv());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen, kUndoneScreen);
  EXPECT_EQ(Differences(TreeOf(board), want), "");

  // One level of undo: the second has nothing to undo and changes nothing.
  const Tree undone = TreeOf(board);
  r = board.Run({c.undo}, RunEnv());
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(r.screen, kReadingScreen +
                          "There Is Nothing To Undo: No Rebuild Left An Undo Record TAMBRIEL.UND\n"
                          "Nothing Has Been Changed\n");
  EXPECT_EQ(Differences(TreeOf(board), undone), "");
}

INSTANTIATE_TEST_SUITE_P(Rebuilds, UndoAfter,
                         testing::Values(UndoCase{"Compress", true, "/U"},
                                         UndoCase{"Import", false, "/U"},
                                         UndoCase{"CompressLowerCase", true, "/u"}),
                         [](const testing::TestParamInfo<UndoCase>& p) { return p.param.label; });

// An export after the rebuild keeps the record; the next rebuild replaces
// it, and the undo then takes back that rebuild alone.
TEST(Undo, AnExportKeepsTheRecordAndTheNextRebuildReplacesIt) {
  Board board;
  Lay(board);
  const RebuildDone first = RunRebuild(board, true);
  ASSERT_FALSE(HasFailure());
  const std::string record = board.BoardFile("TAMBRIEL.UND");
  ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
  EXPECT_EQ(board.BoardFile("TAMBRIEL.UND"), record);
  for (const char* name : {"FILECFG.IDX", "FILECFG.TMP", "TAMBRIEL.NUM"}) {
    std::remove((board.work() + "/" + name).c_str());
  }

  // The compressed board, reordered by /I: its undo gives back the
  // compressed board, not the first one.  (The menus are written anew as
  // the model has them, without the bytes a shorter number left behind.)
  const Menus compressed = MenusAfter(first);
  WriteMenus(board.menus(), compressed);
  const RebuildDone second = RunRebuild(board, false, compressed);
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(board.BoardFile("TAMBRIEL.UND"), record);
  const Tree want = Undone(TreeOf(board), second);
  ToolResult r = board.Run({"/U"}, RunEnv());
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(Differences(TreeOf(board), want), "");
}

// What may have happened to the board since the rebuild.
struct ChangeCase {
  const char* label;
  std::function<void(Board&)> change;
  std::vector<std::string> lines;  // the refusal after the banner and the first progress line
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class UndoRefused : public testing::TestWithParam<ChangeCase> {};

TEST_P(UndoRefused, ChangesNothingAndNamesTheFileThatDiffers) {
  const ChangeCase& c = GetParam();
  Board board;
  Lay(board);
  RunRebuild(board, true);
  ASSERT_FALSE(HasFailure());
  c.change(board);
  const Tree before = TreeOf(board);
  const std::string record = board.BoardFile("TAMBRIEL.UND");

  ToolResult r = board.Run({"/U"}, RunEnv());
  EXPECT_EQ(r.exit_code, 100);
  std::string want = kReadingScreen;
  for (const std::string& line : c.lines) want += WrappedRows(board.OnDrive(line));
  EXPECT_EQ(r.screen, want);
  EXPECT_EQ(Differences(TreeOf(board), before), "");
  EXPECT_EQ(board.BoardFile("TAMBRIEL.UND"), record);
}

// A record as the rebuild left it, rewritten with |edit|.
void EditMenuRecord(const Board& board, const std::string& menu, size_t record,
                    const std::function<void(std::string&)>& edit) {
  const std::string path = board.menus() + "/" + menu;
  std::string bytes = ReadFileBytes(path);
  std::string rec = bytes.substr(record * kMenuSize, kMenuSize);
  edit(rec);
  bytes.replace(record * kMenuSize, kMenuSize, rec);
  WriteFileBytes(path, bytes);
}

const std::string kChanged = "The Last Rebuild Cannot Be Undone: A File Has Changed Since";
const std::string kNothing = "Nothing Has Been Changed";

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoRefused,
    testing::Values(
        ChangeCase{"AreaAdded",
                   [](Board& b) {
                     std::vector<std::string> recs = Records(b.BoardFile("FILECFG.DAT"));
                     recs[150] = AreaRecordBytes("New Area", 9);
                     WriteFileBytes(b.board() + "/FILECFG.DAT", Join(recs));
                   },
                   {kChanged, "C:\\BBS\\filecfg.dat ({C}/BBS/FILECFG.DAT)",
                    "It Does Not Hold The Areas The Rebuild Wrote", kNothing}},
        ChangeCase{"FilecfgPutBackByHand",
                   [](Board& b) {
                     WriteFileBytes(b.board() + "/FILECFG.DAT", b.BoardFile("FILECFG.OLD"));
                   },
                   {kChanged, "C:\\BBS\\filecfg.dat ({C}/BBS/FILECFG.DAT)",
                    "It Does Not Hold The Areas The Rebuild Wrote", kNothing}},
        ChangeCase{"FilecfgGone",
                   [](Board& b) { std::remove((b.board() + "/FILECFG.DAT").c_str()); },
                   {kChanged, "C:\\BBS\\filecfg.dat ({C}/BBS/FILECFG.DAT)", "It Is Missing",
                    kNothing}},
        ChangeCase{"MenuEntryEdited",
                   [](Board& b) {
                     EditMenuRecord(b, "FILES.MNU", 0, [](std::string& rec) { rec[85] = 'X'; });
                   },
                   {kChanged, "{C}/BBS/MENUS/FILES.MNU", "FILES.MNU Is Not As The Rebuild Left It",
                    kNothing}},
        // An edit the rebuild's spans never reached: a byte of a record it
        // left, and an entry added to a menu it did not change, which would
        // hold the new numbers.
        ChangeCase{"MenuEditedOutsideTheRebuildsWrites",
                   [](Board& b) {
                     EditMenuRecord(b, "MAIN.MNU", 3, [](std::string& rec) { rec[1] ^= 1; });
                   },
                   {kChanged, "{C}/BBS/MENUS/MAIN.MNU", "MAIN.MNU Is Not As The Rebuild Left It",
                    kNothing}},
        ChangeCase{"EntryAddedToAMenuTheRebuildLeft",
                   [](Board& b) {
                     const std::string path = b.menus() + "/PLAIN.MNU";
                     WriteFileBytes(path, ReadFileBytes(path) + MenuRecordBytes(1, "/F=2", 7));
                   },
                   {kChanged, "{C}/BBS/MENUS/PLAIN.MNU", "PLAIN.MNU Is Not As The Rebuild Left It",
                    kNothing}},
        // A menu made after the rebuild, from one it renumbered: its
        // entries hold the new numbers, which an undo would not give back.
        ChangeCase{"MenuMadeSince",
                   [](Board& b) {
                     WriteFileBytes(b.menus() + "/NEW.MNU", ReadFileBytes(b.menus() + "/MAIN.MNU"));
                   },
                   {kChanged, "{C}/BBS/MENUS/NEW.MNU",
                    "NEW.MNU Was Made After The Rebuild: Its Entries Use The New Numbers",
                    kNothing}},
        ChangeCase{"MenuCutShort",
                   [](Board& b) {
                     const std::string path = b.menus() + "/MAIN.MNU";
                     WriteFileBytes(path, ReadFileBytes(path).substr(0, 2 * kMenuSize));
                   },
                   {kChanged, "{C}/BBS/MENUS/MAIN.MNU", "MAIN.MNU Is Not As The Rebuild Left It",
                    kNothing}},
        ChangeCase{"MenuGone",
                   [](Board& b) { std::remove((b.menus() + "/FILES.MNU").c_str()); },
                   {kChanged, "{C}/BBS/MENUS/FILES.MNU",
                    "FILES.MNU Was Removed Or Renamed After The Rebuild", kNothing}},
        ChangeCase{"RecordDamaged",
                   [](Board& b) {
                     const std::string path = b.board() + "/TAMBRIEL.UND";
                     std::string bytes = ReadFileBytes(path);
                     bytes.resize(bytes.size() / 2);
                     WriteFileBytes(path, bytes);
                   },
                   {"Not As Expected: TAMBRIEL.UND ({C}/BBS/TAMBRIEL.UND)",
                    "The Undo Record Is Damaged", "Nothing Has Been Changed: Please Rerun"}}),
    [](const testing::TestParamInfo<ChangeCase>& p) { return p.param.label; });

// A menu the undo must write that will not take a write (read-only) stops
// the undo before anything changes, not after FILECFG.DAT was replaced and
// then put back: the board file is the very file it was, the record stays,
// and the error names the menu.
TEST(Undo, ReadOnlyMenuStopsItBeforeAnythingChanges) {
  Board board;
  Lay(board);
  RunRebuild(board, true);
  ASSERT_FALSE(HasFailure());
  const std::string menu = board.menus() + "/MAIN.MNU";
  ASSERT_EQ(::chmod(menu.c_str(), 0444), 0);
  const Tree before = TreeOf(board);
  struct stat filecfg {};
  ASSERT_EQ(::stat((board.board() + "/FILECFG.DAT").c_str(), &filecfg), 0);

  ToolResult r = board.Run({"/U"}, RunEnv());

  EXPECT_EQ(r.exit_code, 5) << r.screen;
  struct stat after {};
  ASSERT_EQ(::stat((board.board() + "/FILECFG.DAT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, filecfg.st_ino) << "FILECFG.DAT was replaced";
  EXPECT_NE(r.screen.find(board.OnDrive("{C}/BBS/MENUS/MAIN.MNU")), std::string::npos)
      << r.screen;
  EXPECT_EQ(Differences(TreeOf(board), before), "");
  ::chmod(menu.c_str(), 0644);
}

// An undo cut short after it put the board back but before it removed its
// record: the next /U finds the board as it was before the rebuild and
// only removes the record.
TEST(Undo, CutShortAfterTheBoardWasBackOnlyTheRecordGoes) {
  Board board;
  Lay(board);
  RunRebuild(board, true);
  ASSERT_FALSE(HasFailure());
  const std::string record = board.BoardFile("TAMBRIEL.UND");
  ASSERT_EQ(board.Run({"/U"}, RunEnv()).exit_code, 0);
  WriteFileBytes(board.board() + "/TAMBRIEL.UND", record);
  Tree want = TreeOf(board);
  want.erase("BBS/TAMBRIEL.UND");

  ToolResult r = board.Run({"/U"}, RunEnv());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen, kReadingScreen +
                          "\nThe Last Rebuild Was Already Undone: FILECFG.DAT And The Menus Are "
                          "As Before It\n"
                          "Its Undo Record TAMBRIEL.UND Has Been Removed\n");
  EXPECT_EQ(Differences(TreeOf(board), want), "");
}

// A rebuild that fails leaves the record of the rebuild before it, and
// that one still undoes.
TEST(Undo, AFailedRebuildLeavesTheRecordOfTheOneBefore) {
  Board board;
  Lay(board);
  const RebuildDone first = RunRebuild(board, true);
  ASSERT_FALSE(HasFailure());
  const std::string record = board.BoardFile("TAMBRIEL.UND");
  ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
  WriteFileBytes(board.work() + "/FILECFG.IDX", IndexOf({"No Such Area"}));
  EXPECT_EQ(board.Run({"/I"}, RunEnv()).exit_code, 100);
  EXPECT_EQ(board.BoardFile("TAMBRIEL.UND"), record);
  std::remove((board.work() + "/FILECFG.BAK").c_str());

  const Tree want = Undone(TreeOf(board), first);
  ToolResult r = board.Run({"/U"}, RunEnv());
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(Differences(TreeOf(board), want), "");
}

}  // namespace
