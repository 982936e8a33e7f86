// The state of one run: locations, flags, the file set and the services
// the phases work through.  One object, handed to every phase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "areadata/short_string.h"
#include "areadata/text_file.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/environment.h"

struct RunState {
  RunState(Dos& dos_services, Console& screen, Environment environment)
      : dos(dos_services),
        console(screen),
        env(std::move(environment)),
        quick_cfg(dos_services),
        filecfg_dat(dos_services),
        filecfg_old(dos_services),
        filecfg_tmp(dos_services),
        filecfg_idx(dos_services),
        filecfg_lst(dos_services) {}

  Dos& dos;
  Console& console;
  Environment env;

  std::string start_dir;       // the current directory at start, a host path
  std::string host_dir;        // QUICK, verbatim
  std::string quick_cfg_path;  // host_dir + "\quickcfg.dat"
  HostConfig host_config;
  ShortString<66> menu_path;

  bool export_flag = false;
  bool import_flag = false;
  bool list_flag = false;
  bool compress_mode = false;
  int16_t area_count = 0;  // named areas written to FILECFG.IDX by the export

  FileAccessMode access_mode = FileAccessMode::kReadWrite;

  RecordFile quick_cfg;
  RecordFile filecfg_dat;
  RecordFile filecfg_old;
  RecordFile filecfg_tmp;
  TextFile filecfg_idx;
  TextFile filecfg_lst;

  std::string contact_line;  // the last header line of MENUS.ERR

  // Host paths of the run's own scratch files, removed by the exit cleanup
  // if they still exist (a rebuild's temporary file, for one).
  std::vector<std::string> scratch_files;
  // The lock file this run holds on the board folder, if any.
  std::string lock_path;
  bool cleaned_up = false;
};

// Where the board folder is, as a DOS-form path for composing file names:
// the text of QUICK followed by "\name".
std::string BoardPath(const RunState& run, std::string_view name);
