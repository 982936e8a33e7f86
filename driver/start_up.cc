#include "driver/start_up.h"

#include "areadata/record_file.h"
#include "areadata/records.h"
#include "board/nodes.h"
#include "phases/endings.h"

namespace tambriel {

Locations InitLocations(Dos& dos, Console& console, const Environment& env) {
  console.SetCursorShape(0);
  // The board folder is read once for QUICKCFG.DAT and every file beside
  // it: reading QUICKCFG.DAT changes nothing there.
  FolderListings listings;
  Locations where = LocateQuickCfg(dos, env.DosLookup("quick").value_or(""), &listings);
  // Opened for reading and writing, as every record file is outside the
  // listing: a QUICKCFG.DAT that may not be written does not open.
  RecordFile quick_cfg(dos, where.quick_cfg);
  Check(quick_cfg.OpenExisting(kHostConfigSize, FileAccessMode::kReadWrite));
  HostConfig config;
  Check(quick_cfg.Read(config.bytes.data()));
  Check(quick_cfg.Close());
  LocateRunFiles(dos, config.MenuPath().str(), &where, &listings);
  where.nodes = LocateNodes(dos, env.Get("TAMBRIEL_NODES").value_or(""), where);
  return where;
}

}  // namespace tambriel
