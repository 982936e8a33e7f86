#include <algorithm>

#include "dos/paths.h"

namespace tambriel {

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string HostPath::Shown() const {
  if (path_.size() <= 1) return "\\";
  std::string out = path_.substr(path_[1] == '/' ? 0 : 1);  // a share keeps "//"
  std::replace(out.begin(), out.end(), '/', '\\');
  if (out.size() == 2 && out[1] == ':') out += '\\';  // a drive's root
  return out;
}

// "C:\BBS", "c:/bbs" and "\\server\share\x" are absolute; "C:BBS" (the
// current folder of drive C:) and "\\BBS" (of the current drive) are not,
// for they depend on what the process was started in.
std::optional<HostPath> HostPathFromNative(std::string_view text) {
  std::string path;
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == ':' &&
      (text.size() == 2 || IsSlash(text[2]))) {
    path = "/";
    path += static_cast<char>(text[0] & ~0x20);  // the drive in upper case
    path += text.substr(1);
  } else if (text.size() > 2 && IsSlash(text[0]) && IsSlash(text[1]) && !IsSlash(text[2])) {
    path = std::string(text);
  } else {
    return std::nullopt;
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  return HostPath(std::move(path));
}

HostPath HostPathFromNative(std::string_view text, const HostPath& base) {
  if (std::optional<HostPath> absolute = HostPathFromNative(text)) return *absolute;
  std::string relative(text);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return base.Join(relative);
}

}  // namespace tambriel
