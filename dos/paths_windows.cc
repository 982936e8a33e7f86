#include <algorithm>

#include "dos/paths.h"

namespace tambriel {

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string HostPath::Shown() const {
  if (path_.empty()) return "";
  if (path_.size() == 1) return "\\";
  std::string out = path_.substr(path_[1] == '/' ? 0 : 1);  // a share keeps "//"
  std::replace(out.begin(), out.end(), '/', '\\');
  if (out.size() == 2 && out[1] == ':') out += '\\';  // a drive's root
  return out;
}

// "C:\BBS", "c:/bbs" and "\\server\share\x" are absolute; "C:BBS" and "C:"
// (the current folder of drive C:) and "\BBS" (of the current drive) are
// not, for they depend on what the process was started in.
std::optional<HostPath> HostPathFromNative(std::string_view text) {
  std::string path;
  if (text.size() >= 3 && IsLetter(text[0]) && text[1] == ':' && IsSlash(text[2])) {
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

// "\\BBS" is on the drive of |base|; "D:BBS" in the current folder of D:,
// which is |base| when that is on D: and else, as no other is known, D:\.
HostPath HostPathFromNative(std::string_view text, const HostPath& base) {
  if (std::optional<HostPath> absolute = HostPathFromNative(text)) return *absolute;
  std::string relative(text);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const std::string& b = base.str();
  const bool base_on_drive = b.size() >= 3 && b[0] == '/' && b[2] == ':';
  if (!relative.empty() && relative[0] == '/' && base_on_drive) {
    return HostPath(b.substr(0, 3) + relative);
  }
  if (relative.size() >= 2 && IsLetter(relative[0]) && relative[1] == ':') {
    const char letter = static_cast<char>(relative[0] & ~0x20);
    const std::string rest = relative.substr(2);
    HostPath folder = base_on_drive && b[1] == letter ? base
                                                       : HostPath(std::string("/") + letter + ":");
    return rest.empty() ? folder : folder.Join(rest);
  }
  return base.Join(relative);
}

}  // namespace tambriel
