// TAMBRIEL.RPT and MENUS.ERR as the one writer of both makes them from a
// change: every line whatever the lengths of its menu's name and texts;
// the areas that moved named as the old board file named them; MENUS.ERR
// only for a rebuild that reports something, written beside an older one
// and put in its place only when it is closed whole.
#include "board/change_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areadata/records.h"
#include "dos/dos_error.h"
#include "support/board.h"
#include "support/drive_c.h"
#include "support/files.h"
#include "support/status_expect.h"

using namespace tambriel;
using tambriel::test::FailsWith;
using tambriel::test::IsOk;

namespace {

// The lines as the report's format reads, put together the plain way.
std::string RewriteLine(const std::string& menu, int64_t record, const std::string& before,
                        const std::string& after) {
  return menu + " Entry #" + std::to_string(record) + ": \"" + before + "\" Is Now \"" + after +
         "\"\r\n";
}

std::string ReportedLine(const std::string& menu, int64_t record, const std::string& text) {
  return menu + " Entry #" + std::to_string(record) +
         " Left As It Is (Its Reference Cannot Be Read), See MENUS.ERR: \"" + text + "\"\r\n";
}

std::string LogHeader(const std::string& contact) {
  return "\r\nThe Following Menu Records Could Not Be Processed.\r\n"
         "Please Attempt To Correct These Errors And Rerun The Program\r\n\r\n"
         "If Errors Persist Please Send Offending Menu To: \r\n" +
         contact + "\r\n";
}

std::string LogEntry(const std::string& menu, int64_t record, int type, const std::string& text) {
  return "\r\nError On Menu:" + menu + "\r\nError On Menu Entry #" + std::to_string(record) +
         "\r\nError On Type:" + std::to_string(type) + "\r\nCurrent Data :" + text + "\r\n\r\n";
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct LineCase {
  const char* what;
  std::string menu;
  int64_t record;
  std::string before;
  std::string after;
};

class ChangeReportTest : public tambriel::test::OnDriveC {
 protected:
  // A change of one menu that reports |reported|; FILECFG.DAT before it
  // holds the areas of |names|.
  BoardChange Change(const std::string& menu, int64_t reported, const std::string& text,
                     ChangeMaker maker = ChangeMaker::kRebuild) {
    BoardChange c;
    c.maker = maker;
    MenuChange m;
    m.name = menu;
    if (reported >= 0) m.reports.Add(reported, 7, text);
    c.menus.push_back(std::move(m));
    return c;
  }
};

TEST_F(ChangeReportTest, EveryLineIsWholeWhateverItsLength) {
  const std::string text80 = "/F=12 " + std::string(74, 'x');
  const LineCase cases[] = {
      {"a short name", "MAIN.MNU", 0, "/F=12", "/F=9"},
      {"the longest name a folder holds", std::string(251, 'M') + ".MNU", 199, text80,
       "/F=9 " + std::string(75, 'y')},
      // Longer than any line the report makes in place.
      {"a name longer than any folder holds", std::string(600, 'N') + ".MNU", 1234567, text80,
       text80},
      {"empty texts", "E.MNU", 7, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile report(dos_, At("TAMBRIEL.RPT"));
    TextFile log(dos_, At("MENUS.ERR"));
    ChangeReport writer(report, log, "contact");
    const BoardChange change = Change(c.menu, c.record, c.before);
    ASSERT_TRUE(IsOk(writer.Begin(change)));
    ASSERT_TRUE(IsOk(writer.Rewritten(change.menus[0], c.record, c.before, c.after)));
    ASSERT_TRUE(IsOk(writer.Rewritten(change.menus[0], c.record + 1, c.after, c.before)));
    ASSERT_TRUE(IsOk(writer.Proved(change)));
    ASSERT_TRUE(IsOk(report.Close()));
    ASSERT_TRUE(IsOk(log.Close()));
    EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.RPT")),
              "No Area Has A New Number\r\n" + RewriteLine(c.menu, c.record, c.before, c.after) +
                  RewriteLine(c.menu, c.record + 1, c.after, c.before) +
                  ReportedLine(c.menu, c.record, c.before));
    EXPECT_EQ(ReadFileBytes(Host("MENUS.ERR")),
              LogHeader("contact") + LogEntry(c.menu, c.record, 7, c.before));
  }
}

// The areas that moved, each named as FILECFG.DAT named it before the
// change, in the map's order; those the map leaves where they were are not
// listed.
TEST_F(ChangeReportTest, AreasAreNamedAsTheOldBoardFileNamedThem) {
  BoardChange c = Change("MAIN.MNU", -1, "");
  c.filecfg.before = Bytes(FilecfgBytes({"", "Games", "", "Files"}));
  c.map = {{2, 1}, {4, 2}, {3, 3}};
  TextFile report(dos_, At("TAMBRIEL.RPT"));
  TextFile log(dos_, At("MENUS.ERR"));
  ChangeReport writer(report, log, "contact");

  ASSERT_TRUE(IsOk(writer.Begin(c)));
  ASSERT_TRUE(IsOk(writer.Proved(c)));
  ASSERT_TRUE(IsOk(report.Close()));

  EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.RPT")),
            "Area 2 Is Now Area 1: Games\r\nArea 4 Is Now Area 2: Files\r\n");
  EXPECT_FALSE(log.is_open());
  EXPECT_FALSE(FileExists(Host("MENUS.ERR")));
}

// Each entry left alone says why in the report; MENUS.ERR keeps its own
// lines, whatever the reason.
TEST_F(ChangeReportTest, EachEntryLeftAloneSaysWhy) {
  struct Case {
    ReportReason reason;
    int area;
    const char* why;
  };
  const Case cases[] = {
      {ReportReason::kUnreadable, 0, "Its Reference Cannot Be Read"},
      {ReportReason::kBlankArea, 7, "Area 7 Is Blank"},
      {ReportReason::kPastLastRecord, 250, "Area 250 Is Past The Last Record: It Names No Area"},
      {ReportReason::kPastTheMap, 300, "Area 300 Moves, And A Menu Cannot Name An Area Past 255"},
      {ReportReason::kNoRoom, 123, "The New Number Of Area 123 Does Not Fit In The Entry"},
  };
  BoardChange change = Change("MAIN.MNU", -1, "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    change.menus[0].reports.Add(static_cast<int64_t>(i), 3, "/F=x", cases[i].reason,
                                cases[i].area);
  }
  TextFile report(dos_, At("TAMBRIEL.RPT"));
  TextFile log(dos_, At("MENUS.ERR"));
  ChangeReport writer(report, log, "contact");
  ASSERT_TRUE(IsOk(writer.Begin(change)));
  ASSERT_TRUE(IsOk(writer.Proved(change)));
  ASSERT_TRUE(IsOk(report.Close()));
  ASSERT_TRUE(IsOk(log.Close()));

