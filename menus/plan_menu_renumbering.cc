#include "menus/renumber_menus.h"

#include <algorithm>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "driver/endings.h"
#include "menus/menu_record.h"
#include "menus/open_menu_file.h"

namespace {

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Only a regular file can be a menu file.  A folder named X.MNU would stop
// the run at its open, and reading a FIFO would hang it.
bool IsRegularFile(Dos& dos, const std::string& host_path) {
  FileInfo info;
  CheckIo(DosErrorFromErrno(dos.disk().Stat(host_path, &info)));
  return info.kind == FileKind::kRegular;
}

MenuFilePlan PlanMenuFile(Dos& dos, const std::string& host_path, const std::string& name,
                          const RenumberContext& context) {
  MenuFilePlan file;
  file.host_path = host_path;
  file.name = name;

  OpenMenuFile menu(dos);
  CheckIo(menu.Open(host_path));
  int64_t size = 0;
  CheckIo(dos.Size(menu.fd(), &size));
  // A partial last record is never read, so it is never written either.
  size_t count = static_cast<size_t>(size) / kMenuRecordSize;
  file.records.resize(count * kMenuRecordSize);
  if (!file.records.empty()) {
    size_t got = 0;
    CheckIo(dos.ReadAt(menu.fd(), file.records.data(), file.records.size(), 0, &got));
    if (got != file.records.size()) CheckIo(doserr::kDiskRead);
  }
  CheckIo(menu.Close());

  for (size_t i = 0; i < count; ++i) {
    MenuRecord record;
    std::copy_n(file.records.begin() + static_cast<ptrdiff_t>(i * kMenuRecordSize),
                kMenuRecordSize, record.begin());
    int64_t index = static_cast<int64_t>(i);
    MenuRecordOutcome outcome = RenumberMenuRecord(record, index, context);
    if (outcome.report) file.reports.push_back(*outcome.report);
    if (outcome.rewritten) {
      file.changes.push_back(MenuChange{index, record, *outcome.rewritten});
      std::copy(outcome.rewritten->begin(), outcome.rewritten->end(),
                file.records.begin() + static_cast<ptrdiff_t>(i * kMenuRecordSize));
    }
  }
  return file;
}

}  // namespace

MenuPlan PlanMenuRenumbering(Dos& dos, const std::string& menu_host_dir,
                             const RenumberContext& context) {
  MenuPlan plan;
  std::vector<std::string> names;
  std::string host_dir;
  // A listing that fails here, after the caller found the folder good,
  // would otherwise pass for a folder without menus: the rebuild would go
  // ahead and leave every menu pointing at the old numbers.
  CheckIo(dos.List(menu_host_dir, "*.mnu", &names, &host_dir));
  for (const std::string& name : names) {
    std::string host_path = JoinHostPath(host_dir, name);
    if (!IsRegularFile(dos, host_path)) continue;
    plan.files.push_back(PlanMenuFile(dos, host_path, name, context));
  }
  return plan;
}
