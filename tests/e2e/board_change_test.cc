// What others may do to a board while the tool changes it, and what a
// hostile board folder may hold, end to end: a save of FILECFG.DAT or an
// edit of a menu in the middle of a commit, links and FIFOs where the
// tool's files or the menus belong, a full disk, and a put-back that fails
// itself.  Whatever happens, no save is lost, no entry opens another area
// than before, nothing is written outside the board's folders, no run
// hangs, and every ending says what it did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "board/change_codec.h"
#include "support/board.h"
#include "support/files.h"
#include "support/process.h"
#include "support/rebuild_model.h"
#include "support/traced_run.h"

using namespace rebuild;

namespace {

std::vector<std::string> Names() {
  return BoardNames({{2, "Games"}, {5, "Files"}, {9, "Utilities"}, {30, "Uploads"}});
}

Menus TheMenus() {
  return {{"MAIN.MNU", {AreaRef(5), AreaRef(9, "Go to ", " now"), Plain("Hello"), AreaRef(30)}},
          {"FILES.MNU", {AreaRef(2), AreaRef(30)}}};
}

void Lay(Board& board) {
  board.WriteQuickCfg("C:\\BBS\\MENUS\\");
  board.WriteFilecfg(Names());
  WriteMenus(board.menus(), TheMenus());
}

// FILECFG.DAT and the menus.
Tree BoardFiles(const Board& board) {
  Tree files;
  for (const auto& [path, bytes] : TreeOf(board)) {
    if (path == "BBS/FILECFG.DAT" || path.starts_with("BBS/MENUS/")) files[path] = bytes;
  }
  return files;
}

// The tool's own files in the board folder that must not outlive a run.
std::vector<std::string> OwnFilesLeft(const Board& board) {
  std::vector<std::string> left;
  for (const std::string& name : ListNames(board.board())) {
    if (name == "TAMBRIEL.JNL" || name == "TAMBRIEL.NEW" || name == "TAMBRIEL.LCK" ||
        name.starts_with("TAMBRIEL.$")) {
      left.push_back(name);
    }
  }
  return left;
}

// A run of the tool that may not take longer than |seconds|: one that hangs
// is killed.
ToolResult RunWithin(const Board& board, const std::vector<std::string>& args, int seconds = 20) {
  ProcessOptions o;
  o.argv = {"timeout", "-s", "KILL", std::to_string(seconds), LinuxToolBinary()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = board.work();
  o.env = board.Env(RunEnv());
  const ProcessResult r = RunProcess(o);
  return ToolResult{r.exit_code, r.out, r.signal};
}

// ---------------------------------------------------------------- during a commit

// Runs /C with the run held for two seconds at the exchange that puts the
// new FILECFG.DAT in place, journal and rebuilt file already on the disk,
// and |meanwhile| done then, as another program would.
ToolResult CompressWhile(Board& board, const std::function<void()>& meanwhile) {
  const int exchange = OrdinalOfCall(board, {"/C"}, "renameat2", "TAMBRIEL.NEW");
  EXPECT_GT(exchange, 0);
  const std::string pause = "inject=renameat2:delay_enter=2000000:when=" + std::to_string(exchange);
  auto run = std::async(std::launch::async, [&] {
    return RunTraced(board, {"-e", "trace=renameat2", "-e", pause}, {"/C"});
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FileExists(board.board() + "/TAMBRIEL.JNL") &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(FileExists(board.board() + "/TAMBRIEL.JNL")) << "the run never reached its commit";
  meanwhile();
  return run.get();
}

// The board's own editor saves FILECFG.DAT as editors do, a copy renamed
// over it, while the commit is about to put the new one in place: the save
// is kept as it was made, the menus stay as they were, and the run says
// FILECFG.DAT changed, with exit code 100.
TEST(DuringTheCommit, ASaveOfTheBoardFileIsKept) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  Board board;
  Lay(board);
  std::vector<std::string> names = Names();
  names[4] = "Files And More";  // area 5 renamed by the operator
  const std::string saved = FilecfgBytes(names);
  const Tree menus_before = BoardFiles(board);

  const ToolResult r = CompressWhile(board, [&] {
    WriteFileBytes(board.board() + "/FILECFG.SAV", saved);
    ASSERT_EQ(::rename((board.board() + "/FILECFG.SAV").c_str(),
                       (board.board() + "/FILECFG.DAT").c_str()),
              0);
  });

  EXPECT_EQ(r.exit_code, 100) << r.screen;
  EXPECT_NE(r.screen.find("Another Program Saved It While The Rebuild Ran: That Save Is Kept"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(board.Filecfg(), saved);
  Tree want = menus_before;
  want["BBS/FILECFG.DAT"] = saved;
  EXPECT_EQ(Differences(BoardFiles(board), want), "");
  EXPECT_EQ(OwnFilesLeft(board), std::vector<std::string>{});
  EXPECT_FALSE(FileExists(board.board() + "/TAMBRIEL.UND"));
}

// A menu written in place by another program while the commit runs, an
// entry added at its end: the commit does not renumber it halfway, with
// the new entry keeping its old number; the board is put back, the edit
// kept, and the run says the menu changed.
TEST(DuringTheCommit, AMenuWrittenInPlaceIsNotRenumberedHalfway) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  Board board;
  Lay(board);
  const Tree before = BoardFiles(board);
  const std::string main = board.menus() + "/MAIN.MNU";
  const std::string added = ReadFileBytes(main) + MenuRecordBytes(1, "/F=9", 5);

  const ToolResult r = CompressWhile(board, [&] {
    const int fd = ::open(main.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, added.data(), added.size(), 0), static_cast<ssize_t>(added.size()));
    ::close(fd);
  });

  EXPECT_EQ(r.exit_code, 100) << r.screen;
  EXPECT_NE(r.screen.find("MAIN.MNU"), std::string::npos) << r.screen;
  Tree want = before;
  want["BBS/MENUS/MAIN.MNU"] = added;
  EXPECT_EQ(Differences(BoardFiles(board), want), "");
  EXPECT_EQ(OwnFilesLeft(board), std::vector<std::string>{});
}

// ---------------------------------------------------------------- links

// A menu that is a link to a file outside the board's folders would have
// a rebuild write there: it is refused before anything changes, naming the
// link and where it leads.
TEST(Links, AMenuLinkedOutOfTheBoardIsRefused) {
  Board board;
  Lay(board);
  const std::string outside = board.root() + "/OUTSIDE.MNU";
  WriteFileBytes(outside, ReadFileBytes(board.menus() + "/FILES.MNU"));
  ::unlink((board.menus() + "/FILES.MNU").c_str());
  ASSERT_EQ(::symlink(outside.c_str(), (board.menus() + "/FILES.MNU").c_str()), 0);
  const Tree before = BoardFiles(board);

  const ToolResult r = board.Run({"/C"}, RunEnv());

  EXPECT_EQ(r.exit_code, 100) << r.screen;
  std::string screen = r.screen;
  std::erase(screen, '\n');
  EXPECT_NE(screen.find("Cannot Be Used As It Is: C:\\BBS\\MENUS\\FILES.MNU"), std::string::npos)
      << r.screen;
  EXPECT_NE(screen.find("It Is A Link To " + outside), std::string::npos) << r.screen;
  EXPECT_EQ(ReadFileBytes(outside), MenuFileBytes(Texts(TheMenus().at("FILES.MNU"))));
  EXPECT_EQ(Differences(BoardFiles(board), before), "");
  EXPECT_EQ(OwnFilesLeft(board), std::vector<std::string>{});
}

// After a rebuild, a menu replaced by a link to a copy outside the board:
// the undo does not write through it.
TEST(Links, AnUndoDoesNotWriteThroughAMenuLinkedOutOfTheBoard) {
  Board board;
  Lay(board);
  ASSERT_EQ(board.Run({"/C"}, RunEnv()).exit_code, 0);
  const std::string outside = board.root() + "/OUTSIDE.MNU";
  const std::string main = board.menus() + "/MAIN.MNU";
  const std::string rebuilt = ReadFileBytes(main);
  WriteFileBytes(outside, rebuilt);
  ::unlink(main.c_str());
  ASSERT_EQ(::symlink(outside.c_str(), main.c_str()), 0);
  const Tree before = TreeOf(board);

  const ToolResult r = board.Run({"/U"}, RunEnv());

  EXPECT_EQ(r.exit_code, 100) << r.screen;
  EXPECT_EQ(ReadFileBytes(outside), rebuilt);
  EXPECT_EQ(Differences(TreeOf(board), before), "");
}

// A forged undo record whose menu is a link in the menu folder to a file
// outside the board (anything, as root) writes nothing there, whatever
// bytes it says to give back.
TEST(Links, AForgedUndoRecordWritesNothingOutsideTheBoard) {
  Board board;
  Lay(board);
  ASSERT_EQ(board.Run({"/C"}, RunEnv()).exit_code, 0);
  const std::string outside = board.root() + "/TARGET";
  const std::string target_bytes = MenuFileBytes({"/F=1", "/F=2"});
  WriteFileBytes(outside, target_bytes);
  ASSERT_EQ(::symlink(outside.c_str(), (board.menus() + "/EVIL.MNU").c_str()), 0);
  // The record as the rebuild left it, with the link named as a menu of its
  // own whose first bytes are to be "given back".
  tambriel::BoardChange record;
  const std::string und = board.BoardFile("TAMBRIEL.UND");
  ASSERT_TRUE(tambriel::DecodeUndoRecord({und.begin(), und.end()}, &record));
  tambriel::MenuChange evil;
  evil.name = "EVIL.MNU";
  evil.after = tambriel::DigestOf(reinterpret_cast<const uint8_t*>(target_bytes.data()),
                                  target_bytes.size());
  const uint8_t forged[4] = {'E', 'V', 'I', 'L'};
  evil.spans = tambriel::SpanList(tambriel::SpanList::Sides::kBeforeOnly);
  evil.spans.Add(0, 85, forged, nullptr, sizeof forged);
  record.menus.insert(record.menus.begin(), std::move(evil));
  record.menu_names.insert(record.menu_names.begin(), "EVIL.MNU");
  int64_t first_part = 0;
  const std::vector<uint8_t> bytes = tambriel::EncodeChange(record, &first_part);
  WriteFileBytes(board.board() + "/TAMBRIEL.UND",
                 std::string(bytes.begin(), bytes.begin() + first_part));
  const Tree before = TreeOf(board);

  const ToolResult r = board.Run({"/U"}, RunEnv());

  EXPECT_EQ(r.exit_code, 100) << r.screen;
  EXPECT_EQ(ReadFileBytes(outside), target_bytes);
  EXPECT_EQ(Differences(TreeOf(board), before), "");
}

// ---------------------------------------------------------------- FIFOs

// A FIFO under a name the tool writes or cleans up (a leftover's name in
// the start folder or the board folder, the rebuilt file's, the lock, the
// undo record) makes no run hang: each goes on past it, replaces it whole,
// or refuses, naming it.
TEST(Fifos, UnderTheToolsOwnNamesMakeNoRunHang) {
  struct Case {
    const char* label;
    const char* where;  // "work" or "board"
    const char* name;
    // The exit code of /O, /C, /I and /U with the FIFO there.
    int exit_codes[4];
    bool replaced_by_c;  // /C and /I put a file of their own in its place
  };
  const Case cases[] = {
      {"ReplacementInTheStartFolder", "work", "TAMBRIEL.$00", {0, 0, 0, 0}, false},
      {"ReplacementInTheBoardFolder", "board", "TAMBRIEL.$00", {0, 0, 0, 0}, false},
      {"RebuiltFileInTheBoardFolder", "board", "TAMBRIEL.NEW", {0, 100, 100, 100}, false},
      {"Lock", "board", "TAMBRIEL.LCK", {100, 100, 100, 100}, false},
      {"UndoRecord", "board", "TAMBRIEL.UND", {0, 0, 0, 100}, true},
  };
  const char* runs[] = {"/O", "/C", "/I", "/U"};
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      const std::string run = runs[i];
      SCOPED_TRACE(std::string(c.label) + " " + run);
      Board board;
      Lay(board);
      if (run == "/I") {
        ASSERT_EQ(board.Run({"/O"}, RunEnv()).exit_code, 0);
      }
      if (run == "/U") {
        ASSERT_EQ(board.Run({"/C"}, RunEnv()).exit_code, 0);
      }
      const std::string fifo =
          (std::string(c.where) == "work" ? board.work() : board.board()) + "/" + c.name;
      ::unlink(fifo.c_str());
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

      const ToolResult r = RunWithin(board, {run});

      ASSERT_NE(r.exit_code, 128 + SIGKILL) << "the run hung";
      EXPECT_EQ(r.exit_code, c.exit_codes[i]) << r.screen;
      if (r.exit_code == 100) {
        std::string screen = r.screen;
        std::erase(screen, '\n');
        EXPECT_NE(screen.find(c.name), std::string::npos) << r.screen;
      }
      struct stat st;
      const bool there = ::lstat(fifo.c_str(), &st) == 0;
      const bool replaced = c.replaced_by_c && (run == "/C" || run == "/I");
      EXPECT_EQ(there && S_ISFIFO(st.st_mode), !replaced);
      ::unlink(fifo.c_str());
    }
  }
}

// ---------------------------------------------------------------- a full disk

// The room a commit's writes in place need is taken before the journal
// stands: the disk found full there stops the run with nothing changed and
// no journal, as a full disk must, with its run-time error.
TEST(FullDisk, FoundBeforeTheJournalChangesNothing) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  Board board;
  Lay(board);
  // MAIN.MNU with a hole between two records the compress rewrites.
  const std::string main = board.menus() + "/MAIN.MNU";
  {
    const int fd = ::open(main.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string far = MenuRecordBytes(1, "/F=5", 9);
    ASSERT_EQ(::pwrite(fd, far.data(), far.size(), 100 * kMenuSize),
              static_cast<ssize_t>(far.size()));
    ::close(fd);
  }
  struct stat st;
  ASSERT_EQ(::stat(main.c_str(), &st), 0);
  if (st.st_blocks * 512 >= st.st_size) GTEST_SKIP() << "this file system leaves no holes";
  const Tree before = BoardFiles(board);

  const ToolResult r = RunTraced(board, {"-e", "inject=fallocate:error=ENOSPC"}, {"/C"});

  EXPECT_EQ(r.exit_code, 101) << r.screen;
  std::string screen = r.screen;
  std::erase(screen, '\n');
  EXPECT_NE(screen.find("The Disk Is Full"), std::string::npos) << r.screen;
  EXPECT_EQ(Differences(BoardFiles(board), before), "");
  EXPECT_EQ(OwnFilesLeft(board), std::vector<std::string>{});
}

// ---------------------------------------------------------------- a failed put-back

// The commit fails at the second menu's write, and so does every write
// after it, the put-back's among them: the run says which file stopped the
// put-back, that the journal is kept and what the next run does; the next
// run then puts the board back.
TEST(PutBack, ThatFailsSaysSoAndTheNextRunPutsTheBoardBack) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
  Board board;
  Lay(board);
  const Tree before = BoardFiles(board);
  const int second_menu = OrdinalOfCall(board, {"/C"}, "pwrite64", "MAIN.MNU");
  ASSERT_GT(second_menu, 0);

  const ToolResult r = RunTraced(
      board,
      {"-e", "trace=pwrite64", "-e",
       "inject=pwrite64:error=ENOSPC:when=" + std::to_string(second_menu) + "+"},
      {"/C"});

  EXPECT_EQ(r.exit_code, 101) << r.screen;
  EXPECT_NE(r.screen.find("Putting The Board Back Failed Too: Cannot Write"), std::string::npos)
      << r.screen;
  EXPECT_NE(r.screen.find("The Journal TAMBRIEL.JNL Is Kept"), std::string::npos) << r.screen;
  EXPECT_TRUE(FileExists(board.board() + "/TAMBRIEL.JNL"));

  const ToolResult next = board.Run({"/O"}, RunEnv());
  EXPECT_EQ(next.exit_code, 0) << next.screen;
  EXPECT_NE(next.screen.find("An Unfinished Rebuild Was Undone"), std::string::npos)
      << next.screen;
  EXPECT_EQ(Differences(BoardFiles(board), before), "");
  EXPECT_EQ(OwnFilesLeft(board), std::vector<std::string>{});
}

}  // namespace
