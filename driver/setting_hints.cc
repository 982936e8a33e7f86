#include "driver/setting_hints.h"

#include "dos/dos_error.h"
#include "dos/names.h"

namespace tambriel {

namespace {

bool IsThere(Dos& dos, const HostPath& path) {
  FileInfo found;
  return dos.disk().Stat(path, &found).ok() && found.kind != FileKind::kMissing;
}

bool StartsWithTilde(const std::optional<std::string>& value) {
  return value && !value->empty() && (*value)[0] == '~';
}

// QUICKCFG.DAT looked for at the root of a drive: where a run without
// QUICK looks for the board.
bool QuickCfgAtRoot(const std::string& dos_path) {
  std::string_view path = dos_path;
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  return SameNameIgnoringCase(path, "\\quickcfg.dat");
}

// A failure a drive's folder explains: a file or folder not found on a
// path that goes through the drive, from its root (C:\BBS, \BBS) or from
// its current folder (C:BBS).  A name in the start folder is found there
// whatever a drive is mapped to.
bool ThroughTheDrive(const Status& failure) {
  const int error = failure.error();
  if (failure.kind() != StatusKind::kDosError ||
      (error != doserr::kFileNotFound && error != doserr::kPathNotFound)) {
    return false;
  }
  const std::string& path = failure.dos_path().str();
  return !path.empty() && (path[0] == '\\' || (path.size() >= 2 && path[1] == ':'));
}

}  // namespace

std::vector<std::string> SettingHints(Dos& dos, const Environment& env, const Status& failure) {
  // A failure that names the setting to check says so itself.
  if (!failure.blamed_setting().empty()) return {};
  std::vector<std::string> hints;
  const std::optional<std::string> quick = env.DosLookup("quick");
  if (StartsWithTilde(quick)) {
    hints.push_back("QUICK Starts With A ~ The Shell Did Not Expand: Give The Whole Path");
  }
  if (!quick && QuickCfgAtRoot(failure.dos_path().str())) {
    // A name in another case is another variable to the lookup DOS makes.
    bool other_case = false;
    for (const std::string& entry : env.entries) {
      other_case = other_case || SameNameIgnoringCase(entry.substr(0, entry.find('=')), "QUICK");
    }
    hints.push_back(
        other_case
            ? "QUICK Must Be Named In Upper Case: The Board Is Looked For At The Drive's Root"
            : "QUICK Is Not Set: The Board Is Looked For At The Root Of The Current Drive");
  }
  // The drive the failing path is on: of drives inside one another, the
  // innermost.
  const char letter = dos.drives().DriveOf(failure.host_path());
  if (letter == 0) return hints;
  const HostPath& root = dos.drives().roots.at(letter);
  const std::string name = std::string("TAMBRIEL_DRIVE_") + letter;
  // The shell expands a ~ only where it stands unquoted.
  if (StartsWithTilde(env.Get(name))) {
    hints.push_back(name + " Starts With A ~ The Shell Did Not Expand: Give The Whole Path");
    return hints;
  }
  if (!ThroughTheDrive(failure)) return hints;
  // A drive DOSBox's configuration gave: where it came from.
  if (auto mount = dos.drives().mounted.find(letter); mount != dos.drives().mounted.end()) {
    hints.push_back(std::string("Drive ") + letter + ": Is " + root.Shown() + ", As " +
                    mount->second.file.Shown() + " Line " + std::to_string(mount->second.line) +
                    " Mounts It");
  } else if (!IsThere(dos, root)) {
    hints.push_back(name + " Names A Folder That Is Not There: " + root.Shown());
  }
  return hints;
}

}  // namespace tambriel
