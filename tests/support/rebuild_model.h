// What a rebuild (/I, or the second half of /C) must leave behind, worked
// out from the board alone: which record each index line takes, the new
// FILECFG.DAT, every menu file, MENUS.ERR and the screen.  The tests of
// the import and the compress compare the program's files against this
// model, never against its own output.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "areadata/records.h"
#include "support/board.h"
#include "support/files.h"
#include "support/screens.h"

namespace rebuild {

constexpr size_t kAreaSize = tambriel::kAreaRecordSize;
constexpr size_t kMenuSize = tambriel::kMenuRecordSize;
constexpr int kAreas = tambriel::kBoardAreas;
constexpr char kContact[] = "Mail the sysop of the test board";

// Every run gets a known contact line, so MENUS.ERR can be predicted.
inline std::vector<std::string> RunEnv() { return {std::string("TAMBRIEL_CONTACT=") + kContact}; }

// ---------------------------------------------------------------- screens

inline const std::string kHead =
    "\nTambriel V 1.00\n\n"
    "▬ Re-Creating :  FILECFG.DAT\n"
    "▬ Reading     :  FILECFG.IDX\n"
    "▬ Searching   :  FILECFG.TMP\n";
// Rows 7 to 9 stay empty: "Working..." and what replaces it sit on row 10.
inline const std::string kRow10 = kHead + "\n\n\n";
inline const std::string kFillerLine = "Writing Out Blank Records Until 200 Records.";
inline const std::string kReportLine =
    "► Error Processing Menu Record! See File MENUS.ERR For More Information\n";

inline std::string RebuiltScreen(size_t reports) {
  std::string s = kRow10 + kFillerLine + "\n▬ Updating Menu Files\n";
  for (size_t i = 0; i < reports; ++i) s += kReportLine;
  return s + "\nTAMBRIEL.RPT Lists The Areas And Menu Entries That Moved\n"
             "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories\n";
}

// The line a restore ends with: where the edit went (outside /C, where the
// index is the operator's), and whether the backup took FILECFG.DAT's place.
inline std::string RestoredLine(bool put_back, bool compress) {
  const std::string filecfg =
      put_back ? "FILECFG.DAT Was Put Back From FILECFG.OLD" : "FILECFG.DAT Was Never Changed";
  return (compress ? filecfg : "Your Edit Is Kept As FILECFG.BAK; " + filecfg) + "\n";
}

inline std::string MissingNameScreen(const std::string& line, bool named_twice = false,
                                     bool put_back = true, bool compress = false) {
  return kRow10 + WrappedRows("Area: \"" + line + "\" Not Found In FILECFG.DAT") +
         "Probable Cause Is Area Name Change While Editing FILECFG.IDX\n"
         "The Original FILECFG.DAT Has Been Restored\n\n"
         "Run TAMBRIEL /O and Re-Edit FILECFG.IDX\n" +
         (named_twice ? "That Name Is In FILECFG.DAT, But An Earlier Line Of FILECFG.IDX Took It\n"
                      : "") +
         RestoredLine(put_back, compress);
}

inline const std::string kAddNoArea =
    "\nYou may not Add, Delete or Change Area Names\n"
    "Please Re Run TAMBRIEL /O And ReEdit FILECFG.IDX\n";

// The restore after the index placed |placed| areas where the count file
// says |counted|.
inline std::string CountMismatchScreen(size_t placed, int counted, bool put_back = true,
                                       bool compress = false) {
  return kRow10 + kFillerLine +
         "\nThe Number Of New Areas Does Not Equal The Number Of Old Areas\n"
         "FILECFG.IDX Names " + std::to_string(placed) + " Areas; TAMBRIEL.NUM Says " +
         std::to_string(counted) + "\n" + kAddNoArea + RestoredLine(put_back, compress);
}

// The restore after the counts agree but the named area |shown| (as the
// screen shows its name) found no line.
inline std::string UnplacedAreaScreen(const std::string& shown, bool put_back = true,
                                      bool compress = false) {
  return kRow10 + kFillerLine + "\n" +
         WrappedRows("Area: \"" + shown + "\" Of FILECFG.DAT Has No Line In FILECFG.IDX") +
         kAddNoArea + RestoredLine(put_back, compress);
}

// The run-time error report starts where the cursor stands and names the
// failing operation by a location that differs from build to build.
inline std::string MaskLocation(std::string screen) {
  const std::string at = " at ";
  size_t p = screen.rfind(at);
  if (p != std::string::npos && screen.size() >= p + at.size() + 10 &&
      screen[p + at.size() + 4] == ':') {
    screen.replace(p + at.size(), 9, "####:####");
  }
  return screen;
}

inline std::string RuntimeErrorText(int code) {
  std::string n = std::to_string(code);
  return "Runtime error " + std::string(3 - n.size(), '0') + n + " at ####:####.\n";
}

// |text| with every "{C}" replaced by the drive's folder.
inline std::string OnDrive(const std::string& text, const Board& board) {
  return board.OnDrive(text);
}

// The run-time error ending of a run that has begun on the board and
// changed nothing: |lines| that say what failed, each on a line of its own
// ("{C}" stands for the drive's folder), and that nothing has changed.
// |glued| when the screen's output position was not at the start of a
// row: the lines begin on the next one.
inline std::string FailureText(const Board& board, const std::vector<std::string>& lines,
                               int code, bool glued = false) {
  std::string out = glued ? "\n" : "";
  for (const std::string& line : lines) out += WrappedRows(OnDrive(line, board));
  return out + "Nothing Has Been Changed\n" + RuntimeErrorText(code);
}

// ---------------------------------------------------------------- files

// Every regular file of the drive, by path relative to its root.
using Tree = std::map<std::string, std::string>;

// What stands for the undo record in a tree: its bytes are the program's
// own encoding, proved by the undo tests putting the board back from it.
inline const std::string kUndoRecord = "<undo record>";

inline bool IsUndoRecord(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1) == "TAMBRIEL.UND";
}

