// What a run does with what it finds in the places of its own files, with
// files larger than their kind allows, and with the limits the host sets:
// it writes no file through a link, reads no giant, and ends every such run
// with a message or a run-time error, never by the host's hand, with the
// board as it was and no lock left.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/files.h"
#include "support/process.h"
#include "support/screens.h"

namespace {

void MakeBoard(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{2, "Games"}, {5, "Files"}, {9, "Uploads"}}));
  board.WriteMenu("MAIN.MNU", {"/F=2", "/F=5", "/F=9", "/F=12x"});
}

// What a compress makes of the board when nothing is in the way: its
// FILECFG.DAT and its menu.
std::pair<std::string, std::string> Compressed() {
  Board board;
  MakeBoard(board);
  EXPECT_EQ(board.Run({"/C"}).exit_code, 0);
  return {board.Filecfg(), ReadFileBytes(board.menus() + "/MAIN.MNU")};
}

// The tool run by a shell that first sets a limit with ulimit.
ToolResult RunLimited(const Board& board, const std::string& limit,
                      const std::vector<std::string>& args) {
  ProcessOptions o;
  o.argv = {"sh", "-c", "ulimit " + limit + " && exec \"$0\" \"$@\"", LinuxToolBinary()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = board.work();
  o.env = board.Env();
  ProcessResult r = RunProcess(o);
  return ToolResult{r.exit_code, r.out};
}

bool IsLink(const std::string& path) {
  char buf[8];
  return ::readlink(path.c_str(), buf, sizeof buf) >= 0;
}

// The files a run writes whole: a link found in the place of one of them is
// replaced by the file, and what it points at is never written.
TEST(LinkInPlace, AFileWrittenWholeReplacesTheLink) {
  struct Place {
    const char* file;  // relative to the drive
    const char* args;
  };
  const Place places[] = {
      {"WORK/FILECFG.LST", "/L"}, {"WORK/FILECFG.IDX", "/O"}, {"WORK/FILECFG.TMP", "/O"},
      {"WORK/TAMBRIEL.NUM", "/O"}, {"BBS/FILECFG.OLD", "/O"},   {"WORK/MENUS.ERR", "/C"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.file);
    Board board;
    MakeBoard(board);
    const std::string target = board.root() + "/TARGET";
    WriteFileBytes(target, "the link's target");
    const std::string place = board.root() + "/" + p.file;
    ASSERT_EQ(::symlink(target.c_str(), place.c_str()), 0);
    ToolResult result = board.Run({p.args});
    EXPECT_EQ(result.exit_code, 0) << result.screen;
    EXPECT_EQ(ReadFileBytes(target), "the link's target");
    EXPECT_FALSE(IsLink(place));
    EXPECT_FALSE(ReadFileBytes(place).empty());
  }
}

// FILECFG.DAT is the operator's own layout: one file that the folders of
// several nodes link to is rebuilt where it is, and every link stays.
TEST(LinkInPlace, ALinkedBoardFileIsRebuiltWhereItPoints) {
  const auto [filecfg, menu] = Compressed();
  Board board;
  MakeBoard(board);
  MakeDir(board.root() + "/SHARED");
  const std::string shared = board.root() + "/SHARED/FILECFG.DAT";
  ASSERT_EQ(::rename((board.board() + "/FILECFG.DAT").c_str(), shared.c_str()), 0);
  ASSERT_EQ(::symlink(shared.c_str(), (board.board() + "/FILECFG.DAT").c_str()), 0);

  ToolResult result = board.Run({"/C"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  EXPECT_TRUE(IsLink(board.board() + "/FILECFG.DAT"));
  EXPECT_EQ(ReadFileBytes(shared), filecfg);
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), menu);
  EXPECT_EQ(ListNames(board.root() + "/SHARED"), std::vector<std::string>{"FILECFG.DAT"});
}

// ".." stops at the root of the drive: a MenuPath that climbs above it
// names no folder of the drive, and the menus up there are left alone.
// Drive D: is the board folder here, so above its root lie C:'s folders.
TEST(DotDot, AMenuPathAboveTheDriveIsABadPath) {
  Board board;
  MakeBoard(board);
  board.WriteQuickCfg("D:\\..\\OUTSIDE\\");
  MakeDir(board.root() + "/OUTSIDE");
  const std::string outside = board.root() + "/OUTSIDE/OTHER.MNU";
  WriteFileBytes(outside, MenuFileBytes({"/F=5", "/F=9"}));
  const std::string filecfg = board.Filecfg();
  ToolResult result = board.Run({"/C"}, {"TAMBRIEL_DRIVE_D=" + board.board()});
  EXPECT_EQ(result.exit_code, 100) << result.screen;
  EXPECT_NE(result.screen.find("Bad Path to Menu Files!"), std::string::npos) << result.screen;
  EXPECT_EQ(board.Filecfg(), filecfg);
  EXPECT_EQ(ReadFileBytes(outside), MenuFileBytes({"/F=5", "/F=9"}));
}

// Files read whole are measured first: a sparse giant is refused with a
// message naming it, at once, and the board is left as it was.
TEST(GiantFile, IsRefusedWithoutBeingRead) {
  struct Giant {
    const char* file;  // relative to the drive
    const char* args;
  };
  const Giant giants[] = {
      {"BBS/MENUS/MAIN.MNU", "/C"},
      {"WORK/FILECFG.IDX", "/I"},
      {"WORK/FILECFG.TMP", "/I"},
      {"WORK/TAMBRIEL.NUM", "/I"},
  };
  for (const Giant& g : giants) {
    SCOPED_TRACE(g.file);
    Board board;
    MakeBoard(board);
    if (std::string(g.args) == "/I") {
      ASSERT_EQ(board.Run({"/O"}).exit_code, 0);
    }
    const std::string path = board.root() + "/" + g.file;
    // The board's files but the giant, which this test does not read either.
    auto others = [&] {
      auto tree = SnapshotTree(board.board());
      std::erase_if(tree, [&](const auto& f) {
        return "BBS/" + f.first == g.file || f.first == "FILECFG.OLD";
      });
      return tree;
    };
    const auto before = others();
    ASSERT_EQ(::truncate(path.c_str(), int64_t{1} << 40), 0);
    ToolResult result = board.Run({g.args});
    EXPECT_EQ(result.exit_code, 100) << result.screen;
    EXPECT_NE(result.screen.find("Too Large To Be Read"), std::string::npos) << result.screen;
    EXPECT_NE(result.screen.find("1099511627776 Bytes"), std::string::npos) << result.screen;
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_EQ(TreeDifferences(others(), before), "");
  }
}

// Under a file-size limit a write beyond it fails like a full disk (101),
// and the run ends with that, cleaning up, instead of being killed by the
// host at the write.
TEST(HostLimits, AFileSizeLimitIsAFullDisk) {
  Board board;
  MakeBoard(board);
  const std::string filecfg = board.Filecfg();  // 46,800 bytes
  ToolResult result = RunLimited(board, "-f 40", {"/C"});  // 40 blocks of 512 bytes
  EXPECT_EQ(result.exit_code, 101) << result.screen;
  EXPECT_NE(result.screen.find("Runtime error 101 at "), std::string::npos) << result.screen;
  EXPECT_EQ(board.Filecfg(), filecfg);
  for (const std::string& name : ListNames(board.board())) {
    EXPECT_FALSE(name.starts_with("TAMBRIEL.")) << name;
  }
}

// Memory that runs out is the run-time error of a full heap (203), not an
// exception that kills the run: the lock goes, the board stays.
TEST(HostLimits, MemoryThatRunsOutIsAHeapOverflow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  Board board;
  board.WriteQuickCfg();
  std::vector<std::string> names(32767);
  for (size_t i = 0; i < names.size(); i += 2) names[i] = "Area " + std::to_string(i);
  board.WriteFilecfg(names);
  const std::string filecfg = board.Filecfg();
  ASSERT_EQ(board.Run({"/O"}).exit_code, 0);
  // Room for the program and a rebuild of a board of 200 areas, not for
  // one of 7.6 MB files.
  const std::string limit = "-v 16000";
  ToolResult result = RunLimited(board, limit, {"/I"});
  EXPECT_EQ(result.exit_code, 203) << result.screen;
  EXPECT_NE(result.screen.find("Runtime error 203 at "), std::string::npos) << result.screen;
  EXPECT_EQ(board.Filecfg(), filecfg);
  EXPECT_FALSE(FileExists(board.board() + "/TAMBRIEL.LCK"));

  // What ran out is the large rebuild's memory, not the program's start:
  // a board of 200 areas is rebuilt under the same limit.
  Board small;
  MakeBoard(small);
  ASSERT_EQ(small.Run({"/O"}).exit_code, 0);
  ToolResult fits = RunLimited(small, limit, {"/I"});
  EXPECT_EQ(fits.exit_code, 0) << fits.screen;
}

// Which rename of a |rebuild| run (/C, or /I after /O) on the board
// MakeBoard lays out moves the journal (from 1), found on a board of its
// own.
int JournalRenameOrdinal(const std::string& rebuild = "/C") {
  Board twin;
  MakeBoard(twin);
  if (rebuild == "/I") {
    EXPECT_EQ(twin.Run({"/O"}).exit_code, 0);
  }
  const std::string trace = twin.root() + "/renames.trace";
  ProcessOptions o;
  o.argv = {"strace", "-f", "-o", trace, "-e", "trace=rename", "--", LinuxToolBinary(), rebuild};
  o.cwd = twin.work();
  o.env = twin.Env();
  EXPECT_EQ(RunProcess(o).exit_code, 0);
  std::istringstream lines(ReadFileBytes(trace));
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.find("rename(") == std::string::npos) continue;
    ++n;
    if (line.find("TAMBRIEL.JNL") != std::string::npos) return n;
  }
  return 0;
}

