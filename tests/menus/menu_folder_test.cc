// The plan of the renumbering over real menu folders, and what a rebuild
// makes of it: the spans written forward, MENUS.ERR from the reports, then
// the report lines.  Every menu file, MENUS.ERR and the screen are checked
// byte for byte.  (The commit that writes the spans, and the writer that
// puts MENUS.ERR in place, have tests of their own in the board's.)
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
#include "menus/menu_error_log.h"
#include "menus/menu_plan.h"
#include "menus/menu_record.h"
#include "support/menu_record_outcome.h"
#include "support/board.h"
#include "support/fake_disk.h"
#include "support/files.h"
#include "support/spans.h"
#include "support/status_expect.h"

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

  Result<MenuPlan> PlanOf(const HostPath& folder) {
    Result<std::vector<DirEntry>> entries = dos_.ListEntries(folder, "*.mnu");
    if (!entries.ok()) return entries.TakeStatus();
    return PlanMenuRenumbering(dos_, folder, *entries, Context(), room_);
  }
  Result<MenuPlan> Plan() { return PlanOf(menus_); }

  // What a rebuild makes of the plan, the plain way: each span's
  // after-bytes written into its file, MENUS.ERR made anew when there is
  // something to report, then the report lines.
  void Renumber() {
    Result<MenuPlan> plan = Plan();
    ASSERT_TRUE(IsOk(plan));
    for (const MenuChange& file : plan->files) {
      std::string bytes = ReadFileBytes(file.path.str());
      for (const Span& s : SpansOf(file.spans)) {
        const auto at = static_cast<size_t>(s.record) * kMenuRecordSize + s.offset;
        ASSERT_EQ(bytes.substr(at, s.before.size()), std::string(s.before.begin(), s.before.end()));
        bytes.replace(at, s.after.size(), std::string(s.after.begin(), s.after.end()));
      }
      if (!file.spans.empty()) WriteFileBytes(file.path.str(), bytes);
    }
    if (plan->report_count > 0) {
      TextFile log(dos_, LogLocation());
      ASSERT_TRUE(IsOk(log.Create()));
      WriteMenuErrorHeader(log, kContact);
      for (const MenuChange& file : plan->files) {
        file.reports.ForEach([&](const ReportView& r) { WriteMenuErrorEntry(log, file.name, r); });
      }
      ASSERT_TRUE(IsOk(log.TakeError()));
      ASSERT_TRUE(IsOk(log.Close()));
    }
    ShowMenuReports(console_, plan->report_count);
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
  // A menu may be a link to a file anywhere in the test's folder.
  MenuLinkRoom room_{{HostPath(dir_.path())}};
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
  const MenuChange& file = plan->files[0];

  const std::string bytes = Menu("A.MNU");
  std::vector<Span> spans;
  std::vector<std::pair<int64_t, std::string>> reports;
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto* record = reinterpret_cast<const uint8_t*>(bytes.data()) + i * kMenuRecordSize;
    MenuRecordOutcome one = RenumberMenuRecord(record, static_cast<int64_t>(i), Context());
    if (one.reported) reports.emplace_back(static_cast<int64_t>(i), one.logged_text);
    for (const Span& s : SpansOf(one.span)) spans.push_back(s);
  }
  ASSERT_EQ(spans.size(), 6u);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(SpansOf(file.spans), spans);
  std::vector<std::pair<int64_t, std::string>> planned;
  file.reports.ForEach([&](const ReportView& r) {
    planned.emplace_back(r.record, std::string(r.text));
    EXPECT_EQ(r.type, 1 + r.record);  // MenuFileBytes gives record i type i + 1
  });
  EXPECT_EQ(planned, reports);
  EXPECT_EQ(plan->report_count, reports.size());
  EXPECT_EQ(plan->names, std::vector<std::string>{"A.MNU"});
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
  Result<MenuPlan> gone = PlanOf(missing);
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
  Result<MenuPlan> plan = Plan();
  ASSERT_TRUE(IsOk(plan));
  EXPECT_EQ(plan->names, (std::vector<std::string>{"LINK.MNU", "MAIN.MNU"}));
  ASSERT_EQ(plan->files.size(), 2u);
  EXPECT_EQ(plan->files[0].path, HostPath(target));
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

    Result<MenuPlan> plan = PlanOf(menus);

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
  // Every name is one of the folder's menus, the one file planned once.
  Result<MenuPlan> plan = Plan();
  ASSERT_TRUE(IsOk(plan));
  EXPECT_EQ(plan->names, (std::vector<std::string>{"LINK.MNU", "MAIN.MNU", "ZZ.MNU"}));
  ASSERT_EQ(plan->files.size(), 1u);
  EXPECT_EQ(plan->files[0].name, "LINK.MNU");
}

// A menu that is a link to a file outside the board's folders would have
// the rebuild write there: the plan refuses it, naming the link and where
// it leads, and reads nothing more.
TEST_F(MenuFolderTest, LinkOutOfTheBoardsFoldersFailsThePlan) {
  TempDir outside;
  const std::string target = outside.Sub("passwd");
  WriteFileBytes(target, MenuFileBytes({"/F=5"}));
  WriteMenu("MAIN.MNU", MenuFileBytes({"/F=5"}));
  ASSERT_EQ(::symlink(target.c_str(), menus_.Join("EVIL.MNU").c_str()), 0);
  // A link into the room stays a menu.
  MakeDir(dir_.Sub("SHARED"));
  WriteFileBytes(dir_.Sub("SHARED/ok"), MenuFileBytes({"/F=5"}));
  ASSERT_EQ(::symlink(dir_.Sub("SHARED/ok").c_str(), menus_.Join("A.MNU").c_str()), 0);

  Result<MenuPlan> plan = Plan();

  EXPECT_TRUE(FailsWith(plan, StatusKind::kRefused, Op::kOpen));
  EXPECT_EQ(plan.status().host_path(), menus_.Join("EVIL.MNU"));
  EXPECT_NE(plan.status().detail().find(target), std::string::npos) << plan.status().detail();
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
  EXPECT_EQ(ReadFileBytes(target), MenuFileBytes({"/F=5"}));

  ::unlink(menus_.Join("EVIL.MNU").c_str());
  Result<MenuPlan> without = Plan();
  ASSERT_TRUE(IsOk(without));
  ASSERT_EQ(without->files.size(), 2u);
  EXPECT_EQ(without->files[0].path, HostPath(dir_.Sub("SHARED/ok")));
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

// The plan touches nothing: it reads each menu and says what a rebuild
// would write into it and report of it, and no more.
TEST_F(MenuFolderTest, ThePlanChangesNothing) {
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
  const std::vector<Span> spans = SpansOf(plan.files[0].spans);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].record, 0);
  EXPECT_EQ(spans[1].record, 2);
  EXPECT_EQ(plan.files[0].reports.Records(), std::vector<int64_t>{1});
  EXPECT_EQ(plan.files[1].name, "B.MNU");
  EXPECT_TRUE(plan.files[1].spans.empty());
  EXPECT_TRUE(plan.files[1].reports.empty());
  EXPECT_EQ(plan.report_count, 1u);
  // What each file was when it was read, for the commit to prove.
  struct stat st;
  ASSERT_EQ(::stat(menus_.Join("A.MNU").c_str(), &st), 0);
  EXPECT_EQ(plan.files[0].seen.inode, static_cast<uint64_t>(st.st_ino));
  EXPECT_EQ(plan.files[0].seen.size, static_cast<int64_t>(st.st_size));
  EXPECT_EQ(disk_.OpenDescriptors(), 0u);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Beeps(), 0);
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
