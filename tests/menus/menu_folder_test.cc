// The renumbering run over real menu folders: every menu file, MENUS.ERR
// and the screen checked byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/pipe_capture.h"
#include "console/row_text.h"
#include "dos/dos.h"
#include "driver/endings.h"
#include "menus/renumber_menus.h"
#include "support/board.h"
#include "support/files.h"

namespace {

constexpr char kContact[] = "Ask The Board's Operator";
constexpr char kReportLine[] =
    "\x10 Error Processing Menu Record! See File MENUS.ERR For More Information";

std::string Header() {
  return std::string("\r\n") +
         "The Following Menu Records Could Not Be Processed.\r\n"
         "Please Attempt To Correct These Errors And Rerun The Program\r\n"
         "\r\n"
         "If Errors Persist Please Send Offending Menu To: \r\n" +
         kContact + "\r\n";
}

std::string Entry(const std::string& menu, int record, int type, const std::string& text) {
  return "\r\nError On Menu:" + menu + "\r\nError On Menu Entry #" + std::to_string(record) +
         "\r\nError On Type:" + std::to_string(type) + "\r\nCurrent Data :" + text + "\r\n\r\n";
}

// A terminal console into a pipe: the screen model as usual, and the bells
// on the wire where a test can count them.
ConsoleOptions TerminalInto(int fd) {
  ConsoleOptions options;
  options.terminal = true;
  options.colour = false;
  options.fd = fd;
  options.beep_pause = false;
  return options;
}

class MenuFolderTest : public ::testing::Test {
 protected:
  MenuFolderTest() {
    MakeDir(menus_);
    MakeDir(work_);
  }

  void WriteMenu(const std::string& name, const std::string& bytes) {
    WriteFileBytes(menus_ + "/" + name, bytes);
  }
  std::string Menu(const std::string& name) const { return ReadFileBytes(menus_ + "/" + name); }
  std::string Log() const { return ReadFileBytes(work_ + "/MENUS.ERR"); }
  bool LogExists() const { return FileExists(work_ + "/MENUS.ERR"); }

  RenumberContext Context() const {
    RenumberContext context;
    context.map = &map_;
    context.count = count_ < 0 ? static_cast<int>(map_.size()) : count_;
    context.untaken_blank = untaken_;
    return context;
  }
  void Renumber() { RenumberMenus(dos_, console_, menus_, Context(), work_, kContact); }

  // The screen's rows down to the last one that shows anything.
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= console_.screen().rows(); ++r) rows.push_back(RowText(console_.screen(), r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  int Beeps() {
    std::string wire = tty_.Take();
    return static_cast<int>(std::count(wire.begin(), wire.end(), '\a'));
  }

  TempDir dir_;
  std::string menus_ = dir_.Sub("MENUS");
  std::string work_ = dir_.Sub("WORK");
  RealDisk disk_;
  // The menu folder is current while the menus are renumbered; the log
  // still belongs in the start folder.
  Dos dos_{disk_, DriveMap{}, menus_};
  PipeCapture tty_;
  Console console_{TerminalInto(tty_.fd())};
  RenumberMap map_ = {{5, 12}};
  int count_ = -1;
  std::vector<bool> untaken_;
};

TEST_F(MenuFolderTest, TwoReportsShareOneHeader) {
  WriteMenu("A.MNU", MenuFileBytes({"/F=", "/F=5"}));
  WriteMenu("b.mnu", MenuFileBytes({"Main Menu", "Go /F=12x"}));

  Renumber();

  EXPECT_EQ(Menu("A.MNU"), MenuFileBytes({"/F=", "/F=12"}));
  EXPECT_EQ(Menu("b.mnu"), MenuFileBytes({"Main Menu", "Go /F=12x"}));
  EXPECT_EQ(Log(),
            "\r\n"
            "The Following Menu Records Could Not Be Processed.\r\n"
            "Please Attempt To Correct These Errors And Rerun The Program\r\n"
            "\r\n"
            "If Errors Persist Please Send Offending Menu To: \r\n"
            "Ask The Board's Operator\r\n"
            "\r\n"
            "Error On Menu:A.MNU\r\n"
            "Error On Menu Entry #0\r\n"
            "Error On Type:1\r\n"
            "Current Data :/F=\r\n"
            "\r\n"
            "\r\n"
            "Error On Menu:b.mnu\r\n"
            "Error On Menu Entry #1\r\n"
            "Error On Type:2\r\n"
            "Current Data :Go /F=12x\r\n"
            "\r\n");
  EXPECT_EQ(Shown(), (std::vector<std::string>{kReportLine, kReportLine}));
  const Screen& screen = console_.screen();
  for (int row : {1, 2}) {
    for (int column = 1; column <= 71; ++column) EXPECT_EQ(screen.At(column, row).attribute, 11);
  }
  EXPECT_EQ(screen.attribute(), 7);
  EXPECT_EQ(Beeps(), 2);
}

TEST_F(MenuFolderTest, OlderLogKeptWithoutReportsAndReplacedAtTheFirst) {
  const std::string older = "An older log\r\n";
  WriteFileBytes(work_ + "/menus.err", older);
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=5"}));

  Renumber();
  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"/F=12"}));
  EXPECT_EQ(ReadFileBytes(work_ + "/menus.err"), older);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Beeps(), 0);

  WriteMenu("NEW.MNU", MenuFileBytes({"/F="}));
  Renumber();
  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"/F=12"}));
  EXPECT_EQ(ListNames(work_), std::vector<std::string>{"menus.err"});
  EXPECT_EQ(ReadFileBytes(work_ + "/menus.err"), Header() + Entry("NEW.MNU", 0, 1, "/F="));
}

