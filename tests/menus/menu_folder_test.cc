// The renumbering over real menu folders, as a rebuild runs it: the plan,
// MENUS.ERR written beside the old one, the spans written forward, the log
// put in place, then the report lines.  Every menu file, MENUS.ERR and the
// screen are checked byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/pipe_capture.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/status_expect.h"
#include "menus/menu_error_log.h"
#include "menus/menu_plan.h"
#include "menus/menu_record.h"
#include "menus/menu_spans.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"

using namespace tambriel;
using namespace tambriel::test;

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
    MakeDir(menus_.str());
    MakeDir(work_.str());
  }

  void WriteMenu(const std::string& name, const std::string& bytes) {
    WriteFileBytes(menus_.Join(name).str(), bytes);
  }
  std::string Menu(const std::string& name) const { return ReadFileBytes(menus_.Join(name).str()); }
  std::string Log() const { return ReadFileBytes(work_.Join("MENUS.ERR").str()); }
  bool LogExists() const { return FileExists(work_.Join("MENUS.ERR").str()); }

  RenumberContext Context() const {
    RenumberContext context;
    context.map = &map_;
    context.count = count_ < 0 ? static_cast<int>(map_.size()) : count_;
    context.untaken_blank = untaken_;
    return context;
  }

  // MENUS.ERR in the start folder, looked up as a run looks it up: in any
  // letter case, and made in upper case when there is none.
  Location LogLocation() {
    Location log;
    log.dos = DosPath("Menus.err");
    Result<Located> found = dos_.Find(work_, "Menus.err", PathUse::kCreate);
    EXPECT_TRUE(found.ok());
    if (found.ok()) {
      log.host = found->path;
      log.existed = found->exists;
    }
    return log;
  }

  Result<MenuPlan> Plan() { return PlanMenuRenumbering(dos_, menus_, Context()); }

  // The steps of a rebuild, in the order it takes them: the log is
  // written before the menus change and put in place once they have.
  void Renumber() {
    Result<MenuPlan> plan = Plan();
    ASSERT_TRUE(IsOk(plan));
    TextFile log(dos_, LogLocation());
    ASSERT_TRUE(IsOk(WriteMenuErrorLog(log, *plan, kContact)));
    ASSERT_TRUE(IsOk(ApplySpans(dos_, plan->Changes(), SpanSide::kAfter)));
    if (log.is_open()) {
      ASSERT_TRUE(IsOk(log.Close()));
    }
    ShowMenuReports(console_, *plan);
  }

  // The screen's rows down to the last one that shows anything.
  std::vector<std::string> Shown() const {
    const Screen& screen = console_.screen();
    std::vector<std::string> rows;
    for (int r = 1; r <= screen.rows(); ++r) {
      std::string text;
      for (const Cell& cell : screen.RowAt(r)) text += static_cast<char>(cell.character);
      rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  int Beeps() {
    std::string wire = tty_.Take();
    return static_cast<int>(std::count(wire.begin(), wire.end(), '\a'));
  }

  TempDir dir_;
  HostPath menus_{dir_.Sub("MENUS")};
  HostPath work_{dir_.Sub("WORK")};
  FakeDisk disk_;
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

// The plan packs each record's change itself; it must be the change the
// record-by-record renumbering makes, in every kind of outcome.
TEST_F(MenuFolderTest, ThePlanOfAFileIsItsRecordsRenumberedOneByOne) {
  map_ = {{5, 12}, {9, 9}, {12, 100}, {100, 7}, {31, 3}};
  const std::vector<std::string> texts = {
      "Main Menu",        // no reference
      "/F=5",             // rewritten, one byte longer
      "/F=9 /L",          // renumbered to itself: no span
      "/F=12 /M=FILES",   // longer, the rest of the text moves
      "/F=100",           // shorter
      "/f=$1F",           // hexadecimal, comes back in decimal
      "Go /F=12x",        // reported
      "/F=*",             // left alone
      "/N=3 /F=5",        // the reference after another option
      "/F=",              // reported
      "/F=1234 /L",       // reported
      "/F=5" + std::string(72, ' ') + "/L",  // at the field's end
  };
  WriteMenu("A.MNU", MenuFileBytes(texts));
  Result<MenuPlan> plan = Plan();
  ASSERT_TRUE(IsOk(plan));
  ASSERT_EQ(plan->files.size(), 1u);
  const MenuFilePlan& file = plan->files[0];

  const std::string bytes = Menu("A.MNU");
  std::vector<MenuSpan> spans;
  std::vector<MenuRewrite> rewrites;
  std::vector<MenuReport> reports;
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto* record = reinterpret_cast<const uint8_t*>(bytes.data()) + i * kMenuRecordSize;
    MenuRecordOutcome one = RenumberMenuRecord(record, static_cast<int64_t>(i), Context());
    if (one.report) reports.push_back(*one.report);
    if (one.span) {
      spans.push_back(*one.span);
      rewrites.push_back(
          {static_cast<int64_t>(i), std::string(EntryDataText(record)), one.new_text});
    }
  }
  ASSERT_EQ(spans.size(), 6u);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(file.spans.Spans(), spans);
  ASSERT_EQ(file.rewrites.size(), rewrites.size());
  for (size_t i = 0; i < rewrites.size(); ++i) {
    EXPECT_EQ(file.rewrites[i].record, rewrites[i].record);
    EXPECT_EQ(file.rewrites[i].before, rewrites[i].before);
    EXPECT_EQ(file.rewrites[i].after, rewrites[i].after);
  }
  ASSERT_EQ(file.reports.size(), reports.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(file.reports[i].record, reports[i].record);
    EXPECT_EQ(file.reports[i].type, reports[i].type);
    EXPECT_EQ(file.reports[i].text, reports[i].text);
  }
  EXPECT_EQ(file.report_count, reports.size());
}

TEST_F(MenuFolderTest, OlderLogKeptWithoutReportsAndReplacedAtTheFirst) {
  const std::string older = "An older log\r\n";
  WriteFileBytes(work_.Join("menus.err").str(), older);
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=5"}));

  Renumber();
  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"/F=12"}));
  EXPECT_EQ(ReadFileBytes(work_.Join("menus.err").str()), older);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Beeps(), 0);

  WriteMenu("NEW.MNU", MenuFileBytes({"/F="}));
  Renumber();
  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"/F=12"}));
  EXPECT_EQ(ListNames(work_.str()), std::vector<std::string>{"menus.err"});
  EXPECT_EQ(ReadFileBytes(work_.Join("menus.err").str()), Header() + Entry("NEW.MNU", 0, 1, "/F="));
}

