// The tool on a real terminal: /C on a copy of the sample board in an
// 80x25 tmux pane, and Ctrl-C typed into the pane during a run.
//
// The pane runs a small shell script that starts the tool, writes its exit
// code to a file and then sleeps, so the screen stays as the tool left it
// (tmux's own remain-on-exit would add a line of its own to the pane).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/files.h"

#if defined(TAMBRIEL_SAMPLE_BOARD)

namespace {

using namespace std::chrono_literals;

constexpr char kTmux[] = "/usr/bin/tmux";
constexpr char kStrace[] = "/usr/bin/strace";
constexpr int kColumns = 80;
constexpr int kRows = 25;

const std::string kSample = TAMBRIEL_SAMPLE_BOARD;

bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs |argv| and returns what it wrote to standard output.
std::string Capture(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe(out) != 0) return "";
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(out[1], 1);
    ::dup2(devnull, 2);
    ::close(out[0]);
    ::close(out[1]);
    ::unsetenv("TMUX");  // a test run from inside tmux starts a server of its own
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (pid > 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return text;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A tmux server of the test's own, its socket in the test's folder, with one
// 80x25 pane.
class Tmux {
 public:
  explicit Tmux(const TempDir& dir) : socket_(dir.Sub("tmux.socket")), conf_(dir.Sub("tmux.conf")) {
    // No status line: the pane gets all 25 rows.  The pane command is run
    // by /bin/sh whatever the login shell.
    WriteFileBytes(conf_,
                   "set-option -g status off\n"
                   "set-option -g default-shell /bin/sh\n");
  }
  ~Tmux() { Command({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {kTmux, "-S", socket_, "-f", conf_};
    argv.insert(argv.end(), args.begin(), args.end());
    return Capture(argv);
  }

  void Start(const std::string& script) const {
    Command({"new-session", "-d", "-x", std::to_string(kColumns), "-y", std::to_string(kRows),
             "-s", "run", "sh " + Quoted(script)});
  }

  // The pane's rows, trailing blanks dropped; always kRows of them.
  std::vector<std::string> Rows() const {
    std::string text = Command({"capture-pane", "-p", "-t", "run"});
    std::vector<std::string> rows;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    rows.resize(kRows);
    return rows;
  }

  std::string Format(const std::string& format) const {
    std::string value = Command({"display-message", "-p", "-t", "run", format});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  void SendKeys(const std::string& keys) const { Command({"send-keys", "-t", "run", keys}); }

 private:
  std::string socket_;
  std::string conf_;
};

std::string ScreenText(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) text += std::to_string(i + 1) + "|" + rows[i] + "\n";
  return text;
}

// A copy of the sample board: drive C: at root(), the board in C:\BBS, the
// tool started in C:\WORK.
struct SampleCopy {
  TempDir dir;
  std::string root() const { return dir.Sub("C"); }
  std::string board() const { return dir.Sub("C/BBS"); }
  std::string work() const { return dir.Sub("C/WORK"); }

  SampleCopy() {
    MakeDir(root());
    MakeDir(work());
    std::filesystem::copy(kSample + "/BBS", board(), std::filesystem::copy_options::recursive);
  }

  // FILECFG.DAT and every menu file: what a run must either complete or
  // leave as it was.
  std::vector<std::pair<std::string, std::string>> Guarded() const {
    std::vector<std::pair<std::string, std::string>> files = {
        {"FILECFG.DAT", ReadFileBytes(board() + "/FILECFG.DAT")}};
    for (auto& [name, bytes] : SnapshotTree(board() + "/MENUS")) {
      files.emplace_back("MENUS/" + name, bytes);
    }
    return files;
  }

  // A pane script: the tool (under |prefix|, if any) with the drive
  // mapping, its exit code into "status", then a sleep so the pane stays.
  std::string Script(const std::string& prefix) const {
    std::string script = dir.Sub("run.sh");
    WriteFileBytes(script,
                   "trap : INT\n"  // Ctrl-C is for the tool; the script goes on
                   "cd " + Quoted(work()) + " || exit 1\n" +
                   "TAMBRIEL_DRIVE_C=" + Quoted(root()) + " QUICK='C:\\BBS' " + prefix +
                   Quoted(LinuxToolBinary()) + " /C\n" +
                   "echo $? >" + Quoted(dir.Sub("status.new")) + "\n" +
                   "mv " + Quoted(dir.Sub("status.new")) + " " + Quoted(dir.Sub("status")) + "\n" +
                   "exec sleep 600\n");
    return script;
  }

  bool Ended() const { return FileExists(dir.Sub("status")); }
  int Status() const { return std::atoi(ReadFileBytes(dir.Sub("status")).c_str()); }
};

// FILECFG.DAT and the menus after a complete /C of the sample board, from
// a run whose output is not a terminal.
std::vector<std::pair<std::string, std::string>> CompressedSample() {
  SampleCopy copy;
  ToolResult result = RunTool({"/C"}, copy.work(),
                              {"TAMBRIEL_DRIVE_C=" + copy.root(), "QUICK=C:\\BBS"});
  EXPECT_EQ(result.exit_code, 0) << result.screen;
  return copy.Guarded();
}

TEST(TerminalDemo, CompressScreenOnAnEightyByTwentyFiveTerminal) {
  if (!Executable(kTmux)) GTEST_SKIP() << "tmux is not installed";
  SampleCopy copy;
  Tmux tmux(copy.dir);
  tmux.Start(copy.Script(""));
  ASSERT_TRUE(WaitFor([&] { return copy.Ended(); }, 60s)) << ScreenText(tmux.Rows());

  std::vector<std::string> rows = tmux.Rows();
  EXPECT_EQ(tmux.Format("#{pane_width}x#{pane_height}"), "80x25");
  EXPECT_EQ(copy.Status(), 0) << ScreenText(rows);
  const std::vector<std::string> expected = {
      "",
      "Tambriel V 1.00",
      "",
      "▬ Re-Creating :  FILECFG.DAT",
      "▬ Reading     :  FILECFG.IDX",
      "▬ Searching   :  FILECFG.TMP",
      "",
      "",
      "",
      "Writing Out Blank Records Until 200 Records.",
      "▬ Updating Menu Files",
      "► Error Processing Menu Record! See File MENUS.ERR For More Information",
      "",
      "TAMBRIEL.RPT Lists The Areas And Menu Entries That Moved",
      "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories",
  };
  for (size_t i = 0; i < static_cast<size_t>(kRows); ++i) {
    EXPECT_EQ(rows[i], i < expected.size() ? expected[i] : "") << "row " << i + 1 << "\n"
                                                                << ScreenText(rows);
  }
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1") << "the cursor is visible again";
  EXPECT_TRUE(copy.Guarded() == CompressedSample()) << "the same result as without a terminal";
}

// Ctrl-C while /C looks the areas up.  Every write the tool makes is
// slowed down by strace, so the run spends seconds in the look-up loop
// (two screen writes per area) and the key lands there.
TEST(TerminalDemo, CtrlCDuringARunLeavesTheBoardWhole) {
  if (!Executable(kTmux)) GTEST_SKIP() << "tmux is not installed";
  if (!Executable(kStrace)) GTEST_SKIP() << "strace is not installed";
  SampleCopy copy;
  const auto untouched = copy.Guarded();
  const auto complete = CompressedSample();

  Tmux tmux(copy.dir);
  tmux.Start(copy.Script(std::string(kStrace) +
                         " -f -o /dev/null -e trace=write -e inject=write:delay_enter=50000 "));
  ASSERT_TRUE(WaitFor([&] { return tmux.Rows()[9] == "Working..." || copy.Ended(); }, 60s))
      << ScreenText(tmux.Rows());
  ASSERT_FALSE(copy.Ended()) << "the run ended before the key was sent\n"
                             << ScreenText(tmux.Rows());
  tmux.SendKeys("C-c");
  ASSERT_TRUE(WaitFor([&] { return copy.Ended(); }, 60s)) << ScreenText(tmux.Rows());

  std::vector<std::string> rows = tmux.Rows();
  EXPECT_EQ(copy.Status(), 255) << ScreenText(rows);
  bool caret_c = false;
  for (const std::string& row : rows) caret_c = caret_c || row.find("^C") != std::string::npos;
  EXPECT_TRUE(caret_c) << ScreenText(rows);
  EXPECT_EQ(tmux.Format("#{cursor_flag}"), "1") << "the cursor is visible again";

  const auto after = copy.Guarded();
  EXPECT_TRUE(after == untouched || after == complete)
      << "FILECFG.DAT and the menus are neither as they were nor completely rebuilt";
  for (const char* name : {"TAMBRIEL.NEW", "TAMBRIEL.JNL", "TAMBRIEL.LCK"}) {
    EXPECT_FALSE(FileExists(copy.board() + "/" + name)) << name << " left behind";
  }
}

}  // namespace

#endif