inline Tree TreeOf(const Board& board) {
  Tree tree;
  for (auto& [path, bytes] : SnapshotTree(board.root())) {
    tree[path] = IsUndoRecord(path) ? kUndoRecord : bytes;
  }
  return tree;
}

// The paths whose bytes differ between two trees, one a line: "" when they
// are the same.
inline std::string Differences(const Tree& a, const Tree& b) {
  return TreeDifferences({a.begin(), a.end()}, {b.begin(), b.end()});
}

inline std::vector<std::string> Records(const std::string& bytes) {
  return SplitRecords(bytes, kAreaSize);
}

inline std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}

// ---------------------------------------------------------------- menus

// One menu entry's data text, and what kind of area reference it holds.
struct MenuEntry {
  enum Kind { kPlain, kArea, kUnreadable } kind = kPlain;
  std::string head;    // kArea: the text up to the number; otherwise the whole text
  std::string number;  // kArea: the number as written ("12", "$1F", "007")
  std::string tail;    // kArea: what follows the number
  int area = 0;        // kArea: the area it names

  std::string Text() const { return head + number + tail; }
};

// Text that holds no area reference, or one that means no area (/F=*).
inline MenuEntry Plain(std::string text) { return {MenuEntry::kPlain, std::move(text), "", "", 0}; }
// A reference the renumbering cannot read: reported, never changed.
inline MenuEntry Unreadable(std::string text) {
  return {MenuEntry::kUnreadable, std::move(text), "", "", 0};
}
// "<before>/F=<number><after>"; |after| must be empty or start with a blank.
inline MenuEntry AreaRef(int area, std::string before = "", std::string after = "",
                         std::string marker = "/F=", std::string number = "") {
  if (number.empty()) number = std::to_string(area);
  return {MenuEntry::kArea, std::move(before) + std::move(marker), std::move(number),
          std::move(after), area};
}

