#include "dos/flush_kind.h"

#include <charconv>

namespace tambriel {

bool WholeFlushFileSystem(uint64_t kind, std::string_view mount_type) {
  switch (kind) {
    case kExtFileSystem:
      return mount_type == "ext4" || mount_type == "ext3";
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
      return true;
    default:
      return false;
  }
}

namespace {

// The next word of |line| from |*at| on, words being parted by spaces.
std::string_view Word(std::string_view line, size_t* at) {
  while (*at < line.size() && line[*at] == ' ') ++*at;
  const size_t from = *at;
  while (*at < line.size() && line[*at] != ' ') ++*at;
  return line.substr(from, *at - from);
}

}  // namespace

std::string MountTypeOf(std::string_view mountinfo, unsigned major, unsigned minor) {
  const std::string device = std::to_string(major) + ":" + std::to_string(minor);
  while (!mountinfo.empty()) {
    const size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
    // device is the third word, the type the first after the lone "-".
    size_t at = 0;
    Word(line, &at);
    Word(line, &at);
    if (Word(line, &at) != device) continue;
    for (std::string_view w = Word(line, &at); !w.empty(); w = Word(line, &at)) {
      if (w == "-") return std::string(Word(line, &at));
    }
  }
  return {};
}

bool SyncfsReportsFailures(std::string_view kernel_release) {
  unsigned major = 0, minor = 0;
  const char* p = kernel_release.data();
  const char* end = p + kernel_release.size();
  auto [after_major, e1] = std::from_chars(p, end, major);
  if (e1 != std::errc() || after_major == end || *after_major != '.') return false;
  auto [after_minor, e2] = std::from_chars(after_major + 1, end, minor);
  if (e2 != std::errc()) return false;
  return major > 5 || (major == 5 && minor >= 8);
}

}  // namespace tambriel
