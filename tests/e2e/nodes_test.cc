// A board of several nodes (TAMBRIEL_NODES): a rebuild puts the new
// FILECFG.DAT in every node folder in its own commit, an undo puts every
// copy back, and a node copy that would not do stops the run before
// anything changes.  Every file of the drives byte for byte, the screen and
// the exit code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/rebuild_model.h"
#include "support/screens.h"
#include "support/traced_run.h"
#include "support/process.h"

namespace {

using namespace rebuild;

// A folder on another file system than the temporary folder's, where the
// machine has one (a tmpfs), else none.
class FolderElsewhere {
 public:
  FolderElsewhere() {
    // Under the Windows build's runner, Wine shows /dev as its own device
    // folder, where no file system of the host is.
    if (const char* runner = std::getenv("TAMBRIEL_TEST_RUNNER"); runner && *runner) return;
    struct stat tmp {}, shm {};
    if (::stat(TempDir().path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        tmp.st_dev == shm.st_dev) {
      return;
    }
    char name[] = "/dev/shm/tambriel-node-XXXXXX";
    if (::mkdtemp(name) != nullptr) path_ = name;
  }
  ~FolderElsewhere() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  FolderElsewhere(const FolderElsewhere&) = delete;
  FolderElsewhere& operator=(const FolderElsewhere&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A board of three nodes: C:\NODE1 on the board's drive, D:\NODE2 on a
// drive of its own, and a third by its host path, on another file system
// where there is one.
struct NodeBoard {
  NodeBoard() {
    board.WriteQuickCfg();
    board.WriteFilecfg(BoardNames({{2, "Games"}, {5, "Files"}, {9, "Uploads"}}));
    board.WriteMenu("MAIN.MNU", {"/F=5", "/F=9", "/F=2"});
    node1 = board.root() + "/NODE1";
    node2 = drive_d.path() + "/NODE2";
    node3 = elsewhere.path().empty() ? drive_d.path() + "/NODE3" : elsewhere.path() + "/NODE3";
    for (const std::string& node : {node1, node2, node3}) {
      MakeDir(node);
      WriteFileBytes(node + "/FILECFG.DAT", board.Filecfg());
    }
    setting = "C:\\NODE1;D:\\NODE2;" + node3;
  }
  std::vector<std::string> Env(const std::string& nodes) const {
    std::vector<std::string> env = RunEnv();
    env.push_back("TAMBRIEL_DRIVE_D=" + drive_d.path());
    env.push_back("TAMBRIEL_NODES=" + nodes);
    return env;
  }
  ToolResult Run(const std::vector<std::string>& args) const {
    return board.Run(args, Env(setting));
  }
  // Every node's copy, in TAMBRIEL_NODES order.
  std::vector<std::string> Copies() const {
    return {ReadFileBytes(node1 + "/FILECFG.DAT"), ReadFileBytes(node2 + "/FILECFG.DAT"),
            ReadFileBytes(node3 + "/FILECFG.DAT")};
  }
  // Every file of every drive and node folder.
  std::string Everything() const {
    std::string all;
    for (const std::string& root : {board.root(), drive_d.path(), elsewhere.path()}) {
      if (root.empty()) continue;
      for (const auto& [path, bytes] : SnapshotTree(root)) {
        all += root + "/" + path + " " + std::to_string(bytes.size()) + " " +
               std::to_string(std::hash<std::string>{}(bytes)) + "\n";
      }
    }
    return all;
  }

  Board board;
  TempDir drive_d;
  FolderElsewhere elsewhere;
  std::string node1, node2, node3, setting;
};

const std::string kThreeNodes =
    "The New FILECFG.DAT Is Also In The 3 Node Folders Of TAMBRIEL_NODES\n";

// A compress puts the new FILECFG.DAT in every node folder, says so in its
// last line and lists each node in the report; an undo puts every copy
// back.
TEST(Nodes, ARebuildReachesEveryNodeAndAnUndoTakesItBack) {
  NodeBoard b;
  const std::string original = b.board.Filecfg();

  const ToolResult rebuilt = b.Run({"/C"});

  ASSERT_EQ(rebuilt.exit_code, 0) << rebuilt.screen;
  const std::string compressed = b.board.Filecfg();
  EXPECT_NE(compressed, original);
  EXPECT_EQ(b.Copies(), std::vector<std::string>(3, compressed));
  ASSERT_TRUE(rebuilt.screen.ends_with(
      "\nTAMBRIEL.RPT Lists The Areas And Menu Entries That Moved\n" + kThreeNodes))
      << rebuilt.screen;
  const std::string report = b.board.WorkFile("TAMBRIEL.RPT");
  for (const std::string& named : {std::string("C:\\NODE1"), std::string("D:\\NODE2"), b.node3}) {
    EXPECT_NE(report.find("FILECFG.DAT Replaced In Node Folder " + named + "\r\n"),
              std::string::npos)
        << report;
  }
  // Nothing of the commit is left in a node folder.
  for (const std::string& node : {b.node1, b.node2, b.node3}) {
    EXPECT_EQ(ListNames(node), std::vector<std::string>{"FILECFG.DAT"}) << node;
  }

  const ToolResult undone = b.Run({"/U"});

  ASSERT_EQ(undone.exit_code, 0) << undone.screen;
  EXPECT_EQ(b.board.Filecfg(), original);
  EXPECT_EQ(b.Copies(), std::vector<std::string>(3, original));
  EXPECT_TRUE(undone.screen.ends_with(kThreeNodes)) << undone.screen;
}

// An import after an edit does the same.
TEST(Nodes, AnImportReachesEveryNode) {
  NodeBoard b;
  ASSERT_EQ(b.Run({"/O"}).exit_code, 0);
  WriteFileBytes(b.board.work() + "/FILECFG.IDX", "Uploads\r\nGames\r\nFiles\r\n");

  const ToolResult r = b.Run({"/I"});

  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(RecordName(SplitRecords(b.board.Filecfg(), kAreaSize)[0]), "Uploads");
  EXPECT_EQ(b.Copies(), std::vector<std::string>(3, b.board.Filecfg()));
  EXPECT_EQ(b.board.BoardFile("MENUS/MAIN.MNU"), MenuFileBytes({"/F=3", "/F=1", "/F=2"}));
}

// A node copy that would not do stops a rebuild before anything changes,
// naming the node folder and what is wrong: a copy that differs may hold
// an edit, and is never overwritten.
TEST(Nodes, ACopyThatWouldNotDoStopsTheRebuild) {
  struct Case {
    const char* label;
    void (*spoil)(NodeBoard&);
    std::string why;
  };
  const Case cases[] = {
      {"FolderMissing", [](NodeBoard& b) { std::filesystem::remove_all(b.node2); },
       "Node Folder D:\\NODE2: The Folder Is Not There"},
      {"CopyMissing", [](NodeBoard& b) { ::unlink((b.node1 + "/FILECFG.DAT").c_str()); },
       "Node Folder C:\\NODE1: It Has No FILECFG.DAT"},
      {"CopyDiffers",
       [](NodeBoard& b) {
         std::string copy = ReadFileBytes(b.node1 + "/FILECFG.DAT");
         copy[300] ^= 1;
         WriteFileBytes(b.node1 + "/FILECFG.DAT", copy);
       },
       "Node Folder C:\\NODE1: Its FILECFG.DAT Differs From The Board's: It Is Left As It Is, "
       "It May Hold An Edit"},
      {"CopyReadOnly", [](NodeBoard& b) { ::chmod((b.node2 + "/FILECFG.DAT").c_str(), 0444); },
       "Node Folder D:\\NODE2: Its FILECFG.DAT Is Read-Only"},
      {"CopyIsAFolder",
       [](NodeBoard& b) {
         ::unlink((b.node1 + "/FILECFG.DAT").c_str());
         MakeDir(b.node1 + "/FILECFG.DAT");
       },
       "Node Folder C:\\NODE1: Its FILECFG.DAT Cannot Be Read: It Is A Folder, Not A File"},
  };
  for (const Case& c : cases) {
    for (const char* sw : {"/C", "/I"}) {
      SCOPED_TRACE(std::string(c.label) + " " + sw);
      NodeBoard b;
      if (std::string(sw) == "/I") {
        ASSERT_EQ(b.Run({"/O"}).exit_code, 0);
      }
      c.spoil(b);
      const std::string filecfg = b.board.Filecfg();
      const std::string menu = b.board.BoardFile("MENUS/MAIN.MNU");

      const ToolResult r = b.Run({sw});

      EXPECT_EQ(r.exit_code, 100) << r.screen;
      EXPECT_NE(r.screen.find("\n" + c.why + "\n"), std::string::npos) << r.screen;
      EXPECT_NE(r.screen.find("\nNothing Has Been Changed"), std::string::npos) << r.screen;
      EXPECT_EQ(b.board.Filecfg(), filecfg);
      EXPECT_EQ(b.board.BoardFile("MENUS/MAIN.MNU"), menu);
      EXPECT_FALSE(FileExists(b.board.board() + "/TAMBRIEL.UND"));
    }
  }
}

// A node that is the board folder, a folder named twice, and a node whose
// FILECFG.DAT is a link to the board's own are each taken once, as the
// board: the board's file is rebuilt where it is, and nothing is written
// through the link.
TEST(Nodes, TheBoardItselfAndAFolderNamedTwiceAreTakenOnce) {
  NodeBoard b;
  MakeDir(b.board.root() + "/LINKED");
  ASSERT_EQ(::symlink((b.board.board() + "/FILECFG.DAT").c_str(),
                      (b.board.root() + "/LINKED/FILECFG.DAT").c_str()),
            0);
  const std::string nodes = "C:\\BBS;C:\\NODE1;c:\\node1\\;C:\\LINKED;;" + b.board.board();

  const ToolResult r = b.board.Run({"/C"}, b.Env(nodes));

  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(r.screen.ends_with(
      "The New FILECFG.DAT Is Also In The Node Folder Of TAMBRIEL_NODES\n"))
      << r.screen;
  EXPECT_EQ(ReadFileBytes(b.node1 + "/FILECFG.DAT"), b.board.Filecfg());
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_symlink(b.board.root() + "/LINKED/FILECFG.DAT", error));
}

// /L and /O say which node copies are not the board's file; they change
// nothing there.
TEST(Nodes, ListAndExportTellOfCopiesThatDiffer) {
  for (const char* sw : {"/L", "/O"}) {
    SCOPED_TRACE(sw);
    NodeBoard b;
    std::string copy = ReadFileBytes(b.node2 + "/FILECFG.DAT");
    copy[400] ^= 1;
    WriteFileBytes(b.node2 + "/FILECFG.DAT", copy);
    ::unlink((b.node1 + "/FILECFG.DAT").c_str());

    const ToolResult r = b.Run({sw});

    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_TRUE(r.screen.ends_with(
        "\nNode Folder C:\\NODE1: It Has No FILECFG.DAT\n"
        "Node Folder D:\\NODE2: Its FILECFG.DAT Differs From The Board's: It Is Left As It "
        "Is, It May Hold An Edit\n"))
        << r.screen;
    EXPECT_EQ(ReadFileBytes(b.node2 + "/FILECFG.DAT"), copy);
    EXPECT_FALSE(FileExists(b.node1 + "/FILECFG.DAT"));
  }
}

// An undo puts the node copies back only while each holds what the
// rebuild left in it, and while TAMBRIEL_NODES names the folders it named.
TEST(Nodes, AnUndoRefusesACopyChangedSinceOrOtherNodes) {
  struct Case {
    const char* label;
    bool spoil_copy;
    std::string nodes;  // "" for the board's own setting
    std::string why;
  };
  const Case cases[] = {
      {"CopyChanged", true, "", "The FILECFG.DAT Of Node Folder D:\\NODE2 Is Not As The Rebuild "
                                "Left It"},
      {"NodeDropped", false, "C:\\NODE1;D:\\NODE2", "TAMBRIEL_NODES Is Not What It Was: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NodeBoard b;
    ASSERT_EQ(b.Run({"/C"}).exit_code, 0);
    if (c.spoil_copy) {
      std::string copy = ReadFileBytes(b.node2 + "/FILECFG.DAT");
      copy[500] ^= 1;
      WriteFileBytes(b.node2 + "/FILECFG.DAT", copy);
    }
    const std::string before = b.Everything();

    const ToolResult r = b.board.Run({"/U"}, b.Env(c.nodes.empty() ? b.setting : c.nodes));

    EXPECT_EQ(r.exit_code, 100) << r.screen;
    EXPECT_NE(r.screen.find(c.why), std::string::npos) << r.screen;
    EXPECT_EQ(b.Everything(), before);
  }
}

// Runs the tool on |b| under strace with |options| before it, with the
// board's environment and its nodes.
ProcessResult Traced(const NodeBoard& b, const std::vector<std::string>& options,
                     const std::vector<std::string>& args) {
  ProcessOptions o;
  o.argv = {"strace", "-f"};
  o.argv.insert(o.argv.end(), options.begin(), options.end());
  o.argv.push_back(LinuxToolBinary());
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = b.board.work();
  o.env = b.board.Env(b.Env(b.setting));
  return RunProcess(o);
}

// Which call of kind |call| a clean /C on a board laid out as a NodeBoard
// makes first with |needle| in its arguments (1 for the first), or 0.
int OrdinalOf(const std::string& call, const std::string& needle) {
  NodeBoard twin;
  const std::string trace = twin.board.root() + "/calls.trace";
  Traced(twin, {"-y", "-o", trace, "-e", "trace=" + call}, {"/C"});
  return OrdinalInTrace(trace, call, needle);
}

// A compress killed in its commit, after the node copies took the new
// file: the next run puts the board and every node back as they were.
TEST(Nodes, AKilledCommitIsPutBackInEveryNode) {
  // The nodes' rebuilt files and the journal are written before the menu.
  const int write = OrdinalOf("pwrite64", "MAIN.MNU");
  ASSERT_GT(write, 0);
  NodeBoard b;
  const std::string original = b.board.Filecfg();
  const std::string menu = b.board.BoardFile("MENUS/MAIN.MNU");
  const ProcessResult killed = Traced(
      b, {"-o", "/dev/null", "-e", "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(write)},
      {"/C"});
  ASSERT_EQ(killed.exit_code, 128 + 9);
  ASSERT_TRUE(FileExists(b.board.board() + "/TAMBRIEL.JNL"));
  // Every copy took the new file before the menus were written.
  const std::string rebuilt = b.board.Filecfg();
  EXPECT_NE(rebuilt, original);
  EXPECT_EQ(b.Copies(), std::vector<std::string>(3, rebuilt));

  // Put back only where TAMBRIEL_NODES names the node folders the commit
  // wrote in: with one of them left out, nothing changes and the journal
  // stays.
  // (The killed run's lock file goes with any run that takes the lock.)
  ::unlink((b.board.board() + "/TAMBRIEL.LCK").c_str());
  const std::string mixed = b.Everything();
  const ToolResult refused = b.board.Run({"/O"}, b.Env("C:\\NODE1;D:\\NODE2"));
  EXPECT_EQ(refused.exit_code, 100) << refused.screen;
  EXPECT_NE(refused.screen.find("An Unfinished Rebuild Cannot Be Undone Safely"),
            std::string::npos)
      << refused.screen;
  EXPECT_NE(refused.screen.find("TAMBRIEL_NODES Is Not What It Was: C:\\NODE1;D:\\NODE2;"),
            std::string::npos)
      << refused.screen;
  // What to do is to set it back, never to remove the journal, which alone
  // can put the node copies back.
  EXPECT_NE(refused.screen.find("Set TAMBRIEL_NODES As It Was For That Run And Rerun: Do Not "
                                "Remove\nTAMBRIEL.JNL, It Puts The Board And Its Node Folders "
                                "Back\n"),
            std::string::npos)
      << refused.screen;
  EXPECT_EQ(refused.screen.find("Then Remove TAMBRIEL.JNL"), std::string::npos) << refused.screen;
  EXPECT_EQ(b.Everything(), mixed);

  const ToolResult r = b.Run({"/O"});

  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_NE(r.screen.find("An Unfinished Rebuild Was Undone"), std::string::npos) << r.screen;
  EXPECT_EQ(b.board.Filecfg(), original);
  EXPECT_EQ(b.board.BoardFile("MENUS/MAIN.MNU"), menu);
  EXPECT_EQ(b.Copies(), std::vector<std::string>(3, original));
  for (const std::string& node : {b.node1, b.node2, b.node3}) {
    EXPECT_EQ(ListNames(node), std::vector<std::string>{"FILECFG.DAT"}) << node;
  }
}

// A compress killed as it makes its journal has written the nodes' new
// files, and nothing else: the next run removes them, and changes nothing
// more.
TEST(Nodes, AKilledStageLeavesNothingInTheNodes) {
  const int journal = OrdinalOf("openat", "TAMBRIEL.JNL");
  ASSERT_GT(journal, 0);
  NodeBoard b;
  const std::string original = b.board.Filecfg();
  const ProcessResult killed = Traced(
      b, {"-o", "/dev/null", "-e", "inject=openat:signal=SIGKILL:when=" + std::to_string(journal)},
      {"/C"});
  ASSERT_EQ(killed.exit_code, 128 + 9);
  ASSERT_TRUE(FileExists(b.node2 + "/TAMBRIEL.NEW"));

  const ToolResult r = b.Run({"/L"});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(FileExists(b.node2 + "/TAMBRIEL.NEW")) << "/L changes nothing";
  const ToolResult o = b.Run({"/O"});

  ASSERT_EQ(o.exit_code, 0) << o.screen;
  EXPECT_EQ(b.Copies(), std::vector<std::string>(3, original));
  for (const std::string& node : {b.node1, b.node2, b.node3}) {
    EXPECT_EQ(ListNames(node), std::vector<std::string>{"FILECFG.DAT"}) << node;
  }
}

}  // namespace