// The log of a rebuild takes the old log's place only once the rebuild
// stands: a commit that fails leaves the older log as it was.
TEST(MenuErrorLog, AFailedCommitLeavesTheOlderLog) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  Board board;
  MakeBoard(board);
  WriteFileBytes(board.work() + "/MENUS.ERR", "an earlier log\r\n");
  const std::string filecfg = board.Filecfg();
  const std::string menu = ReadFileBytes(board.menus() + "/MAIN.MNU");
  // The journal's move to the undo record ends the commit; failing it
  // undoes the commit.
  const int last_step = JournalRenameOrdinal();
  ASSERT_GT(last_step, 0);
  ProcessOptions o;
  o.argv = {"strace", "-f", "-o", "/dev/null", "-e", "trace=rename", "-e",
            "inject=rename:error=EIO:when=" + std::to_string(last_step), "--", LinuxToolBinary(),
            "/C"};
  o.cwd = board.work();
  o.env = board.Env();
  ProcessResult r = RunProcess(o);
  EXPECT_NE(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Updating Menu Files"), std::string::npos) << r.out;
  EXPECT_EQ(board.Filecfg(), filecfg);
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), menu);
  EXPECT_EQ(ReadFileBytes(board.work() + "/MENUS.ERR"), "an earlier log\r\n");
  EXPECT_FALSE(FileExists(board.board() + "/TAMBRIEL.UND"));
}

