#include "menus/menu_error_log.h"

#include <charconv>

#include "areadata/text_file.h"

namespace tambriel {

namespace {

constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kReportMark = 0x10;

void AppendNumber(std::string& out, int64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace

void WriteMenuErrorHeader(TextFile& log, const std::string& contact_line) {
  log.WriteLineEnd();
  log.WriteText("The Following Menu Records Could Not Be Processed.");
  log.WriteLineEnd();
  log.WriteText("Please Attempt To Correct These Errors And Rerun The Program");
  log.WriteLineEnd();
  log.WriteLineEnd();
  log.WriteText("If Errors Persist Please Send Offending Menu To: ");
  log.WriteLineEnd();
  log.WriteText(contact_line);
  log.WriteLineEnd();
}

void WriteMenuErrorEntry(TextFile& log, std::string_view menu_name, const ReportView& report) {
  // Made whole and written at once, in storage kept from entry to entry:
  // a board's log may hold many thousand.
  static thread_local std::string entry;
  entry.clear();
  entry.append("\r\nError On Menu:").append(menu_name);
  entry.append("\r\nError On Menu Entry #");
  AppendNumber(entry, report.record);
  entry.append("\r\nError On Type:");
  AppendNumber(entry, report.type);
  entry.append("\r\nCurrent Data :").append(report.text).append("\r\n\r\n");
  log.WriteText(entry);
}

void ShowMenuReports(Console& console, size_t reports) {
  // A board's menus may hold many thousand reports: all lines at once.
  static const std::string kLine = std::string(1, static_cast<char>(kReportMark)) +
                                   " Error Processing Menu Record!" +
                                   " See File MENUS.ERR For More Information";
  console.WriteBeepedLines(kLightCyan, kLine, kLightGrey, reports);
}

std::string ContactLineSetting(const Environment& env) {
  // An empty value is taken as unset: a header line that names no one
  // helps nobody.
  std::optional<std::string> contact = env.Get("TAMBRIEL_CONTACT");
  if (contact && !contact->empty()) return *contact;
  return "The Person Who Looks After This Board's Menus";
}

}  // namespace tambriel
