/*
 * Runs a program in a detached tmux session and reads back what its terminal shows. The
 * constructor writes a shell script that runs the program, saves its exit status to a file and
 * then sleeps, so the screen stays readable afterwards. WaitForExit polls that file, while keys
 * and screen reads go through Tmux, which reaches the same server by its socket.
 */
#include "support/pane.h"

#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

// Runs |argv| from PATH, outside any tmux the tests themselves run in.
ProcessResult RunCommand(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.argv = argv;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The "=" is part of the match, so variables such as TMUX_TMPDIR are still passed on.
    if (std::string(*e).rfind("TMUX=", 0) != 0) env.emplace_back(*e);
  }
  options.env = env;
  return RunProcess(options);
}

bool HaveTmux() { return RunCommand({"tmux", "-V"}).exit_code == 0; }

std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
  // added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += ShellQuoted(w);
  }
  return out;
}

// |row| without its control sequences (ESC [, digits, ';' or '?', a letter).
std::string WithoutEscapes(const std::string& row) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row.compare(i, 2, "\x1b[") == 0) {
      size_t end = row.find_first_not_of("0123456789;?", i + 2);
      // In ESC [1;31mHi the search stops at m, index 6, and copying resumes at H. A sequence that
      // is cut off or ends in no letter is copied as it stands.
      if (end != std::string::npos &&
          std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                  .find(row[end]) != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += row[i];
  }
  return out;
}

Pane::Pane(const std::string& cwd, const std::vector<std::string>& env,
           const std::vector<std::string>& command, const std::string& before) {
  // The server's socket lives in the pane's own folder, which goes with it.
  socket_ = dir_.Sub("tmux.sock");
  status_ = dir_.Sub("status");
  WriteFileBytes(dir_.Sub("tmux.conf"), "");
  // |before| goes in unquoted and must end its last line itself, or the exec line below would join
  // it.
  std::string script = "#!/bin/sh\ncd " + ShellQuoted(cwd) + " || exit 1\n" + before;
  // The shell's own word on how the program ended ("Terminated") is not
  // the program's output.  The tool writes only to standard output.
  script += "exec 2>/dev/null\n";
  // The pane's shell expands $TERM before env -i empties the environment.
  script += "env -i TERM=\"$TERM\" " + Joined(env) + " " + Joined(command) + "\n";
  script += "echo $? > " + ShellQuoted(status_ + ".tmp") + "\n";
  // The rename makes the status appear complete: std::stoi would throw on a file still empty.
  script += "mv " + ShellQuoted(status_ + ".tmp") + " " + ShellQuoted(status_) + "\n";
  script += "exec sleep 600\n";
  std::string path = dir_.Sub("run.sh");
  WriteFileBytes(path, script);
  ::chmod(path.c_str(), 0755);
  started_ = Tmux({"-f", dir_.Sub("tmux.conf"), "new-session", "-d", "-x",
                   std::to_string(kColumns), "-y", std::to_string(kRows), "-s", "t", path})
                 .exit_code == 0;
}

// Runs before dir_ is destroyed, so the socket is still there to reach the server.
Pane::~Pane() { Tmux({"kill-server"}); }

int Pane::WaitForExit() const {
  // About 10 seconds: 200 waits of 50 ms.
  for (int i = 0; i < 200; ++i) {
    if (FileExists(status_)) return std::stoi(ReadFileBytes(status_));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

std::vector<std::string> Pane::Rows() const {
  std::istringstream lines(Tmux({"capture-pane", "-p", "-e", "-t", "t"}).out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

std::vector<std::string> Pane::PlainRows() const {
  std::vector<std::string> rows = Rows();
  for (std::string& row : rows) row = WithoutEscapes(row);
  return rows;
}

std::string Pane::Display(const std::string& format) const {
  std::string out = Tmux({"display-message", "-p", "-t", "t", format}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void Pane::SendKeys(const std::string& keys, bool literal) const {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  // With -l, "Enter" is typed as five letters instead of pressing the key.
  if (literal) args.push_back("-l");
  args.push_back(keys);
  Tmux(args);
}

bool Pane::WaitForRow(size_t row, const std::string& text) const {
  for (int i = 0; i < 250; ++i) {
    std::vector<std::string> rows = PlainRows();
    // The whole row must equal |text|; a part does not count.
    if (rows.size() > row && rows[row] == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

ProcessResult Pane::Tmux(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-u", "-S", socket_});
  return RunCommand(args);
}