// A compress makes its work files for itself and has read them whole
// before its commit: a commit that fails leaves none of them behind.  An
// import's work files are the operator's edit, and stay until its commit
// stands.
TEST(WorkFiles, AFailedCommitLeavesOnlyTheImportsWorkFiles) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  struct Case {
    std::string rebuild;
    bool work_files_stay;
  };
  for (const Case& c : {Case{"/C", false}, Case{"/I", true}}) {
    SCOPED_TRACE(c.rebuild);
    const int last_step = JournalRenameOrdinal(c.rebuild);
    ASSERT_GT(last_step, 0);
    Board board;
    MakeBoard(board);
    if (c.rebuild == "/I") {
      ASSERT_EQ(board.Run({"/O"}).exit_code, 0);
    }
    const std::string filecfg = board.Filecfg();
    const std::string menu = ReadFileBytes(board.menus() + "/MAIN.MNU");
    ProcessOptions o;
    o.argv = {"strace", "-f", "-o", "/dev/null", "-e", "trace=rename", "-e",
              "inject=rename:error=EIO:when=" + std::to_string(last_step), "--", LinuxToolBinary(),
              c.rebuild};
    o.cwd = board.work();
    o.env = board.Env();
    ProcessResult r = RunProcess(o);
    EXPECT_NE(r.exit_code, 0) << r.out;
    EXPECT_EQ(board.Filecfg(), filecfg);
    EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), menu);
    for (const char* name : {"FILECFG.IDX", "FILECFG.TMP"}) {
      EXPECT_EQ(FileExists(board.work() + "/" + name), c.work_files_stay) << name;
    }
    EXPECT_EQ(FileExists(board.work() + "/TAMBRIEL.NUM"), c.work_files_stay);
  }
}

