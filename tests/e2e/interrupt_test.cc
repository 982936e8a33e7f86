// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT end to end.  strace delivers the signal at
// chosen system calls, so each run is interrupted at a known point instead
// of whenever a timer happens to fire.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/process.h"

namespace {

struct Outcome {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  std::string screen;
};

// Runs |argv| (found on PATH) with exactly |env|, in |cwd|, standard input
// from /dev/null, standard output captured and standard error dropped.
Outcome Spawn(const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env) {
  ProcessOptions options;
  options.argv = argv;
  options.cwd = cwd;
  options.env = env;
  ProcessResult r = RunProcess(options);
  Outcome outcome;
  outcome.exit_code = r.signal ? -1 : r.exit_code;
  outcome.signal = r.signal;
  outcome.screen = r.out;
  return outcome;
}

// strace passes its own environment on, which is exactly |env| here; a
// tracee killed by a signal makes strace end by the same signal.
Outcome RunUnderStrace(const Board& board, const std::vector<std::string>& strace_args,
                       const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"strace", "-f", "-o", "/dev/null"};
  argv.insert(argv.end(), strace_args.begin(), strace_args.end());
  argv.push_back(LinuxToolBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, board.work(), board.Env());
}

void LayOutBoard(Board& board) {
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{1, "Games"}, {2, "Utilities"}, {5, "Pictures"}}));
  board.WriteMenu("MAIN.MNU", {"/F=1", "/F=5", "no area here"});
}

struct InjectionPoint {
  std::string call;
  int nth;  // strace's when=: the nth call of this kind in the run
};

// A run without a signal, on a board of its own: what it shows, and every
// file-related call it makes once its signal handlers are in, the points
// where an interrupt must be noticed.  (Before that a signal ends the
// process the default way, and no program can help it.)  Each interrupted
// run then gets a fresh board laid out alike, so that it makes the same
// calls.
struct Probe {
  std::string screen;
  std::vector<InjectionPoint> points;
};

Probe ProbeRun(const std::vector<std::string>& args) {
  Board board;
  LayOutBoard(board);
  TempDir scratch;
  std::string trace = scratch.Sub("trace");
  std::vector<std::string> argv = {
      "strace", "-f", "-o", trace, "-e",
      "trace=rt_sigaction,openat,newfstatat,getdents64,pread64,pwrite64,read,close,fsync,"
      "fdatasync,ftruncate,unlink,unlinkat,rename,renameat,renameat2",
      LinuxToolBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  Probe probe;
  Outcome plain = Spawn(argv, board.work(), board.Env());
  EXPECT_EQ(plain.exit_code, 0) << "the run without a signal:\n" << plain.screen;
  probe.screen = plain.screen;

  std::istringstream lines(ReadFileBytes(trace));
  std::map<std::string, int> seen;
  bool installed = false;
  for (std::string line; std::getline(lines, line);) {
    // "1234  openat(AT_FDCWD, ..." with -f: the process id, then the call.
    size_t start = line.find_first_not_of("0123456789 ");
    size_t paren = line.find('(', start);
    if (start == std::string::npos || paren == std::string::npos) continue;
    std::string call = line.substr(start, paren - start);
    int nth = ++seen[call];
    if (call == "rt_sigaction") {
      if (line.find("SIGINT", paren) != std::string::npos) installed = true;
    } else if (installed) {
      probe.points.push_back({call, nth});
    }
  }
  return probe;
}

// A call made once per record is sampled: its first and last calls and
// evenly spread ones between; every other kind is taken whole.
std::vector<InjectionPoint> Sampled(const std::vector<InjectionPoint>& points) {
  constexpr size_t kPerKind = 12;
  std::map<std::string, std::vector<InjectionPoint>> by_kind;
  for (const InjectionPoint& point : points) by_kind[point.call].push_back(point);
  std::vector<InjectionPoint> out;
  for (const auto& [call, all] : by_kind) {
    if (all.size() <= kPerKind) {
      out.insert(out.end(), all.begin(), all.end());
      continue;
    }
    for (size_t i = 0; i < kPerKind; ++i) out.push_back(all[i * (all.size() - 1) / (kPerKind - 1)]);
  }
  return out;
}

std::vector<std::string> Inject(const InjectionPoint& point, const char* signal) {
  return {"-e", "trace=" + point.call, "-e",
          "inject=" + point.call + ":signal=" + signal + ":when=" + std::to_string(point.nth)};
}

std::string Describe(const InjectionPoint& point) {
  return point.call + " #" + std::to_string(point.nth);
}

// Whether |screen| is the first whole rows of |full|, the rows that were
// written when the run was cut short, followed by |tail|.
bool IsRowsOfThenTail(const std::string& screen, const std::string& full,
                      const std::string& tail) {
  if (!screen.ends_with(tail)) return false;
  std::string head = screen.substr(0, screen.size() - tail.size());
  return full.starts_with(head) && (head.empty() || head.back() == '\n');
}

// The board folder after a run that was cut short: the board's own files
// and the backup an export makes, none of the run's lock, journal or
// temporary files.
void ExpectNoLeftovers(const Board& board) {
  for (const std::string& name : ListNames(board.board())) {
    EXPECT_TRUE(name == "FILECFG.DAT" || name == "FILECFG.OLD" || name == "QUICKCFG.DAT" ||
                name == "MENUS")
        << "left in the board folder: " << name;
  }
}

class InterruptTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!StraceCanTrace()) GTEST_SKIP() << "strace can't trace here (missing, or no ptrace)";
  }
};