  std::string want_report = "No Area Has A New Number\r\n";
  std::string want_log = LogHeader("contact");
  for (size_t i = 0; i < std::size(cases); ++i) {
    want_report += "MAIN.MNU Entry #" + std::to_string(i) + " Left As It Is (" + cases[i].why +
                   "), See MENUS.ERR: \"/F=x\"\r\n";
    want_log += LogEntry("MAIN.MNU", static_cast<int64_t>(i), 3, "/F=x");
  }
  EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.RPT")), want_report);
  EXPECT_EQ(ReadFileBytes(Host("MENUS.ERR")), want_log);
}

// A control byte in a name or an entry (an escape, a line break) would act
// on the terminal that shows the report, or break its lines: each is shown
// as \xNN, every other byte as it is.  MENUS.ERR keeps the entry's bytes.
TEST_F(ChangeReportTest, ControlBytesAreShownEscaped) {
  const std::string menu = "A\x1B[2JB\nC.MNU";
  BoardChange change = Change(menu, 4, "Go\r\n/F=x\x7F");
  change.filecfg.before = Bytes(FilecfgBytes({"Ga\tmes", "Files \xE9"}));
  change.map = {{2, 1}, {1, 2}};
  TextFile report(dos_, At("TAMBRIEL.RPT"));
  TextFile log(dos_, At("MENUS.ERR"));
  ChangeReport writer(report, log, "contact");
  ASSERT_TRUE(IsOk(writer.Begin(change)));
  ASSERT_TRUE(IsOk(writer.Rewritten(change.menus[0], 2, "/F=1\x01", "/F=2\x01")));
  ASSERT_TRUE(IsOk(writer.Proved(change)));
  ASSERT_TRUE(IsOk(report.Close()));
  ASSERT_TRUE(IsOk(log.Close()));

  const std::string shown = "A\\x1B[2JB\\x0AC.MNU";
  EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.RPT")),
            "Area 2 Is Now Area 1: Files \xE9\r\n"
            "Area 1 Is Now Area 2: Ga\\x09mes\r\n" +
                shown + " Entry #2: \"/F=1\\x01\" Is Now \"/F=2\\x01\"\r\n" + shown +
                " Entry #4 Left As It Is (Its Reference Cannot Be Read), See MENUS.ERR: "
                "\"Go\\x0D\\x0A/F=x\\x7F\"\r\n");
  EXPECT_EQ(ReadFileBytes(Host("MENUS.ERR")),
            LogHeader("contact") + LogEntry(menu, 4, 7, "Go\r\n/F=x\x7F"));
}