TEST_F(MenuFolderTest, FolderWithoutMenusChangesNothing) {
  WriteMenu("MAIN.MEN", MenuFileBytes({"/F=", "/F=5"}));
  auto before = SnapshotTree(dir_.path());

  Result<MenuPlan> plan = Plan();
  ASSERT_TRUE(plan.ok());
  EXPECT_TRUE(plan->files.empty());
  Renumber();

  EXPECT_EQ(SnapshotTree(dir_.path()), before);
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(Shown().empty());
}

// A folder that cannot be listed must not pass for one without menus: the
// rebuild would go ahead and every menu would keep the old numbers.
TEST_F(MenuFolderTest, FolderThatCannotBeListedFailsThePlanChangingNothing) {
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=", "/F=5"}));
  auto before = SnapshotTree(dir_.path());

  const HostPath missing(dir_.Sub("MISSING"));
  Result<MenuPlan> gone = PlanMenuRenumbering(dos_, missing, Context());
  ASSERT_FALSE(gone.ok()) << "a missing menu folder went unnoticed";
  EXPECT_EQ(gone.status().error(), doserr::kPathNotFound);
  EXPECT_EQ(gone.status().op(), Op::kList);
  EXPECT_EQ(gone.status().host_path(), missing);

  // A folder that is there but refuses its listing.
  disk_.FailNth(Call::kListDir, 1, EACCES);
  Result<MenuPlan> refused = Plan();
  ASSERT_FALSE(refused.ok()) << "a refused listing went unnoticed";
  EXPECT_EQ(refused.status().error(), doserr::kAccessDenied);
  EXPECT_EQ(refused.status().op(), Op::kList);
  EXPECT_EQ(refused.status().host_path(), menus_);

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
  MakeDir(menus_.Join("X.MNU").str());
  ASSERT_EQ(::mkfifo(menus_.Join("PIPE.MNU").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("X.MNU", menus_.Join("FOLDER.MNU").c_str()), 0);
  ASSERT_EQ(::symlink("NOWHERE", menus_.Join("GONE.MNU").c_str()), 0);
  MakeDir(dir_.Sub("ELSEWHERE"));
  const std::string target = dir_.Sub("ELSEWHERE/linked");
  WriteFileBytes(target, MenuFileBytes({"/F=5"}));
  ASSERT_EQ(::symlink(target.c_str(), menus_.Join("LINK.MNU").c_str()), 0);
  WriteMenu("MAIN.MNU", MenuFileBytes({"x", "/F=5"}));

  Renumber();

  EXPECT_EQ(ReadFileBytes(target), MenuFileBytes({"/F=12"}));
  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"x", "/F=12"}));
  struct stat st;
  ASSERT_EQ(::lstat(menus_.Join("LINK.MNU").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(LogExists());
}

// Two menu names that differ only in letter case (a file and a file, or a
// file and a folder) are one name to DOS and to whatever looks a menu up
// later by its name: the plan refuses the folder, naming both.
TEST_F(MenuFolderTest, NamesDifferingOnlyInCaseFailThePlan) {
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder beside a menu" : "two menus");
    TempDir dir;
    const HostPath menus(dir.Sub("MENUS"));
    MakeDir(menus.str());
    WriteFileBytes(menus.Join("A.MNU").str(), MenuFileBytes({"/F=5"}));
    WriteFileBytes(menus.Join("MAIN.MNU").str(), MenuFileBytes({"/F=5"}));
    if (folder) {
      MakeDir(menus.Join("a.mnu").str());
    } else {
      WriteFileBytes(menus.Join("a.mnu").str(), MenuFileBytes({"/F=5"}));
    }

    Result<MenuPlan> plan = PlanMenuRenumbering(dos_, menus, Context());

    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.status().error(), doserr::kAccessDenied);
    EXPECT_EQ(plan.status().host_path(), menus.Join("A.MNU"));
    EXPECT_EQ(plan.status().detail(),
              "Ambiguous Name A.MNU In " + menus.str() + ": A.MNU, a.mnu");
  }
}