// A Ctrl-C at any file operation of a listing ends the run with 255 and
// "^C" on a row of its own after whatever had been shown, and leaves the
// board as it was.
TEST_F(InterruptTest, CtrlCDuringListEndsWith255AndLeavesTheBoard) {
  Probe probe = ProbeRun({"/L"});
  ASSERT_GT(probe.points.size(), 10u);
  for (const InjectionPoint& point : Sampled(probe.points)) {
    SCOPED_TRACE(Describe(point));
    Board board;
    LayOutBoard(board);
    const auto before = SnapshotTree(board.board());
    Outcome o = RunUnderStrace(board, Inject(point, "SIGINT"), {"/L"});
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exit_code, 255);
    EXPECT_TRUE(IsRowsOfThenTail(o.screen, probe.screen, "^C\n")) << o.screen;
    EXPECT_EQ(SnapshotTree(board.board()), before);
  }
}

// A job that a shell starts in the background, or under nohup, has SIGINT
// or SIGHUP ignored: the tool must leave them ignored, not end on them.
TEST_F(InterruptTest, SignalsIgnoredByTheCallerStayIgnored) {
  Probe probe = ProbeRun({"/L"});
  ASSERT_FALSE(probe.points.empty());
  const InjectionPoint& middle = probe.points[probe.points.size() / 2];
  for (const char* signal : {"SIGINT", "SIGHUP"}) {
    SCOPED_TRACE(signal);
    Board board;
    LayOutBoard(board);
    std::string command = std::string("trap '' ") + (signal + 3) + "; exec strace -f -o /dev/null";
    for (const std::string& arg : Inject(middle, signal)) command += " '" + arg + "'";
    command += std::string(" '") + LinuxToolBinary() + "' /L";
    Outcome o = Spawn({"sh", "-c", command}, board.work(), board.Env());
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.screen, probe.screen);
  }
}

// The listing's last file operation comes after its last line is shown:
// a Ctrl-C there has no later operation to be noticed at, and must still
// end the run as interrupted, or a script would carry on as if the operator
// had not pressed it.
TEST_F(InterruptTest, CtrlCDuringTheLastFileOperationStillEndsWith255) {
  Probe probe = ProbeRun({"/L"});
  ASSERT_FALSE(probe.points.empty());
  const InjectionPoint& last = probe.points.back();
  SCOPED_TRACE(Describe(last));
  Board board;
  LayOutBoard(board);
  Outcome o = RunUnderStrace(board, Inject(last, "SIGINT"), {"/L"});
  EXPECT_EQ(o.exit_code, 255);
  EXPECT_EQ(o.screen, probe.screen + "^C\n");
}

