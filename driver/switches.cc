/*
 * Turns the command line into the flags that pick a run's phases. SplitCommandLine's words go to
 * DecodeSwitch, which judges the first alone; when it returns no flags, RunPhases calls ShowUsage,
 * which ends the run.
 */
#include "driver/switches.h"

#include "phases/endings.h"

namespace tambriel {

std::vector<std::string> SplitCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    // Joined before splitting, so an argument the shell kept whole still breaks at its blanks: "/C
    // x" gives "/C" and "x".
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::vector<std::string> params;
  std::string cur;
  for (char c : line) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and would split
    // words.
    if (static_cast<unsigned char>(c) <= 32) {
      if (!cur.empty()) params.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) params.push_back(cur);
  return params;
}

std::optional<RunFlags> DecodeSwitch(Console& console, const std::vector<std::string>& params) {
  if (params.empty()) {
    // ShowUsage beeps too, so an empty command line beeps twice.
    console.Beep();
    return std::nullopt;
  }
  const std::string& p = params.front();
  // Exactly two characters: "/CO" and "-c" both get the usage screen.
  if (p.size() != 2 || p[0] != '/') return std::nullopt;
  RunFlags flags;
  switch (p[1]) {
    case 'O':
    case 'o':
      flags.export_phase = true;
      break;
    case 'I':
    case 'i':
      flags.import_phase = true;
      break;
    case 'C':
    case 'c':
      flags.compress = true;
      // RunPhases exports first, then imports.
      flags.export_phase = true;
      flags.import_phase = true;
      break;
    case 'L':
    case 'l':
      flags.list_phase = true;
      break;
    case 'U':
    case 'u':
      flags.undo_phase = true;
      break;
    default:
      return std::nullopt;
  }
  return flags;
}

void ShowUsage(Console& c) {
  ShowBanner(c);
  c.Beep();
  c.WriteLine("TAMBRIEL Needs Command Line Switches To Run");
  c.WriteLine("They Are:");
  c.WriteLine("           /C To Do A Complete Compress Of FILECFG.DAT And");
  c.WriteLine("              Move All Blank Areas To The End");
  c.NewLine();
  c.WriteLine("           /L To List Current Contents OF FILECFG.DAT");
  c.NewLine();
  c.WriteLine("           /O To Create FILECFG.IDX Which Can Be Edited To");
  c.WriteLine("              Rearrange The Areas The Way You Want Them");
  c.NewLine();
  c.WriteLine("           /I To Recreate FILECFG.DAT With The New Area Setup");
  c.NewLine();
  c.WriteLine("           /U To Undo The Last /I Or /C, Menus And All");
  c.NewLine();
  c.WriteLine("Please Read File TAMBRIEL.DOC For Complete Information");
  c.NewLine();
  // Must not return: RunPhases dereferences its empty flags next. The exit code is 0, even after
  // an unknown switch.
  EndRun(EndKind::kNormal);
}

}  // namespace tambriel
