#include "phases/rebuild_report.h"

namespace tambriel {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

RebuildReport ReportOf(const RenumberMap& map, const std::vector<AreaRecord>& before,
                       const MenuPlan& plan) {
  RebuildReport report;
  for (const RenumberEntry& e : map) {
    if (e.old_area == e.new_area) continue;
    const size_t at = static_cast<size_t>(e.old_area - 1);
    report.areas.push_back(
        {e.old_area, e.new_area, at < before.size() ? before[at].Name().str() : std::string()});
  }
  for (const MenuFilePlan& file : plan.files) {
    for (const MenuRewrite& r : file.rewrites) {
      report.rewrites.push_back({file.name, r.record, r.before, r.after});
    }
  }
  for (const MenuFilePlan& file : plan.files) {
    for (const MenuReport& r : file.reports) report.reported.push_back({file.name, r.record, r.text});
  }
  return report;
}

Status WriteRebuildReport(TextFile& file, const RebuildReport& report) {
  TRY(file.Create());
  if (report.areas.empty()) {
    file.WriteText("No Area Has A New Number");
    file.WriteLineEnd();
  }
  for (const RebuildReport::Area& a : report.areas) {
    file.WriteText("Area " + std::to_string(a.old_area) + " Is Now Area " +
                   std::to_string(a.new_area) + ": " + a.name);
    file.WriteLineEnd();
  }
  for (const RebuildReport::Rewrite& r : report.rewrites) {
    file.WriteText(r.menu + " Entry #" + std::to_string(r.record) + ": " + Quoted(r.before) +
                   " Is Now " + Quoted(r.after));
    file.WriteLineEnd();
  }
  for (const RebuildReport::Reported& r : report.reported) {
    file.WriteText(r.menu + " Entry #" + std::to_string(r.record) +
                   " Left As It Is, See MENUS.ERR: " + Quoted(r.text));
    file.WriteLineEnd();
  }
  TRY(file.TakeError());
  return file.Prepare();
}

}  // namespace tambriel