// Start-up reads QUICKCFG.DAT before anything is shown, whatever the
// switch: a Ctrl-C up to that read leaves nothing on the screen but "^C",
// and nothing written.
TEST_F(InterruptTest, CtrlCAtStartUpShowsOnlyTheCaret) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"/X"}, {"/L"}, {"/O"}}) {
    SCOPED_TRACE(args.empty() ? "no parameter" : args[0]);
    // QUICKCFG.DAT is the first file the run reads.
    for (const InjectionPoint& point : ProbeRun(args).points) {
      SCOPED_TRACE(Describe(point));
      Board board;
      LayOutBoard(board);
      const auto before = SnapshotTree(board.root());
      Outcome o = RunUnderStrace(board, Inject(point, "SIGINT"), args);
      EXPECT_EQ(o.exit_code, 255);
      EXPECT_EQ(o.screen, "^C\n");
      EXPECT_EQ(SnapshotTree(board.root()), before);
      if (point.call == "pread64") break;
    }
  }
}

// An export changes the board folder (it writes the backup) and holds the
// board's lock meanwhile: interrupted anywhere, it must leave FILECFG.DAT
// as it was and give the lock up.
TEST_F(InterruptTest, CtrlCDuringExportKeepsFilecfgAndGivesUpTheLock) {
  Probe probe = ProbeRun({"/O"});
  ASSERT_GT(probe.points.size(), 10u);
  for (const InjectionPoint& point : Sampled(probe.points)) {
    SCOPED_TRACE(Describe(point));
    Board board;
    LayOutBoard(board);
    const std::string filecfg = board.Filecfg();
    Outcome o = RunUnderStrace(board, Inject(point, "SIGINT"), {"/O"});
    EXPECT_EQ(o.exit_code, 255);
    EXPECT_TRUE(IsRowsOfThenTail(o.screen, probe.screen, "^C\n")) << o.screen;
    EXPECT_EQ(board.Filecfg(), filecfg);
    ExpectNoLeftovers(board);
  }
}

struct EndingSignal {
  const char* name;
  int number;
};

void PrintTo(const EndingSignal& s, std::ostream* os) { *os << s.name; }

class InterruptEnding : public InterruptTest,
                        public testing::WithParamInterface<EndingSignal> {};

// SIGTERM, SIGHUP and SIGQUIT are not the operator's Ctrl-C: no "^C", and the
// process ends by the signal itself, after the cleanup has given the lock
// up (and the cursor back, on a terminal).
TEST_P(InterruptEnding, EndsByTheSignalAfterTheCleanup) {
  for (const char* args : {"/L", "/O"}) {
    Probe probe = ProbeRun({args});
    for (const InjectionPoint& point : probe.points) {
      if (point.call != "openat") continue;
      SCOPED_TRACE(std::string(args) + " " + Describe(point));
      Board board;
      LayOutBoard(board);
      const std::string filecfg = board.Filecfg();
      Outcome o = RunUnderStrace(board, Inject(point, GetParam().name), {args});
      EXPECT_EQ(o.signal, GetParam().number);
      EXPECT_TRUE(IsRowsOfThenTail(o.screen, probe.screen, "")) << o.screen;
      EXPECT_EQ(board.Filecfg(), filecfg);
      ExpectNoLeftovers(board);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InterruptSignals, InterruptEnding,
                         testing::Values(EndingSignal{"SIGTERM", SIGTERM},
                                         EndingSignal{"SIGHUP", SIGHUP},
                                         EndingSignal{"SIGQUIT", SIGQUIT}),
                         [](const testing::TestParamInfo<EndingSignal>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