// What a good rebuild does once its commit stands is checked before it: a
// work file that could not be removed then stops the run before anything
// changes.
TEST(WorkFiles, OneThatCannotBeRemovedIsFoundBeforeTheCommit) {
  Board board;
  MakeBoard(board);
  ASSERT_EQ(board.Run({"/O"}).exit_code, 0);
  // Read, not written, by the import; removed once its commit stands.
  MakeReadOnly(board.work() + "/FILECFG.IDX");
  const auto before = SnapshotTree(board.root());
  ToolResult result = board.Run({"/I"});
  EXPECT_EQ(result.exit_code, 5) << result.screen;
  EXPECT_EQ(result.screen.find("Updating Menu Files"), std::string::npos) << result.screen;
  EXPECT_EQ(TreeDifferences(SnapshotTree(board.root()), before), "");
}

// A current folder that is gone leaves nowhere for the work files: the run
// says so, and takes no other folder for it.
TEST(StartFolder, OneThatNoLongerExistsIsRefused) {
  Board board;
  MakeBoard(board);
  const std::string gone = board.root() + "/GONE";
  MakeDir(gone);
  ProcessOptions o;
  o.argv = {"sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$0\" /L", LinuxToolBinary(), gone};
  o.env = board.Env();
  ProcessResult r = RunProcess(o);
  EXPECT_EQ(r.exit_code, 100) << r.out;
  EXPECT_NE(r.out.find("The Current Folder No Longer Exists"), std::string::npos) << r.out;
  EXPECT_EQ(ListNames(board.root()), (std::vector<std::string>{"BBS", "WORK"}));
}

// Two names that differ only in letter case are two files where DOS would
// see one: the run uses neither, even the one written as it asks for it, so
// an export and an import never use two different count files.
TEST(LetterCase, TwoCountFilesAreAmbiguous) {
  Board board;
  MakeBoard(board);
  WriteFileBytes(board.work() + "/TAMBRIEL.NUM", "3\r\n");
  WriteFileBytes(board.work() + "/tambriel.num", "7\r\n");
  const auto before = SnapshotTree(board.root());
  ToolResult result = board.Run({"/O"});
  EXPECT_EQ(result.exit_code, 5) << result.screen;
  EXPECT_NE(result.screen.find("TAMBRIEL.NUM, tambriel.num\n"), std::string::npos)
      << result.screen;
  // The work files it had begun are gone with it; the backup it made
  // before it came to the count is a copy of FILECFG.DAT.
  auto after = SnapshotTree(board.root());
  std::erase_if(after, [](const auto& f) { return f.first == "BBS/FILECFG.OLD"; });
  EXPECT_EQ(TreeDifferences(after, before), "");
  EXPECT_EQ(board.BoardFile("FILECFG.OLD"), board.Filecfg());
}

}  // namespace

namespace {

// A small file system of its own (ext4, or another that mkfs makes),
// mounted from an image for the time of a test; empty when this machine
// cannot make one (no root, no loop).
class LoopMount {
 public:
  // Mounted at |at| when given (a folder made there), else in a folder of
  // its own.
  explicit LoopMount(const std::string& type = "ext4", const std::string& at = "") {
    if (::geteuid() != 0) return;
    const std::string image = dir_.Sub("fs.img");
    const std::string point = at.empty() ? dir_.Sub("mnt") : at;
    MakeDir(point);
    ProcessOptions make;
    make.argv = {"sh", "-c",
                 "truncate -s 16M \"$0\" && mkfs.\"$2\" -q -F \"$0\" >/dev/null 2>&1 && "
                 "mount -o loop \"$0\" \"$1\"",
                 image, point, type};
    if (RunProcess(make).exit_code == 0) point_ = point;
  }
  ~LoopMount() {
    if (!point_.empty()) ::umount2(point_.c_str(), MNT_DETACH);
  }
  const std::string& point() const { return point_; }