// A file the folder holds under more than one name (a second hard link, a
// link beside it) is one menu: renumbered and reported once, under the
// name that comes first.
TEST_F(MenuFolderTest, FileUnderTwoNamesIsOneMenu) {
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=5", "/F="}));
  ASSERT_EQ(::link(menus_.Join("MAIN.MNU").c_str(), menus_.Join("ZZ.MNU").c_str()), 0);
  ASSERT_EQ(::symlink("MAIN.MNU", menus_.Join("LINK.MNU").c_str()), 0);

  Renumber();

  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"/F=12", "/F="}));
  EXPECT_EQ(Log(), Header() + Entry("LINK.MNU", 1, 2, "/F="));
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
  MakeReadOnly(menus_.Join("B.MNU").str());
  auto before = SnapshotTree(dir_.path());

  Result<MenuPlan> plan = Plan();

  ASSERT_FALSE(plan.ok()) << "the read-only menu was not refused";
  EXPECT_EQ(plan.status().error(), doserr::kAccessDenied);
  EXPECT_EQ(plan.status().op(), Op::kOpen);
  EXPECT_EQ(plan.status().host_path(), menus_.Join("B.MNU"));
  EXPECT_EQ(SnapshotTree(dir_.path()), before);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Beeps(), 0);
}

// A menu that cannot be read stops the plan too, with the file it concerns.
TEST_F(MenuFolderTest, FailedReadStopsThePlan) {
  WriteMenu("A.MNU", MenuFileBytes({"/F=5"}));
  WriteMenu("B.MNU", MenuFileBytes({"/F=5"}));
  auto before = SnapshotTree(dir_.path());
  disk_.FailNth(Call::kReadAt, 2, EIO);

  Result<MenuPlan> plan = Plan();

  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.status().error(), doserr::FromErrno(Errno(EIO)));
  EXPECT_EQ(plan.status().op(), Op::kRead);
  EXPECT_EQ(plan.status().host_path(), menus_.Join("B.MNU"));
  EXPECT_EQ(SnapshotTree(dir_.path()), before);
}

