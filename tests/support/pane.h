// A real terminal for the tests: one tmux server with one pane of 80 by
// 25, read back with its colours.  The pane is kept alive by a wrapper
// script after the program has ended (tmux's own remain-on-exit scrolls the
// pane and drops the cursor flag when it marks the pane dead), so what is
// read is what the program left.
#pragma once

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Runs |argv| from PATH, outside any tmux the tests themselves run in.
ProcessResult RunCommand(const std::vector<std::string>& argv);
bool HaveTmux();
std::string ShellQuoted(const std::string& s);
// The words, each quoted for the shell, parted by blanks.
std::string Joined(const std::vector<std::string>& words);
// |row| without its control sequences (ESC [, digits, ';' or '?', a letter).
std::string WithoutEscapes(const std::string& row);

// Runs |command| with exactly |env| (and the pane's own TERM) in |cwd|,
// after the shell lines |before|.
class Pane {
 public:
  Pane(const std::string& cwd, const std::vector<std::string>& env,
       const std::vector<std::string>& command, const std::string& before = "");
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  bool started() const { return started_; }
  // The program's exit status as the shell saw it (128 + N for signal N),
  // or -1 when it has not ended within the time.
  int WaitForExit() const;
  // The visible rows, with tmux's rendering of their colours.
  std::vector<std::string> Rows() const;
  std::vector<std::string> PlainRows() const;
  std::string Display(const std::string& format) const;
  bool CursorVisible() const { return Display("#{cursor_flag}") == "1"; }
  // Keys as the operator types them: tmux key names ("C-c"), or text.
  void SendKeys(const std::string& keys, bool literal = false) const;
  // Waits until the pane shows |text| on row |row| (0-based).
  bool WaitForRow(size_t row, const std::string& text) const;

 private:
  ProcessResult Tmux(std::vector<std::string> args) const;

  TempDir dir_;
  std::string socket_;
  std::string status_;
  bool started_ = false;
};
