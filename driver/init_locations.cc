/*
 * Fills the run's state in order: the environment gives the board folder, which leads to the
 * configuration file, whose record gives the menu path.
 */
#include "driver/init_locations.h"

#include "driver/endings.h"

std::string BoardPath(const RunState& run, std::string_view name) {
  // No separator is added, so callers begin the name with a backslash.
  return run.host_dir + std::string(name);
}

void InitLocations(RunState& run) {
  run.console.SetCursorShape(0);
  run.start_dir = run.dos.cwd();
  // With the variable unset the folder is empty, leaving "\quickcfg.dat".
  run.host_dir = run.env.DosLookup("quick").value_or("");
  run.quick_cfg_path = BoardPath(run, "\\quickcfg.dat");

  run.quick_cfg.Assign(run.quick_cfg_path);
  CheckIo(run.quick_cfg.OpenExisting(kHostConfigSize, run.access_mode));
  CheckIo(run.quick_cfg.Read(run.host_config.bytes.data()));
  run.menu_path = run.host_config.MenuPath();
  CheckIo(run.quick_cfg.Close());

  run.filecfg_idx.Assign("Filecfg.idx");
  run.filecfg_dat.Assign(BoardPath(run, "\\filecfg.dat"));
  run.filecfg_tmp.Assign("Filecfg.tmp");
  run.filecfg_lst.Assign("Filecfg.lst");
  run.filecfg_old.Assign(BoardPath(run, "\\Filecfg.old"));

  run.export_flag = false;
  run.import_flag = false;
  run.list_flag = false;
}
