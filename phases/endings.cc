#include "phases/endings.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tambriel {

void EndRun(EndKind kind) { throw RunEnd{kind}; }

void Check(const Status& status, std::source_location where) {
  if (!status.ok()) throw IoFailure{status, FormatLocation(where)};
}

std::string FormatLocation(const std::source_location& where) {
  std::string_view file = where.file_name();
  size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // FNV-1a of the file's base name, folded to 16 bits.
  uint32_t h = 2166136261u;
  for (char c : file) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  uint16_t module = static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFF));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", module, static_cast<unsigned>(where.line() & 0xFFFF));
  return buf;
}

void Refuse(Console& console, const Refusal& refusal) {
  if (refusal.banner) ShowBanner(console);
  if (refusal.beep_first) console.Beep();
  for (const std::string& line : refusal.lines) console.WriteLine(line);
  if (refusal.beep_last) console.Beep();
  EndRun(EndKind::kRefused);
}

}  // namespace tambriel