// An older log stays as it is when there is nothing to report, and when
// the change is an undo, which reports nothing of its own; one made is
// written beside the old one and takes its place only when it is closed
// whole: one dropped, as the log of a rebuild that is put back is, or one
// that cannot be written out, leaves the old MENUS.ERR (or none).
TEST_F(ChangeReportTest, AnOlderLogStaysUntilANewOneIsClosedWhole) {
  enum class End { kClosed, kDropped, kWriteFails };
  struct Case {
    const char* label;
    bool older;
    bool reports;
    ChangeMaker maker;
    End end;
  };
  const Case cases[] = {
      {"Closed", true, true, ChangeMaker::kRebuild, End::kClosed},
      {"ClosedWithoutOlder", false, true, ChangeMaker::kRebuild, End::kClosed},
      {"Dropped", true, true, ChangeMaker::kRebuild, End::kDropped},
      {"WriteFails", true, true, ChangeMaker::kRebuild, End::kWriteFails},
      {"NothingToReport", true, false, ChangeMaker::kRebuild, End::kClosed},
      {"AnUndo", true, true, ChangeMaker::kUndo, End::kClosed},
  };
  const std::string older = "An older log\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(Host("MENUS.ERR").c_str());
    ::unlink(Host("TAMBRIEL.RPT").c_str());
    if (c.older) WriteFileBytes(Host("MENUS.ERR"), older);
    const BoardChange change = Change("MAIN.MNU", c.reports ? 1 : -1, "/F=", c.maker);
    const bool made = c.reports && c.maker == ChangeMaker::kRebuild;
    {
      TextFile report(dos_, At("TAMBRIEL.RPT"));
      TextFile log(dos_, At("MENUS.ERR"));
      ChangeReport writer(report, log, "contact");
      ASSERT_TRUE(IsOk(writer.Begin(change)));
      if (c.end == End::kWriteFails) {
        // Both are written out before the commit: a failure there is
        // theirs, and the run, which then ends, puts neither in place.
        disk_.FailNth(test::Call::kWriteAt, 1, ENOSPC, true);
        EXPECT_TRUE(FailsWith(writer.Proved(change), doserr::kDiskWrite, Op::kWrite));
        disk_.FailNth(test::Call::kWriteAt, 1 << 30, ENOSPC);
      } else {
        ASSERT_TRUE(IsOk(writer.Proved(change)));
        EXPECT_EQ(log.is_open(), made);
        // Written beside it, the old one as it was.
        if (c.older) {
          EXPECT_EQ(ReadFileBytes(Host("MENUS.ERR")), older);
        }
        if (c.end == End::kClosed) {
          if (log.is_open()) {
            ASSERT_TRUE(IsOk(log.Close()));
          }
          ASSERT_TRUE(IsOk(report.Close()));
        }
      }
    }
    const bool replaced = made && c.end == End::kClosed;
    EXPECT_EQ(FileExists(Host("MENUS.ERR")), c.older || replaced);
    if (replaced) {
      EXPECT_EQ(ReadFileBytes(Host("MENUS.ERR")), LogHeader("contact") + LogEntry("MAIN.MNU", 1, 7, "/F="));
    } else if (c.older) {
      EXPECT_EQ(ReadFileBytes(Host("MENUS.ERR")), older);
    }
    // Nothing is left beside them.
    for (const std::string& name : ListNames(dir_.path())) {
      EXPECT_NE(name.rfind("TAMBRIEL.$", 0), 0u) << name;
    }
  }
}

}  // namespace