TEST_F(MenuFolderTest, FolderWithoutMenusChangesNothing) {
  WriteMenu("MAIN.MEN", MenuFileBytes({"/F=", "/F=5"}));
  auto before = SnapshotTree(dir_.path());

  Renumber();

  EXPECT_EQ(SnapshotTree(dir_.path()), before);
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(Shown().empty());
}

// A folder that cannot be listed must not pass for one without menus: the
// rebuild would go ahead and every menu would keep the old numbers.
TEST_F(MenuFolderTest, FolderThatCannotBeListedEndsTheRunChangingNothing) {
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=", "/F=5"}));
  auto before = SnapshotTree(dir_.path());

  try {
    RenumberMenus(dos_, console_, dir_.Sub("MISSING"), Context(), work_, kContact);
    ADD_FAILURE() << "a missing menu folder went unnoticed";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.error, 3);
  }
  EXPECT_EQ(SnapshotTree(dir_.path()), before);
  EXPECT_FALSE(LogExists());
}

TEST_F(MenuFolderTest, PartialLastRecordIsNeverReadOrWritten) {
  // Each would be rewritten and reported if its bytes were taken as records.
  const std::string shorter = MenuRecordBytes(1, "/F=5", 1).substr(0, 166);
  const std::string tail = MenuRecordBytes(3, "/F=", 3).substr(0, 66);
  WriteMenu("SHORT.MNU", shorter);
  WriteMenu("LONG.MNU", MenuFileBytes({"/F=5", "/F="}) + tail);
  ASSERT_EQ(Menu("LONG.MNU").size(), 400u);

  Renumber();

  EXPECT_EQ(Menu("SHORT.MNU"), shorter);
  EXPECT_EQ(Menu("LONG.MNU"), MenuFileBytes({"/F=12", "/F="}) + tail);
  EXPECT_EQ(Log(), Header() + Entry("LONG.MNU", 1, 2, "/F="));
}