// The steps a rebuild runs apart: the plan touches nothing, the writes
// only the menus, the log only MENUS.ERR and the report lines only the
// screen.
TEST_F(MenuFolderTest, PlanWritesAndReportsAreSeparateSteps) {
  WriteMenu("A.MNU", MenuFileBytes({"/F=5", "/F=", "/F=5"}));
  WriteMenu("B.MNU", MenuFileBytes({"/F=7"}));
  auto before = SnapshotTree(dir_.path());

  Result<MenuPlan> planned = Plan();
  ASSERT_TRUE(planned.ok());
  const MenuPlan& plan = *planned;
  EXPECT_EQ(SnapshotTree(dir_.path()), before);
  EXPECT_EQ(plan.folder, menus_);
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[0].name, "A.MNU");
  EXPECT_EQ(plan.files[0].path, menus_.Join("A.MNU"));
  const std::vector<MenuSpan> spans = plan.files[0].spans.Spans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].record, 0);
  EXPECT_EQ(spans[1].record, 2);
  ASSERT_EQ(plan.files[0].reports.size(), 1u);
  EXPECT_EQ(plan.files[0].reports[0].record, 1);
  EXPECT_EQ(plan.files[1].name, "B.MNU");
  EXPECT_TRUE(plan.files[1].spans.empty());
  EXPECT_TRUE(plan.files[1].reports.empty());
  // Only a file with spans is handed to the writes.
  EXPECT_EQ(plan.Changes(), std::vector<MenuFileSpans>{plan.files[0].Changes()});

  ASSERT_TRUE(IsOk(ApplySpans(dos_, plan.Changes(), SpanSide::kAfter)));
  EXPECT_EQ(Menu("A.MNU"), MenuFileBytes({"/F=12", "/F=", "/F=12"}));
  EXPECT_EQ(Menu("B.MNU"), MenuFileBytes({"/F=7"}));
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(Shown().empty());

  // The log shows nothing on the screen, and is not MENUS.ERR until it is
  // closed.
  TextFile log(dos_, LogLocation());
  ASSERT_TRUE(IsOk(WriteMenuErrorLog(log, plan, kContact)));
  EXPECT_TRUE(log.is_open());
  EXPECT_FALSE(LogExists());
  ASSERT_TRUE(IsOk(log.Close()));
  EXPECT_EQ(Log(), Header() + Entry("A.MNU", 1, 2, "/F="));
  EXPECT_EQ(ListNames(work_.str()), std::vector<std::string>{"MENUS.ERR"});
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Beeps(), 0);

  // The report lines touch only the screen.
  const auto files = SnapshotTree(dir_.path());
  ShowMenuReports(console_, plan);
  EXPECT_EQ(Shown(), std::vector<std::string>{kReportLine});
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(SnapshotTree(dir_.path()), files);
}

