// Fixture builder for end-to-end tests: a board laid out in a temporary
// folder that stands for drive C: (TAMBRIEL_DRIVE_C), with the board in
// C:\BBS, its menus in C:\BBS\MENUS and the operator working in C:\WORK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

// One 234-byte area record.  The bytes behind the name follow a pattern
// drawn from |seed|, so a test sees whether a record moved whole.
std::string AreaRecordBytes(std::string_view name, int seed);
// A FILECFG.DAT image: one record per entry, "" for a blank area; record i
// gets seed i + 1.
std::string FilecfgBytes(const std::vector<std::string>& names);
// Names of a 200-area board: |named| holds (area number, name) pairs.
std::vector<std::string> BoardNames(const std::vector<std::pair<int, std::string>>& named,
                                    int areas = 200);
// The first QUICKCFG.DAT record with MenuPath at offset 554.
std::string HostConfigBytes(std::string_view menu_path);

// One 167-byte menu record: type at 0, EntryData text at 84.
std::string MenuRecordBytes(uint8_t type, std::string_view text, int seed);
std::string MenuFileBytes(const std::vector<std::string>& texts);

// Splits a file into fixed-size records (the last partial one dropped).
std::vector<std::string> SplitRecords(const std::string& bytes, size_t size);
// The name stored in an area record.
std::string RecordName(const std::string& record);

struct ToolResult {
  int exit_code = -1;  // 128 + the signal when a signal ended it
  std::string screen;  // what the program wrote to standard output
  int signal = 0;      // the signal that ended it, or 0
};

class Board {
 public:
  Board();

  std::string root() const { return dir_.path(); }       // drive C:
  std::string board() const { return dir_.Sub("BBS"); }   // C:\BBS
  std::string menus() const { return dir_.Sub("BBS/MENUS"); }
  std::string work() const { return dir_.Sub("WORK"); }   // where the tool runs

  void WriteQuickCfg(std::string_view menu_path = "C:\\BBS\\MENUS\\");
  void WriteFilecfg(const std::vector<std::string>& names);
  void WriteFilecfgBytes(const std::string& bytes);
  void WriteMenu(const std::string& name, const std::vector<std::string>& texts);

  // |text| with every "{C}" replaced by the drive's host folder.
  std::string OnDrive(std::string text) const;

  std::string Filecfg() const;  // bytes of C:\BBS\FILECFG.DAT
  std::string BoardFile(const std::string& name) const;
  std::string WorkFile(const std::string& name) const;

  // Settings every later run of this board has beside the drive mapping and
  // QUICK, such as its node folders; "{C}" in them stands for the drive's
  // host folder.
  void AlsoSet(const std::vector<std::string>& settings) { also_set_ = settings; }
  const std::vector<std::string>& also_set() const { return also_set_; }

  // Environment of a run: the drive mapping and QUICK=C:\BBS, the settings
  // of AlsoSet, plus |extra|.
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const;
  // Runs the tool in work() with Env().
  ToolResult Run(const std::vector<std::string>& args,
                 const std::vector<std::string>& extra_env = {}) const;

 private:
  TempDir dir_;
  std::vector<std::string> also_set_;
};

// The Linux build's binary, for a test that starts it in a way of its own
// (under strace, with limits, in a terminal).  When the suite runs against
// another build through a runner (TAMBRIEL_TEST_RUNNER), such a test would
// try the Linux build instead: it fails, so that it is left out of that
// run by name, never passed unseen.
std::string LinuxToolBinary();

// Runs the built tool with exactly |env| (PATH added), standard input from
// /dev/null and standard output captured through a pipe; with a runner
// named, the runner.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env);
