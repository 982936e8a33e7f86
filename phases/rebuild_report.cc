/*
 * Words the lines of TAMBRIEL.RPT and writes them by two routes that share the same helpers, so
 * both give the same text. ReportOf gathers a finished plan into lists, which WriteRebuildReport
 * then writes in one go. RebuildOutputs writes entries as they arrive: Begin comes first because
 * it creates the report, and reported entries go to the log at once but are also kept packed in
 * memory until Finish puts them at the report's end. The results of single writes are not looked
 * at; TakeError is asked after them.
 */
#include "phases/rebuild_report.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace tambriel {

namespace {

std::string AreaLine(const RebuildReport::Area& a) {
  return "Area " + std::to_string(a.old_area) + " Is Now Area " + std::to_string(a.new_area) +
         ": " + a.name;
}

// Adds no closing NUL and checks no room: the caller must have summed the lengths first.
inline char* Put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

// A literal matches this overload exactly, so its length is a constant and its closing NUL is
// dropped. A partly filled char array must not be passed this way, as N - 1 bytes are copied
// whatever it holds.
template <size_t N>
inline char* Put(char* to, const char (&text)[N]) {
  std::memcpy(to, text, N - 1);
  return to + (N - 1);
}

// The report's lines, put together in |buffer| when they fit, which they
// do unless a menu's name is hundreds of characters long, else in |spill|:
// a report has a line for every rewritten entry of every menu, and an
// append a piece costs more than the bytes.
constexpr size_t kLineBuffer = 512;
using LineBuffer = char[kLineBuffer];

// The result points into |buffer| or |spill|, so it holds only until that one is reused or goes
// away. No piece may lie in |spill|, which is cleared first. A line of exactly 512 bytes still
// fits, as no NUL is added.
template <typename... Pieces>
std::string_view LineText(LineBuffer& buffer, std::string& spill, const Pieces&... pieces) {
  const size_t n = (std::string_view(pieces).size() + ...);
  if (n > kLineBuffer) {
    spill.clear();
    (spill.append(pieces), ...);
    return spill;
  }
  char* p = buffer;
  ((p = Put(p, pieces)), ...);
  return std::string_view(buffer, n);
}

// An int64_t needs at most 20 characters, a sign and 19 digits, so the conversion cannot run out
// of room. The view lies in the caller's array.
std::string_view NumberText(char (&digits)[24], int64_t n) {
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return std::string_view(digits, static_cast<size_t>(end - digits));
}

// |end| ends the line.
std::string_view RewriteLineText(LineBuffer& buffer, std::string& spill, std::string_view menu,
                                 int64_t record, std::string_view before, std::string_view after,
                                 std::string_view end) {
  char digits[24];
  return LineText(buffer, spill, menu, " Entry #", NumberText(digits, record), ": \"", before,
                  "\" Is Now \"", after, "\"", end);
}

std::string_view ReportedLineText(LineBuffer& buffer, std::string& spill, std::string_view menu,
                                  int64_t record, std::string_view text, std::string_view end) {
  char digits[24];
  return LineText(buffer, spill, menu, " Entry #", NumberText(digits, record),
                  " Left As It Is, See MENUS.ERR: \"", text, "\"", end);
}

std::string RewriteLine(const std::string& menu, int64_t record, std::string_view before,
                        std::string_view after) {
  LineBuffer buffer;
  std::string spill;
  return std::string(RewriteLineText(buffer, spill, menu, record, before, after, ""));
}

std::string ReportedLine(const std::string& menu, int64_t record, std::string_view text) {
  LineBuffer buffer;
  std::string spill;
  return std::string(ReportedLineText(buffer, spill, menu, record, text, ""));
}

std::vector<RebuildReport::Area> AreasOf(const RenumberMap& map,
                                         const std::vector<AreaRecord>& before) {
  std::vector<RebuildReport::Area> areas;
  for (const RenumberEntry& e : map) {
    if (e.old_area == e.new_area) continue;
    // Area numbers count from 1, so area 200 is found at index 199. An old number past the
    // records, or 0, which wraps to a huge index, gets an empty name instead of a read out of
    // bounds.
    const size_t at = static_cast<size_t>(e.old_area - 1);
    areas.push_back(
        {e.old_area, e.new_area, at < before.size() ? before[at].Name().str() : std::string()});
  }
  return areas;
}

void WriteAreas(TextFile& file, const std::vector<RebuildReport::Area>& areas) {
  if (areas.empty()) {
    file.WriteText("No Area Has A New Number");
    file.WriteLineEnd();
  }
  for (const RebuildReport::Area& a : areas) {
    file.WriteText(AreaLine(a));
    file.WriteLineEnd();
  }
}

}  // namespace