// The new log is written under a name of its own beside the old one and
// takes its place only when it is closed whole: a log that is dropped, as
// the log of a rebuild that is undone is, or that cannot be written out,
// leaves the old MENUS.ERR (or none) as it was, and nothing beside it.
TEST_F(MenuFolderTest, OldLogStaysUntilTheNewOneIsClosedWhole) {
  enum class End { kClosed, kDropped, kWriteFails, kRenameFails };
  struct Case {
    const char* label;
    bool older;
    End end;
  };
  const Case cases[] = {
      {"Closed", true, End::kClosed},          {"ClosedWithoutOlder", false, End::kClosed},
      {"Dropped", true, End::kDropped},        {"DroppedWithoutOlder", false, End::kDropped},
      {"WriteFails", true, End::kWriteFails},  {"RenameFails", true, End::kRenameFails},
  };
  const std::string older = "An older log\r\n";
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=5", "/F="}));
  Result<MenuPlan> plan = Plan();
  ASSERT_TRUE(IsOk(plan));
  const std::string fresh = Header() + Entry("MAIN.MNU", 1, 2, "/F=");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(work_.Join("MENUS.ERR").c_str());
    if (c.older) WriteFileBytes(work_.Join("MENUS.ERR").str(), older);
    const std::vector<std::string> before = ListNames(work_.str());
    {
      TextFile log(dos_, LogLocation());
      if (c.end == End::kWriteFails) {
        // The log is written out before the rebuild's commit: a failure
        // there is the log's own, and a Close after it puts nothing in place.
        disk_.FailNth(Call::kWriteAt, 1, ENOSPC);
        Status written = WriteMenuErrorLog(log, *plan, kContact);
        EXPECT_TRUE(FailsWith(written, doserr::kDiskWrite, Op::kWrite));
        EXPECT_EQ(written.dos_path(), DosPath("Menus.err"));
        EXPECT_EQ(written.host_path(), work_.Join("MENUS.ERR"));
        EXPECT_FALSE(log.Close().ok());
      } else {
        ASSERT_TRUE(IsOk(WriteMenuErrorLog(log, *plan, kContact)));
        ASSERT_TRUE(log.is_open());
        // Written beside it, the old one as it was.
        const std::vector<std::string> beside = ListNames(work_.str());
        EXPECT_EQ(beside.size(), before.size() + 1);
        EXPECT_EQ(LogExists(), c.older);
        if (c.older) {
          EXPECT_EQ(Log(), older);
        }
      }

      if (c.end == End::kClosed) {
        ASSERT_TRUE(IsOk(log.Close()));
        EXPECT_EQ(Log(), fresh);
      } else if (c.end == End::kRenameFails) {
        disk_.FailNth(Call::kRename, 1, EIO);
        Status closed = log.Close();
        EXPECT_FALSE(closed.ok());
        EXPECT_EQ(closed.dos_path(), DosPath("Menus.err"));
        EXPECT_EQ(closed.host_path(), work_.Join("MENUS.ERR"));
      }
    }
    EXPECT_EQ(ListNames(work_.str()),
              c.older || c.end == End::kClosed ? std::vector<std::string>{"MENUS.ERR"}
                                               : std::vector<std::string>{});
    if (c.end != End::kClosed && c.older) {
      EXPECT_EQ(Log(), older);
    }
  }
}

// A plan without reports does not touch the log: an older one stays, and
// nothing is created beside it.
TEST_F(MenuFolderTest, PlanWithoutReportsLeavesTheLogAlone) {
  const std::string older = "An older log\r\n";
  WriteFileBytes(work_.Join("MENUS.ERR").str(), older);
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=5", "Main Menu"}));
  Result<MenuPlan> plan = Plan();
  ASSERT_TRUE(IsOk(plan));
  TextFile log(dos_, LogLocation());
  disk_.recording = true;

  ASSERT_TRUE(IsOk(WriteMenuErrorLog(log, *plan, kContact)));

  EXPECT_FALSE(log.is_open());
  EXPECT_TRUE(disk_.log.empty()) << disk_.Described().front();
  EXPECT_EQ(ListNames(work_.str()), std::vector<std::string>{"MENUS.ERR"});
  EXPECT_EQ(Log(), older);
}

// A menu larger than any menu may be is refused before a byte of it is
// read; one of the largest size is read as any other.
TEST_F(MenuFolderTest, MenuLargerThanAnyMenuIsRefusedUnread) {
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=5"}));
  WriteMenu("HUGE.MNU", "");
  const std::string huge = menus_.Join("HUGE.MNU").str();

  ASSERT_EQ(::truncate(huge.c_str(), kMostMenuFileBytes), 0);
  Result<MenuPlan> largest = Plan();
  ASSERT_TRUE(IsOk(largest));
  ASSERT_EQ(largest->files.size(), 2u);
  EXPECT_EQ(largest->files[0].name, "HUGE.MNU");

  ASSERT_EQ(::truncate(huge.c_str(), kMostMenuFileBytes + 1), 0);
  disk_.recording = true;
  Result<MenuPlan> plan = Plan();

  EXPECT_TRUE(FailsWith(plan, StatusKind::kTooLarge, Op::kRead));
  EXPECT_EQ(plan.status().host_path(), menus_.Join("HUGE.MNU"));
  EXPECT_EQ(plan.status().detail(), std::to_string(kMostMenuFileBytes + 1) + " Bytes, At Most " +
                                        std::to_string(kMostMenuFileBytes));
  for (const CallInfo& call : disk_.log) {
    EXPECT_FALSE(call.call == Call::kReadAt && call.path == huge) << call.Describe();
  }
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
  EXPECT_EQ(Menu("MAIN.MNU"), MenuFileBytes({"/F=5"}));
}

}  // namespace