using Menus = std::map<std::string, std::vector<MenuEntry>>;  // file name -> records

inline std::vector<std::string> Texts(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> texts;
  for (const MenuEntry& e : entries) texts.push_back(e.Text());
  return texts;
}

inline void WriteMenus(const std::string& folder, const Menus& menus) {
  for (const auto& [name, entries] : menus) {
    WriteFileBytes(folder + "/" + name, MenuFileBytes(Texts(entries)));
  }
}

// ---------------------------------------------------------------- the rebuild

struct Rebuild {
  std::optional<std::string> missing;  // the first line that found no record
  std::vector<size_t> taken;           // positions in the work copy, in index order
  std::string filecfg;                 // the new FILECFG.DAT
  std::vector<bool> is_taken;          // by position
};

// Each line takes the first record of exactly its name that no earlier line
// took; the file is filled to 200 records with area 200 when that is blank,
// else with the first blank area, else with zeros.
inline Rebuild Model(const std::vector<std::string>& records,
                     const std::vector<std::string>& lines) {
  Rebuild r;
  r.is_taken.assign(records.size(), false);
  for (const std::string& line : lines) {
    size_t i = 0;
    while (i < records.size() && (r.is_taken[i] || RecordName(records[i]) != line)) ++i;
    if (i == records.size()) {
      r.missing = line;
      return r;
    }
    r.is_taken[i] = true;
    r.taken.push_back(i);
    r.filecfg += records[i];
  }
  std::string filler(kAreaSize, '\0');
  if (records.size() >= kAreas && records[kAreas - 1][0] == 0) {
    filler = records[kAreas - 1];
  } else {
    for (const std::string& rec : records) {
      if (rec[0] == 0) {
        filler = rec;
        break;
      }
    }
  }
  for (size_t n = r.taken.size(); n < kAreas; ++n) r.filecfg += filler;
  return r;
}

// The screen of a rebuild from |lines| that would add or lose an area: the
// count mismatch where |counted|, the count file's number (none in /C),
// differs from the areas the lines place, else the first named area no
// line took.
inline std::string LostAreaScreen(const std::vector<std::string>& records,
                                  const std::vector<std::string>& lines,
                                  std::optional<int> counted, bool put_back,
                                  bool compress = false) {
  const Rebuild r = Model(records, lines);
  const int placed = static_cast<int>(r.taken.size());
  if (counted && static_cast<int16_t>(*counted) != placed) {
    return CountMismatchScreen(r.taken.size(), static_cast<int16_t>(*counted), put_back, compress);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i][0] != 0 && !r.is_taken[i]) {
      return UnplacedAreaScreen(RecordName(records[i]), put_back, compress);
    }
  }
  return "(a rebuild that loses no area)";
}

// Every named area of the board, in area order, each name cut to the 66
// characters an index line holds: the index an export writes.
inline std::vector<std::string> NamedAreas(const std::vector<std::string>& records) {
  std::vector<std::string> names;
  for (const std::string& rec : records) {
    if (rec[0] != 0) names.push_back(RecordName(rec).substr(0, 66));
  }
  return names;
}

inline std::string IndexOf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct Report {
  std::string menu;
  size_t record;
  std::string text;
  std::string why;  // as TAMBRIEL.RPT gives it
};

struct Rewrite {
  std::string menu;
  size_t record;
  std::string before, after;
};

struct MenuOutcome {
  std::map<std::string, std::string> files;  // name -> bytes after the rebuild
  std::vector<Report> reports;               // in file and record order
  std::vector<Rewrite> rewrites;             // in file and record order
};

// A menu record whose text was rewritten: the new length and characters,
// every other byte as it was (the old characters behind a shorter text too).
inline std::string WithText(std::string record, const std::string& text) {
  record[84] = static_cast<char>(text.size());
  record.replace(85, text.size(), text);
  return record;
}

