#include "board/change_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "areadata/records.h"
#include "menus/menu_error_log.h"

namespace tambriel {

namespace {

inline char* Put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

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

std::string_view NumberText(char (&digits)[24], int64_t n) {
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return std::string_view(digits, static_cast<size_t>(end - digits));
}

bool IsControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// |text| as the report shows it: a control byte (an escape, a line break)
// in a name or an entry would act on the terminal that shows the report,
// or break its lines, so each is written as \xNN.  |scratch| holds the
// text when it has one; most have none and are shown as they are.
std::string_view Shown(std::string_view text, std::string& scratch) {
  if (std::none_of(text.begin(), text.end(), IsControl)) return text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  scratch.clear();
  for (char c : text) {
    if (!IsControl(c)) {
      scratch.push_back(c);
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    scratch.append("\\x").push_back(kHex[b >> 4]);
    scratch.push_back(kHex[b & 15]);
  }
  return scratch;
}

// Why a reported entry was left as it is, in words.
std::string WhyLeft(const ReportView& r) {
  const std::string area = "Area " + std::to_string(r.area);
  switch (r.reason) {
    case ReportReason::kUnreadable:
      return "Its Reference Cannot Be Read";
    case ReportReason::kBlankArea:
      return area + " Is Blank";
    case ReportReason::kPastLastRecord:
      return area + " Is Past The Last Record: It Names No Area";
    case ReportReason::kPastTheMap:
      return area + " Moves, And A Menu Cannot Name An Area Past 255";
    case ReportReason::kNoRoom:
      return "The New Number Of " + area + " Does Not Fit In The Entry";
  }
  return "Its Reference Cannot Be Read";
}

void WriteAreas(TextFile& file, const BoardChange& c) {
  bool any = false;
  for (const RenumberEntry& e : c.map) {
    if (e.old_area == e.new_area) continue;
    any = true;
    const size_t at = static_cast<size_t>(e.old_area - 1) * kAreaRecordSize;
    std::string name, scratch;
    if (at + kAreaRecordSize <= c.filecfg.before.size()) {
      name = ShortStringAt<kNameCapacity>(c.filecfg.before.data() + at).str();
    }
    file.WriteText("Area " + std::to_string(e.old_area) + " Is Now Area " +
                   std::to_string(e.new_area) + ": " + std::string(Shown(name, scratch)));
    file.WriteLineEnd();
  }
  if (!any) {
    file.WriteText("No Area Has A New Number");
    file.WriteLineEnd();
  }
}

}  // namespace

Status ChangeReport::Begin(const BoardChange& c) {
  TRY(report_.Create());
  WriteAreas(report_, c);
  std::string scratch;
  for (const NodeCopy& n : c.nodes) {
    report_.WriteText("FILECFG.DAT Replaced In Node Folder " + std::string(Shown(n.folder, scratch)));
    report_.WriteLineEnd();
  }
  return report_.TakeError();
}

Status ChangeReport::Rewritten(const MenuChange& menu, int64_t record, std::string_view before,
                               std::string_view after) {
  LineBuffer buffer;
  char digits[24];
  report_.WriteText(LineText(buffer, line_, Shown(menu.name, shown_[0]), " Entry #",
                             NumberText(digits, record), ": \"", Shown(before, shown_[1]),
                             "\" Is Now \"", Shown(after, shown_[2]), "\"\r\n"));
  return report_.TakeError();
}

Status ChangeReport::Proved(const BoardChange& c) {
  // An undo leaves alone what the rebuild left alone, and reports nothing
  // of its own: the rebuild's log stays as it is.
  const bool reports = c.maker == ChangeMaker::kRebuild && c.report_count() > 0;
  if (reports) {
    // An older log is replaced only when there is something to report.
    TRY(log_.Create());
    WriteMenuErrorHeader(log_, contact_line_);
    for (const MenuChange& m : c.menus) {
      m.reports.ForEach([&](const ReportView& r) { WriteMenuErrorEntry(log_, m.name, r); });
    }
    TRY(log_.TakeError());
    for (const MenuChange& m : c.menus) {
      m.reports.ForEach([&](const ReportView& r) {
        LineBuffer buffer;
        char digits[24];
        const std::string why = WhyLeft(r);
        report_.WriteText(LineText(buffer, line_, Shown(m.name, shown_[0]), " Entry #",
                                   NumberText(digits, r.record), " Left As It Is (", why,
                                   "), See MENUS.ERR: \"", Shown(r.text, shown_[1]), "\"\r\n"));
      });
    }
  }
  if (flushed_by_commit_) {
    report_.SkipDurability();
    if (log_.is_open()) log_.SkipDurability();
  }
  TRY(report_.TakeError());
  TRY(report_.Prepare());
  if (!log_.is_open()) return Status::Ok();
  return log_.Prepare();
}

}  // namespace tambriel