TEST_F(MenuFolderTest, OnlyRegularFilesAreMenus) {
  MakeDir(menus_ + "/X.MNU");
  ASSERT_EQ(::mkfifo((menus_ + "/PIPE.MNU").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("X.MNU", (menus_ + "/FOLDER.MNU").c_str()), 0);
  ASSERT_EQ(::symlink("NOWHERE", (menus_ + "/GONE.MNU").c_str()), 0);
  MakeDir(dir_.Sub("ELSEWHERE"));
  const std::string target = dir_.Sub("ELSEWHERE/linked");
  WriteFileBytes(target, MenuFileBytes({"/F=5"}));
  ASSERT_EQ(::symlink(target.c_str(), (menus_ + "/LINK.MNU").c_str()), 0);
  WriteMenu("MAIN.MNU", MenuFileBytes({"x", "/F=5"}));

  Renumber();

  EXPECT_EQ(ReadFileBytes(target), MenuFileBytes({"/F=12"}));
  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"x", "/F=12"}));
  struct stat st;
  ASSERT_EQ(::lstat((menus_ + "/LINK.MNU").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(LogExists());
}

TEST_F(MenuFolderTest, NamesInAnyCaseTakenInByteOrder) {
  const std::string menu = MenuFileBytes({"/F=5", "/F="});
  for (const char* name : {"Sysop.Mnu", "files.mnu", "MAIN.MNU", "notes.txt", "main.mnu.bak"})
    WriteMenu(name, menu);

  Renumber();

  const std::string renumbered = MenuFileBytes({"/F=12", "/F="});
  for (const char* name : {"Sysop.Mnu", "files.mnu", "MAIN.MNU"}) EXPECT_EQ(Menu(name), renumbered);
  for (const char* name : {"notes.txt", "main.mnu.bak"}) EXPECT_EQ(Menu(name), menu);
  EXPECT_EQ(Log(), Header() + Entry("MAIN.MNU", 1, 2, "/F=") + Entry("Sysop.Mnu", 1, 2, "/F=") +
                       Entry("files.mnu", 1, 2, "/F="));
}

TEST_F(MenuFolderTest, CountZeroRewritesNothingButStillReports) {
  count_ = 0;
  const std::string menu = MenuFileBytes({"/F=5", "/F=5x"});
  WriteMenu("MAIN.MNU", menu);

  Renumber();

  EXPECT_EQ(Menu("MAIN.MNU"), menu);
  EXPECT_EQ(Log(), Header() + Entry("MAIN.MNU", 1, 2, "/F=5x"));
  EXPECT_EQ(Shown(), std::vector<std::string>{kReportLine});
}

// After a compress, area 2 was blank and is now the old area 3: a menu entry
// for area 2 would silently open another area.
TEST_F(MenuFolderTest, ReferenceToUntakenBlankAreaIsReported) {
  map_ = {{1, 1}, {3, 2}};
  untaken_ = {false, false, true, false, true};  // old areas 2 and 4
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=3", "/F=2", "/F=9"}));

  Renumber();

  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"/F=2", "/F=2", "/F=9"}));
  EXPECT_EQ(Log(), Header() + Entry("MAIN.MNU", 1, 2, "/F=2"));
}

TEST_F(MenuFolderTest, ReadOnlyMenuStopsThePlanBeforeAnythingIsWritten) {
  WriteMenu("A.MNU", MenuFileBytes({"/F=5", "/F="}));
  WriteMenu("B.MNU", MenuFileBytes({"/F=5"}));
  MakeReadOnly(menus_ + "/B.MNU");
  auto before = SnapshotTree(dir_.path());

  try {
    Renumber();
    ADD_FAILURE() << "the read-only menu was not refused";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.error, 5);
  }

  EXPECT_EQ(SnapshotTree(dir_.path()), before);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Beeps(), 0);
}

// The three steps a rebuild runs apart: the plan touches nothing, the
// writes touch only the menus, the reports only the log and the screen.
TEST_F(MenuFolderTest, PlanWritesAndReportsAreSeparateSteps) {
  WriteMenu("A.MNU", MenuFileBytes({"/F=5", "/F=", "/F=5"}));
  WriteMenu("B.MNU", MenuFileBytes({"/F=7"}));
  auto before = SnapshotTree(dir_.path());

  MenuPlan plan = PlanMenuRenumbering(dos_, menus_, Context());
  EXPECT_EQ(SnapshotTree(dir_.path()), before);
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[0].name, "A.MNU");
  EXPECT_EQ(plan.files[0].host_path, menus_ + "/A.MNU");
  ASSERT_EQ(plan.files[0].changes.size(), 2u);
  EXPECT_EQ(plan.files[0].changes[0].record, 0);
  EXPECT_EQ(plan.files[0].changes[1].record, 2);
  ASSERT_EQ(plan.files[0].reports.size(), 1u);
  EXPECT_EQ(plan.files[0].reports[0].record, 1);
  EXPECT_TRUE(plan.files[1].changes.empty());
  EXPECT_TRUE(plan.files[1].reports.empty());

  WriteMenuChanges(dos_, plan);
  EXPECT_EQ(Menu("A.MNU"), MenuFileBytes({"/F=12", "/F=", "/F=12"}));
  EXPECT_EQ(Menu("B.MNU"), MenuFileBytes({"/F=7"}));
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(Shown().empty());

  ReportMenuProblems(dos_, console_, plan, work_, kContact);
  EXPECT_EQ(Log(), Header() + Entry("A.MNU", 1, 2, "/F="));
  EXPECT_EQ(Shown(), std::vector<std::string>{kReportLine});
}

}  // namespace
