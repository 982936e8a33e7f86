// Screens the tool shows in several tests, as the plain transcript a run
// prints when its output is not a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr char kBannerScreen[] =
    "\n"
    "Tambriel V 1.00\n"
    "\n";

inline constexpr char kUsageScreen[] =
    "\n"
    "Tambriel V 1.00\n"
    "\n"
    "TAMBRIEL Needs Command Line Switches To Run\n"
    "They Are:\n"
    "           /C To Do A Complete Compress Of FILECFG.DAT And\n"
    "              Move All Blank Areas To The End\n"
    "\n"
    "           /L To List Current Contents OF FILECFG.DAT\n"
    "\n"
    "           /O To Create FILECFG.IDX Which Can Be Edited To\n"
    "              Rearrange The Areas The Way You Want Them\n"
    "\n"
    "           /I To Recreate FILECFG.DAT With The New Area Setup\n"
    "\n"
    "           /U To Undo The Last /I Or /C, Menus And All\n"
    "\n"
    "Please Read File TAMBRIEL.DOC For Complete Information\n";

inline constexpr char kListedScreen[] =
    "\n"
    "Tambriel V 1.00\n"
    "\n"
    "▬ Reading  : FILECFG.DAT\n"
    "▬ Writing  : FILECFG.LST\n"
    "\n"
    "The contents Of FILECFG.DAT Are Now In FILECFG.LST\n"
    "This Can Be Viewed With Your Favorite Text Editor\n";

// A line as the transcript shows it, however many rows of the 80-column
// screen it wraps onto: whole, without its trailing blanks.
inline std::string WrappedRows(const std::string& line) {
  return line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
}

// The rows of a transcript, without their line ends.
inline std::vector<std::string> TranscriptRows(std::string_view transcript) {
  std::vector<std::string> rows;
  while (!transcript.empty()) {
    size_t end = transcript.find('\n');
    rows.emplace_back(transcript.substr(0, end));
    if (end == std::string_view::npos) break;
    transcript.remove_prefix(end + 1);
  }
  return rows;
}