 private:
  TempDir dir_;
  std::string point_;
};

// Moves |name| out of |folder| to |point| and leaves a link to it in its
// place; false when that cannot be done.
bool LinkOnto(const std::string& folder, const std::string& name, const std::string& point) {
  const std::string here = folder + "/" + name;
  const std::string away = point + "/" + name;
  WriteFileBytes(away, ReadFileBytes(here));
  return ::unlink(here.c_str()) == 0 && ::symlink(away.c_str(), here.c_str()) == 0;
}

// A /C run on |board| under strace, tracing |calls| with the paths of
// descriptors shown: its outcome, and the lines of the trace.
struct TracedRun {
  ProcessResult run;
  std::vector<std::string> calls;
};
TracedRun CompressTraced(const Board& board, const std::string& calls) {
  TempDir trace;
  ProcessOptions o;
  o.argv = {"strace", "-f", "-y", "-o", trace.Sub("calls"), "-e", "trace=" + calls,
            "--", LinuxToolBinary(), "/C"};
  o.cwd = board.work();
  o.env = board.Env();
  TracedRun traced{RunProcess(o), {}};
  traced.calls = TranscriptRows(ReadFileBytes(trace.Sub("calls")));
  return traced;
}

bool Has(const std::string& line, const std::string& what) {
  return line.find(what) != std::string::npos;
}
// The line where the journal goes (to become the undo record).
bool JournalGoes(const std::string& line) {
  return (Has(line, "unlink(") || Has(line, "rename(")) && Has(line, "TAMBRIEL.JNL");
}

// A rename or an exchange (renameat2).
bool Renames(const std::string& line) { return Has(line, "rename(") || Has(line, "renameat2("); }

}  // namespace

// A menu that is a link to a file on another file system (mounted in the
// board folder) is renumbered through the link, and that file system too is
// flushed before the journal goes (to become the undo record): a power cut
// then cannot take the menu back to the old numbers with FILECFG.DAT
// rebuilt.
TEST(OtherFileSystem, ALinkedMenuThereIsFlushedBeforeTheJournalGoes) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const auto [filecfg, menu] = Compressed();
  Board board;
  MakeBoard(board);
  LoopMount other("ext4", board.board() + "/OTHER");
  if (other.point().empty()) GTEST_SKIP() << "no loop-mounted file system here (needs root)";
  ASSERT_TRUE(LinkOnto(board.menus(), "MAIN.MNU", other.point()));

  const TracedRun traced = CompressTraced(board, "syncfs,unlink,rename");
  ASSERT_EQ(traced.run.exit_code, 0) << traced.run.out;
  EXPECT_EQ(ReadFileBytes(other.point() + "/MAIN.MNU"), menu);
  EXPECT_EQ(board.Filecfg(), filecfg);

  bool flushed = false, journal_gone_after = false;
  for (const std::string& line : traced.calls) {
    if (Has(line, "syncfs(") && Has(line, "<" + other.point())) flushed = true;
    if (JournalGoes(line)) journal_gone_after = flushed;
  }
  EXPECT_TRUE(flushed) << "the other file system was never flushed";
  EXPECT_TRUE(journal_gone_after) << "the journal went before the other file system was flushed";
}

// A menu linked onto an ext2 file system, whose flush of the whole file
// system flushes no disk cache: that menu is flushed itself, after its
// write and before the journal goes, and its file system is not flushed
// whole; the menus beside the board, on this machine's own file system,
// go as ever.
TEST(OtherFileSystem, AMenuWhereAWholeFlushKeepsNotAllIsFlushedItself) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const auto [filecfg, menu] = Compressed();
  Board board;
  MakeBoard(board);
  LoopMount other("ext2", board.board() + "/OTHER");
  if (other.point().empty()) GTEST_SKIP() << "no loop-mounted ext2 here (needs root)";
  ASSERT_TRUE(LinkOnto(board.menus(), "MAIN.MNU", other.point()));
  const std::string away = other.point() + "/MAIN.MNU";

  const TracedRun traced = CompressTraced(board, "pwrite64,fsync,syncfs,unlink,rename");
  ASSERT_EQ(traced.run.exit_code, 0) << traced.run.out;
  EXPECT_EQ(ReadFileBytes(away), menu);
  EXPECT_EQ(board.Filecfg(), filecfg);

  const std::string there = "<" + away + ">";
  bool written = false, synced = false, flushed_whole = false, journal_gone_after = false;
  for (const std::string& line : traced.calls) {
    if (Has(line, "pwrite64(") && Has(line, there)) written = true;
    if (written && Has(line, "fsync(") && Has(line, there)) synced = true;
    if (Has(line, "syncfs(") && Has(line, "<" + other.point())) flushed_whole = true;
    if (JournalGoes(line)) journal_gone_after = synced;
  }
  EXPECT_TRUE(written) << "the menu there was never written";
  EXPECT_TRUE(journal_gone_after) << "the journal went before the menu there was flushed";
  EXPECT_FALSE(flushed_whole) << "a flush of ext2 as a whole stood for the menu's own";
}

