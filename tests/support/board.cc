/*
 * Lays out byte images of area, menu and host configuration records, writes them into a temporary
 * drive folder, and starts the tool there. The record builders fill the bytes around a text with a
 * pattern, so damage next to a field shows as well as damage to it. A test creates a Board, writes
 * the files it needs, calls Run, then reads the results back with Filecfg, BoardFile or WorkFile.
 * Run goes through Env and RunTool, and RunTool decides whether the tool or a runner is started.
 */
#include "support/board.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "areadata/records.h"
#include "support/process.h"

using namespace tambriel;

std::string AreaRecordBytes(std::string_view name, int seed) {
  std::string r(kAreaRecordSize, '\0');
  // Longer than a name may be: the tests lay out records the program must
  // cope with as well as the ones it writes.
  r[0] = static_cast<char>(name.size());
  // The length byte takes the full size, but the copy stops at the record's end: a 240-character
  // name stores 240 and only 233 characters.
  for (size_t i = 0; i < name.size() && i < kAreaRecordSize - 1; ++i) r[1 + i] = name[i];
  // For the name "MAIN" and seed 1 the pattern begins at byte 5 with 31 + 35 = 66. A name that
  // fills the record leaves no pattern.
  for (size_t i = 1 + name.size(); i < r.size(); ++i) {
    r[i] = static_cast<char>((seed * 31 + static_cast<int>(i) * 7) & 0xFF);
  }
  return r;
}

std::string FilecfgBytes(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    out += AreaRecordBytes(names[i], static_cast<int>(i) + 1);
  }
  return out;
}

std::vector<std::string> BoardNames(const std::vector<std::pair<int, std::string>>& named,
                                    int areas) {
  std::vector<std::string> names(static_cast<size_t>(areas));
  // Area numbers start at 1, so area 1 lands at index 0. Area 0 or one above the count makes at()
  // throw, and of two entries for one area the later wins.
  for (const auto& [area, name] : named) names.at(static_cast<size_t>(area - 1)) = name;
  return names;
}

std::string HostConfigBytes(std::string_view menu_path) {
  std::string r(kHostConfigSize, '\0');
  // The pattern goes in first, because the path then overwrites its own part of it.
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>((i * 5 + 3) & 0xFF);
  r[kMenuPathOffset] = static_cast<char>(menu_path.size());
  for (size_t i = 0; i < menu_path.size(); ++i) r[kMenuPathOffset + 1 + i] = menu_path[i];
  return r;
}

std::string MenuRecordBytes(uint8_t type, std::string_view text, int seed) {
  std::string r(kMenuRecordSize, '\0');
  for (size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<char>((seed * 17 + static_cast<int>(i) * 3 + 1) & 0xFF);
  }
  r[kEntryTypeOffset] = static_cast<char>(type);
  r[kEntryDataOffset] = static_cast<char>(text.size());
  for (size_t i = 0; i < text.size() && i < kEntryDataCapacity; ++i) r[kEntryDataOffset + 1 + i] = text[i];
  return r;
}

std::string MenuFileBytes(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The type and the seed both follow the position, so records with equal texts still differ.
    out += MenuRecordBytes(static_cast<uint8_t>(i + 1), texts[i], static_cast<int>(i) + 1);
  }
  return out;
}

std::vector<std::string> SplitRecords(const std::string& bytes, size_t size) {
  std::vector<std::string> out;
  // With 500 bytes and a size of 234, records start at 0 and 234; 468 + 234 is past the end. The
  // size must be above zero, or the offset never advances.
  for (size_t off = 0; off + size <= bytes.size(); off += size) out.push_back(bytes.substr(off, size));
  return out;
}

std::string RecordName(const std::string& record) {
  // Without the unsigned cast a length above 127 could turn negative and become a huge count. A
  // length past the end is clipped by substr, but an empty record makes it throw.
  return record.substr(1, static_cast<unsigned char>(record[0]));
}

Board::Board() {
  MakeDir(board());
  MakeDir(menus());
  MakeDir(work());
}

void Board::WriteQuickCfg(std::string_view menu_path) {
  WriteFileBytes(board() + "/QUICKCFG.DAT", HostConfigBytes(menu_path));
}

void Board::WriteFilecfg(const std::vector<std::string>& names) {
  WriteFilecfgBytes(FilecfgBytes(names));
}

void Board::WriteFilecfgBytes(const std::string& bytes) {
  WriteFileBytes(board() + "/FILECFG.DAT", bytes);
}

void Board::WriteMenu(const std::string& name, const std::vector<std::string>& texts) {
  WriteFileBytes(menus() + "/" + name, MenuFileBytes(texts));
}

std::string Board::Filecfg() const { return ReadFileBytes(board() + "/FILECFG.DAT"); }
std::string Board::BoardFile(const std::string& name) const {
  return ReadFileBytes(board() + "/" + name);
}
std::string Board::WorkFile(const std::string& name) const {
  return ReadFileBytes(work() + "/" + name);
}

std::vector<std::string> Board::Env(const std::vector<std::string>& extra) const {
  std::vector<std::string> env = {"TAMBRIEL_DRIVE_C=" + root(), "QUICK=C:\\BBS"};
  // Only these settings have "{C}" replaced; the extra ones go in as given, so a caller who needs
  // the drive's folder there calls OnDrive first.
  for (const std::string& setting : also_set_) env.push_back(OnDrive(setting));
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string Board::OnDrive(std::string text) const {
  for (size_t at = text.find("{C}"); at != std::string::npos; at = text.find("{C}", at)) {
    text.replace(at, 3, root());
    // The search resumes behind the inserted folder, so a "{C}" within the folder's own name is
    // not replaced again and the loop ends.
    at += root().size();
  }
  return text;
}

ToolResult Board::Run(const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env) const {
  return RunTool(args, work(), Env(extra_env));
}

std::string LinuxToolBinary() {
  if (const char* runner = std::getenv("TAMBRIEL_TEST_RUNNER"); runner && *runner) {
    // ADD_FAILURE does not stop the test, so the path is still returned. A runner variable that is
    // set but empty counts as none.
    ADD_FAILURE() << "This test starts the Linux build itself: leave it out of the run "
                     "against the build "
                  << runner << " starts";
  }
  return TAMBRIEL_BINARY;
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& cwd,
                   const std::vector<std::string>& env) {
  ProcessOptions options;
  // The suite runs against another build of the tool through a runner
  // that starts it (the Windows build under Wine) when one is named; the
  // runner's own settings, TAMBRIEL_RUNNER_*, reach it beside the run's.
  const char* runner = std::getenv("TAMBRIEL_TEST_RUNNER");
  // A runner takes the tool's place as the program, and the tool's arguments follow unchanged.
  options.argv = {runner && *runner ? runner : TAMBRIEL_BINARY};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  options.env = env;
  if (runner && *runner) {
    // This must come after env is assigned, which would otherwise wipe these out. A variable that
    // is not set is left out, not passed as empty.
    for (const char* name : {"TAMBRIEL_RUNNER_EXE", "TAMBRIEL_RUNNER_PREFIX"}) {
      if (const char* value = std::getenv(name)) options.env->push_back(std::string(name) + "=" + value);
    }
  }
  options.keep_stderr = true;
  ProcessResult r = RunProcess(options);
  return ToolResult{r.exit_code, r.out, r.signal};
}