RebuildReport ReportOf(const RenumberMap& map, const std::vector<AreaRecord>& before,
                       const MenuPlan& plan) {
  RebuildReport report;
  report.areas = AreasOf(map, before);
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
  WriteAreas(file, report.areas);
  for (const RebuildReport::Rewrite& r : report.rewrites) {
    file.WriteText(RewriteLine(r.menu, r.record, r.before, r.after));
    file.WriteLineEnd();
  }
  for (const RebuildReport::Reported& r : report.reported) {
    file.WriteText(ReportedLine(r.menu, r.record, r.text));
    file.WriteLineEnd();
  }
  TRY(file.TakeError());
  return file.Prepare();
}

Status RebuildOutputs::Begin(const RenumberMap& map, const std::vector<AreaRecord>& before) {
  TRY(report_.Create());
  WriteAreas(report_, AreasOf(map, before));
  return report_.TakeError();
}

Status RebuildOutputs::Rewritten(const std::string& menu, int64_t record, std::string_view before,
                                 std::string_view after) {
  LineBuffer buffer;
  report_.WriteText(RewriteLineText(buffer, line_, menu, record, before, after, "\r\n"));
  return report_.TakeError();
}

Status RebuildOutputs::Reported(const std::string& menu, const MenuReport& report) {
  if (!log_.is_open()) {
    // An older log is replaced only when there is something to report.
    TRY(log_.Create());
    WriteMenuErrorHeader(log_, contact_line_);
  }
  WriteMenuErrorEntry(log_, menu, report);
  // Entries that follow one another from the same menu share an index: menus A, A, B are noted as
  // 0, 0, 1.
  if (menus_.empty() || menus_.back() != menu) menus_.push_back(menu);
  // The menu's index, the record and the text's length, four bytes each,
  // then the text.
  const uint32_t head[3] = {static_cast<uint32_t>(menus_.size() - 1),
                            static_cast<uint32_t>(report.record),
                            static_cast<uint32_t>(report.text.size())};
  reported_.append(reinterpret_cast<const char*>(head), sizeof head);
  reported_.append(report.text);
  return log_.TakeError();
}

Status RebuildOutputs::Finish(bool flushed_by_commit) {
  if (flushed_by_commit) {
    report_.SkipDurability();
    if (log_.is_open()) log_.SkipDurability();
  }
  // An entry with a text of 5 bytes takes 12 + 5 = 17, so the next header may start unaligned; it
  // is therefore copied out, not read in place.
  for (size_t at = 0; at < reported_.size();) {
    uint32_t head[3];
    std::memcpy(head, reported_.data() + at, sizeof head);
    at += sizeof head;
    LineBuffer buffer;
    report_.WriteText(ReportedLineText(buffer, line_, menus_[head[0]], head[1],
                                       std::string_view(reported_).substr(at, head[2]), "\r\n"));
    at += head[2];
  }
  reported_.clear();
  reported_.shrink_to_fit();
  TRY(report_.TakeError());
  TRY(report_.Prepare());
  // Without an open log no entry was reported, and an older log stays as it is.
  if (!log_.is_open()) return Status::Ok();
  TRY(log_.TakeError());
  return log_.Prepare();
}

}  // namespace tambriel
