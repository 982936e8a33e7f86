#include "driver/switches.h"

#include "driver/endings.h"

std::vector<std::string> SplitCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::vector<std::string> params;
  std::string cur;
  for (char c : line) {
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

void DecodeSwitch(RunState& run, const std::vector<std::string>& params) {
  if (params.empty()) {
    run.console.Beep();
    ShowUsage(run);
  }
  const std::string& p = params.front();
  if (p.size() != 2 || p[0] != '/') ShowUsage(run);
  switch (p[1]) {
    case 'O':
    case 'o':
      run.export_flag = true;
      break;
    case 'I':
    case 'i':
      run.import_flag = true;
      break;
    case 'C':
    case 'c':
      run.compress_mode = true;
      run.export_flag = true;
      run.import_flag = true;
      break;
    case 'L':
    case 'l':
      run.list_flag = true;
      break;
    default:
      ShowUsage(run);
  }
}

void ShowUsage(RunState& run) {
  Console& c = run.console;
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
  c.WriteLine("Please Read File TAMBRIEL.DOC For Complete Information");
  c.NewLine();
  EndRun(0);
}