// What the renumbering does to the menus after |r| was built from |records|:
// a reference to a named area follows that area to its new number (up to
// area 255, the most a menu reference is read as naming); one to a blank
// area that no line took is reported, and so is one to a named area past
// 255, which would name another area, or none, if it stayed, and one past
// the board file's last record, which names no area; anything else stays.
inline MenuOutcome RenumberModel(const Menus& menus, const std::vector<std::string>& records,
                                 const Rebuild& r) {
  std::map<size_t, size_t> new_number;  // old area -> new area
  for (size_t k = 0; k < r.taken.size(); ++k) new_number[r.taken[k] + 1] = k + 1;
  MenuOutcome out;
  for (const auto& [name, entries] : menus) {
    std::string bytes;
    for (size_t i = 0; i < entries.size(); ++i) {
      const MenuEntry& e = entries[i];
      std::string record =
          MenuRecordBytes(static_cast<uint8_t>(i + 1), e.Text(), static_cast<int>(i) + 1);
      const size_t area = static_cast<size_t>(e.area);
      const bool untaken_blank = e.kind == MenuEntry::kArea && area >= 1 &&
                                 area <= records.size() && records[area - 1][0] == 0 &&
                                 !r.is_taken[area - 1];
      const bool named_past_the_map = e.kind == MenuEntry::kArea && area > 255 &&
                                      area <= records.size() && records[area - 1][0] != 0;
      const bool past_the_end = e.kind == MenuEntry::kArea && area > records.size();
      const std::string number = "Area " + std::to_string(area);
      if (e.kind == MenuEntry::kUnreadable) {
        out.reports.push_back({name, i, e.Text(), "Its Reference Cannot Be Read"});
      } else if (untaken_blank) {
        out.reports.push_back({name, i, e.Text(), number + " Is Blank"});
      } else if (named_past_the_map) {
        out.reports.push_back(
            {name, i, e.Text(), number + " Moves, And A Menu Cannot Name An Area Past 255"});
      } else if (past_the_end) {
        out.reports.push_back(
            {name, i, e.Text(), number + " Is Past The Last Record: It Names No Area"});
      } else if (e.kind == MenuEntry::kArea && area <= 255 && new_number.count(area) &&
                 new_number[area] != area) {
        const std::string after = e.head + std::to_string(new_number[area]) + e.tail;
        out.rewrites.push_back({name, i, e.Text(), after});
        record = WithText(record, after);
      }
      bytes += record;
    }
    out.files[name] = bytes;
  }
  return out;
}

inline std::string ErrorLog(const std::vector<Report>& reports) {
  std::string log =
      "\r\nThe Following Menu Records Could Not Be Processed.\r\n"
      "Please Attempt To Correct These Errors And Rerun The Program\r\n\r\n"
      "If Errors Persist Please Send Offending Menu To: \r\n" +
      std::string(kContact) + "\r\n";
  for (const Report& rep : reports) {
    log += "\r\nError On Menu:" + rep.menu + "\r\nError On Menu Entry #" +
           std::to_string(rep.record) + "\r\nError On Type:" + std::to_string(rep.record + 1) +
           "\r\nCurrent Data :" + rep.text + "\r\n\r\n";
  }
  return log;
}

// TAMBRIEL.RPT after |r| was built from |records| and renumbered the menus
// as |m| says: each area that moved, in its new order, each rewritten
// entry, each reported one.
inline std::string ReportOf(const std::vector<std::string>& records, const Rebuild& r,
                            const MenuOutcome& m) {
  std::string out;
  for (size_t k = 0; k < r.taken.size(); ++k) {
    if (r.taken[k] == k) continue;
    out += "Area " + std::to_string(r.taken[k] + 1) + " Is Now Area " + std::to_string(k + 1) +
           ": " + RecordName(records[r.taken[k]]) + "\r\n";
  }
  if (out.empty()) out = "No Area Has A New Number\r\n";
  for (const Rewrite& w : m.rewrites) {
    out += w.menu + " Entry #" + std::to_string(w.record) + ": \"" + w.before + "\" Is Now \"" +
           w.after + "\"\r\n";
  }
  for (const Report& rep : m.reports) {
    out += rep.menu + " Entry #" + std::to_string(rep.record) + " Left As It Is (" + rep.why +
           "), See MENUS.ERR: \"" + rep.text + "\"\r\n";
  }
  return out;
}