namespace {

// A FILECFG.DAT that is a link to a file on another file system than the
// menus': the rename there is made durable on its own before the journal
// goes, the menus' flush not reaching it.
TEST(OtherFileSystem, ALinkedBoardFileThereIsOnTheDiskBeforeTheJournalGoes) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const auto [filecfg, menu] = Compressed();
  Board board;
  MakeBoard(board);
  LoopMount other;
  if (other.point().empty()) GTEST_SKIP() << "no loop-mounted file system here (needs root)";
  ASSERT_TRUE(LinkOnto(board.board(), "FILECFG.DAT", other.point()));

  const TracedRun traced = CompressTraced(board, "fsync,syncfs,rename,renameat2");
  ASSERT_EQ(traced.run.exit_code, 0) << traced.run.out;
  EXPECT_EQ(ReadFileBytes(other.point() + "/FILECFG.DAT"), filecfg);
  EXPECT_EQ(ReadFileBytes(board.menus() + "/MAIN.MNU"), menu);

  bool renamed = false, synced = false, journal_gone_after = false;
  for (const std::string& line : traced.calls) {
    if (Renames(line) && Has(line, other.point() + "/TAMBRIEL.NEW")) renamed = true;
    if (renamed && (Has(line, "fsync(") || Has(line, "syncfs(")) &&
        Has(line, "<" + other.point())) {
      synced = true;
    }
    if (Has(line, "rename(") && Has(line, "TAMBRIEL.JNL")) journal_gone_after = synced;
  }
  EXPECT_TRUE(renamed) << "the rebuilt file never took the linked file's place";
  EXPECT_TRUE(journal_gone_after) << "the journal went before the rename was on the disk";
}

// A failure whose DOS number is above 128 is still an exit code: the run
// ends with it, never by a signal of that number less 128 (150 would stop
// the process, with SIGTTOU, instead of ending it).
struct HostErrorCase {
  const char* label;
  const char* call;
  const char* error;
  int code;
};

void PrintTo(const HostErrorCase& c, std::ostream* os) { *os << c.label; }

class HostError : public testing::TestWithParam<HostErrorCase> {};

TEST_P(HostError, EndsWithItsDosNumberAsTheExitCode) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  const HostErrorCase& c = GetParam();
  Board board;
  MakeBoard(board);
  const auto before = SnapshotTree(board.root());
  const std::string call = c.call;
  ProcessOptions o;
  o.argv = {"timeout", "-s", "KILL", "30", "strace", "-f", "-o", "/dev/null",
            "-P", board.board() + "/QUICKCFG.DAT", "-e", "trace=" + call,
            "-e", "inject=" + call + ":error=" + c.error, "--", LinuxToolBinary(), "/L"};
  o.cwd = board.work();
  o.env = board.Env();
  ProcessResult r = RunProcess(o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, c.code) << r.out;
  EXPECT_NE(r.out.find("Runtime error " + std::to_string(c.code) + " at "), std::string::npos)
      << r.out;
  EXPECT_EQ(SnapshotTree(board.root()), before);
}

INSTANTIATE_TEST_SUITE_P(Errors, HostError,
                         testing::Values(HostErrorCase{"ReadOnlyDisk", "openat", "EROFS", 150},
                                         HostErrorCase{"InputOutput", "pread64", "EIO", 162}),
                         [](const testing::TestParamInfo<HostErrorCase>& p) {
                           return std::string(p.param.label);
                         });

}  // namespace
