// The two kinds of path the program handles, as types of their own so that
// one is never taken for the other.
//
// A DosPath is a name as the program composes it in DOS form, from QUICK,
// from QUICKCFG.DAT or from a fixed name ("C:\BBS\filecfg.dat",
// "\quickcfg.dat", "Filecfg.tmp").  It is parsed once, when it is resolved
// (dos_path.h), and otherwise only shown.
//
// A HostPath is an absolute path of the host file system, with "/" as its
// separator and no trailing "/" but for the root itself.  It is never parsed
// as a DOS path: a backslash in it is an ordinary byte of a host name.  On
// Windows the drive is the first component: C:\BBS is held as "/C:/BBS",
// a share \\server\share as "//server/share", and "/" stands above the
// drives; the host's own form is made only at the edges (HostPathFromNative,
// Shown, and the disk).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tambriel {

class DosPath {
 public:
  DosPath() = default;
  explicit DosPath(std::string text) : text_(std::move(text)) {}

  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }
  bool operator==(const DosPath&) const = default;

 private:
  std::string text_;
};

class HostPath {
 public:
  HostPath() = default;
  // |absolute| must start with "/"; trailing separators are dropped.
  explicit HostPath(std::string absolute);

  static HostPath Root() { return HostPath("/"); }

  const std::string& str() const { return path_; }
  // The path as the host writes it, for the operator: the same on Linux,
  // C:\BBS\FILECFG.DAT on Windows.
  std::string Shown() const;
  const char* c_str() const { return path_.c_str(); }
  bool empty() const { return path_.empty(); }
  bool IsRoot() const { return path_ == "/"; }

  // The entry |name| of this folder; |name| is one component.
  HostPath Join(std::string_view name) const;
  // The folder that holds this path; the root's parent is the root.
  HostPath Parent() const;
  // The last component; empty for the root.
  std::string BaseName() const;
  // Whether this path is |folder| or lies below it.
  bool Within(const HostPath& folder) const;

  bool operator==(const HostPath&) const = default;
  auto operator<=>(const HostPath&) const = default;

 private:
  std::string path_;
};

// A path in the host's own form (an environment setting, a DOSBox mount,
// the current folder): "/srv/bbs" on Linux, "C:\BBS" or "\\server\share"
// on Windows.  Nothing when it is not absolute.
std::optional<HostPath> HostPathFromNative(std::string_view text);
// The same, a relative path taken from |base|.
HostPath HostPathFromNative(std::string_view text, const HostPath& base);

}  // namespace tambriel