// The drive after an export from the drive as it found it: the backup and
// the work copy of every whole record, the index of the named areas, and
// outside /C the count file.
inline Tree Exported(Tree before, bool compress) {
  const std::vector<std::string> records = Records(before.at("BBS/FILECFG.DAT"));
  const std::vector<std::string> names = NamedAreas(records);
  before["BBS/FILECFG.OLD"] = Join(records);
  before["WORK/FILECFG.TMP"] = Join(records);
  before["WORK/FILECFG.IDX"] = IndexOf(names);
  if (!compress) before["WORK/TAMBRIEL.NUM"] = std::to_string(names.size()) + "\r\n";
  return before;
}

struct Expected {
  Tree tree;
  std::string screen;
};

// The drive after a good rebuild from |lines|, from the drive as the
// rebuild found it: FILECFG.DAT rebuilt, the backup kept, the menus in
// |menu_dir| (relative to the drive, "" for its root) renumbered, MENUS.ERR in WORK when
// something was reported, the report in WORK, the undo record in BBS, the
// index, the work copy and (outside /C) the count file gone.
inline Expected Rebuilt(Tree before, const std::vector<std::string>& lines, const Menus& menus,
                        bool compress, const std::string& menu_dir = "BBS/MENUS") {
  const std::vector<std::string> records = Records(before.at("WORK/FILECFG.TMP"));
  const Rebuild r = Model(records, lines);
  before["BBS/FILECFG.DAT"] = r.filecfg;
  MenuOutcome m = RenumberModel(menus, records, r);
  for (const auto& [name, bytes] : m.files) {
    before[menu_dir.empty() ? name : menu_dir + "/" + name] = bytes;
  }
  if (!m.reports.empty()) before["WORK/MENUS.ERR"] = ErrorLog(m.reports);
  before["WORK/TAMBRIEL.RPT"] = ReportOf(records, r, m);
  before["BBS/TAMBRIEL.UND"] = kUndoRecord;
  before.erase("WORK/FILECFG.IDX");
  before.erase("WORK/FILECFG.TMP");
  if (!compress) before.erase("WORK/TAMBRIEL.NUM");
  return {before, RebuiltScreen(m.reports.size())};
}

// Whether a restore moves the backup back: only when it holds what
// FILECFG.DAT holds.
inline bool BackupMovesBack(const Tree& before) {
  auto old = before.find("BBS/FILECFG.OLD");
  return old != before.end() && Records(old->second) == Records(before.at("BBS/FILECFG.DAT"));
}

// Whether a line that found no record names one an earlier line took.
inline bool NamedTwice(const std::vector<std::string>& records, const std::string& line) {
  for (const std::string& rec : records) {
    if (RecordName(rec) == line) return true;
  }
  return false;
}

// The drive after either restore, from the drive as the rebuild found it:
// the backup moved back over FILECFG.DAT when it holds the same records,
// the index kept as FILECFG.BAK outside /C (gone in /C), the work copy
// gone, and the count file too unless kept.
inline Tree RestoredTree(Tree before, bool keep_count_file, bool compress = false) {
  if (BackupMovesBack(before)) {
    before["BBS/FILECFG.DAT"] = before.at("BBS/FILECFG.OLD");
    before.erase("BBS/FILECFG.OLD");
  }
  if (!compress) before["WORK/FILECFG.BAK"] = before.at("WORK/FILECFG.IDX");
  before.erase("WORK/FILECFG.IDX");
  before.erase("WORK/FILECFG.TMP");
  if (!keep_count_file) before.erase("WORK/TAMBRIEL.NUM");
  return before;
}

}  // namespace rebuild
