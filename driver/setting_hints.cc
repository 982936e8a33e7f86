#include "driver/setting_hints.h"

#include "dos/names.h"

namespace tambriel {

namespace {

bool IsThere(Dos& dos, const HostPath& path) {
  FileInfo found;
  return dos.disk().Stat(path, &found).ok() && found.kind != FileKind::kMissing;
}

}  // namespace

std::string SettingHint(Dos& dos, const Environment& env, const Status& failure) {
  // A failure that names the setting to check says so itself.
  if (!failure.blamed_setting().empty()) return "";
  // The drive the failing path is on: of drives inside one another, the
  // innermost.
  if (const char letter = dos.drives().DriveOf(failure.host_path()); letter != 0) {
    const HostPath& root = dos.drives().roots.at(letter);
    const std::string name = std::string("TAMBRIEL_DRIVE_") + letter;
    const std::optional<std::string> value = env.Get(name);
    // The shell expands a ~ only where it stands unquoted.
    if (value && !value->empty() && (*value)[0] == '~') {
      return name + " Starts With A ~ The Shell Did Not Expand: Give The Whole Path";
    }
    // A drive DOSBox's configuration gave: where it came from.
    if (auto mount = dos.drives().mounted.find(letter); mount != dos.drives().mounted.end()) {
      return std::string("Drive ") + letter + ": Is " + root.str() + ", As " +
             mount->second.file.str() + " Line " + std::to_string(mount->second.line) +
             " Mounts It";
    }
    if (!IsThere(dos, root)) return name + " Names A Folder That Is Not There: " + root.str();
  }
  const std::optional<std::string> quick = env.DosLookup("quick");
  if (quick && !quick->empty() && (*quick)[0] == '~') {
    return "QUICK Starts With A ~ The Shell Did Not Expand: Give The Whole Path";
  }
  if (!quick && SameNameIgnoringCase(failure.dos_path().str(), "\\quickcfg.dat")) {
    // A name in another case is another variable to the lookup DOS makes.
    for (const std::string& entry : env.entries) {
      if (SameNameIgnoringCase(entry.substr(0, entry.find('=')), "QUICK")) {
        return "QUICK Must Be Named In Upper Case: The Board Is Looked For At The Drive's Root";
      }
    }
    return "QUICK Is Not Set: The Board Is Looked For At The Root Of The Current Drive";
  }
  return "";
}

}  // namespace tambriel
