// The drives of a DOSBox board as DOSBox itself mounts them: the MOUNT
// lines of the [autoexec] section of DOSBox's configuration file, for the
// drives that have no TAMBRIEL_DRIVE_X of their own.
//
// Which file.  TAMBRIEL_DOSBOX_CONF names it when it is set (a relative
// name is taken from the current directory).  Otherwise the first of these
// that is a file, in this order:
//   1. ~/.dosbox/dosbox-VERSION.conf: DOSBox 0.74 as Debian ships it
//      (dosbox-0.74-3.conf).  Of several, the highest version, compared
//      number by number (0.74-10 above 0.74-3 above 0.74).
//   2. $XDG_CONFIG_HOME/dosbox/dosbox-staging.conf, or, when
//      XDG_CONFIG_HOME is not set to an absolute path,
//      ~/.config/dosbox/dosbox-staging.conf: DOSBox Staging.
//   3. ~/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf:
//      DOSBox Staging installed from Flatpak.
//   4. ~/.config/dosbox-x/dosbox-x-VERSION.conf, the highest version of
//      several, else ~/.config/dosbox-x/dosbox-x.conf: DOSBox-X.
// ~ is HOME from the environment; without an absolute HOME only
// TAMBRIEL_DOSBOX_CONF and XDG_CONFIG_HOME can name a file.  A DOSBox
// started in a folder that has a dosbox.conf reads that file instead of its
// own, and one started with -conf or with a folder to mount reads or mounts
// what its command line says: neither can be seen from here, and such a
// board names its file in TAMBRIEL_DOSBOX_CONF.
//
// How it is read, as DOSBox reads it:
//  - Each line is trimmed of spaces, tabs and CR (CR LF files read as LF
//    ones; the last line needs no line end).  Empty lines and lines that
//    start with "#" or "%" are skipped, in every section.
//  - "[name]" starts a section; the name is compared without letter case
//    and anything after the "]" is ignored.  A name DOSBox 0.74 does not
//    know (or a "[" without "]") leaves the section as it was, so lines
//    under "[foo]" after [autoexec] are run as autoexec lines by 0.74 and
//    not by a DOSBox that knows [foo]: a mount there is an error for its
//    drive.  [autoexec] may appear more than once; its lines run in order.
//  - The autoexec lines are a batch file.  "@" before a command is dropped;
//    REM and labels (":name", "::") do nothing; an unconditional GOTO jumps
//    forward to its label, and one to a label that is not after it (a loop,
//    or no such label) ends what runs, as EXIT does.  A MOUNT, or a GOTO or
//    EXIT, under IF or FOR, or on a line a conditional GOTO may skip, may or
//    may not run: a drive it could change is an error.  CALL and a batch
//    file started without CALL are not followed.
//  - The command is MOUNT, MOUNT.COM, Z:\MOUNT or Z:\MOUNT.COM, in any
//    case (IMGMOUNT the same), ended by a space or a tab.  Redirections
//    (">", ">>", "<" and their file) and a pipe ("|" and what follows) are
//    the shell's, outside double quotes, and are not part of the command.
//  - Its words are split at spaces only (a tab is part of a word), and a
//    word that starts with a double quote runs to the next double quote,
//    spaces and all ("/x y"/z is the words "/x y" and "/z").  Option names
//    are compared without letter case.
//  - "-u X" anywhere unmounts X; a later mount may mount it again.  "-t",
//    "-size" and "-freesize" are taken with their values from anywhere in
//    the line; of the words left, the first is the drive ("c", "C" or
//    "C:") and the second its folder; everything after is ignored, which
//    is where -label and the other options belong.
//  - "-t dir" (exactly so) or no -t is a folder.  -t cdrom, floppy, iso
//    or overlay, an IMGMOUNT of the drive, any other type, a folder that is
//    relative (DOSBox takes it from the folder DOSBox was started in), one
//    that starts with "~name" or uses a DOS %variable%, or an option where
//    the folder should be, make the drive an error naming the file and the
//    line, never a guess.  ~ and ~/... are HOME.
//  - DOSBox does not mount a drive that is mounted already: the first
//    mount of a drive counts until a "mount -u" of it.  A mount whose
//    folder is not there, or is not a folder, mounts nothing, so a later
//    mount of the drive counts; if none does, the drive is an error naming
//    the folder.  Z: is DOSBox's own drive and is never mounted.
//  - Lines outside [autoexec] (a mount under [sdl], say) are not run.
//
// Checked by running Debian's dosbox 0.74-3 headless (-conf FILE, an
// autoexec that mounts and then writes the output of a plain "mount" and of
// each mount line to a file on a drive of its own): "C:" as the drive;
// MOUNT, Mount and mount; Z:\MOUNT.COM, MOUNT.COM, "@mount" and "@ mount";
// leading spaces; "c::" and "cd" as the drive mounting nothing; ~ and ~/x
// and "~/x" expanded from HOME, ~root from the password file; a relative
// folder mounted from DOSBox's own current directory; double-quoted folders
// with spaces, "/x y"/z, /x/"y z (the quote kept); an unclosed quote
// running to the end of the line; a quoted ">" kept and an unquoted one a
// redirection, before the words too, as are "<" and a "|" after them (one
// before them leaves nothing to mount); %X% expanded to nothing; a tab
// after the command or between the words making the line useless; -t, -size
// and -freesize taken from before the drive or the folder, but -label,
// -ioctl and -usecd before the folder taken as the folder, and anything
// after the folder ignored; -T accepted as -t, but its value compared with
// case ("-t DIR" and "-t CDROM" are illegal types and mount nothing), -t
// iso and -t overlay illegal in 0.74, -t floppy and -t cdrom mounting; "-t"
// with no value a folder mount; a second mount of a mounted drive refused,
// a CD-ROM one included; a mount of a missing folder or of a file mounting
// nothing, and a later mount then counting; mount -u X, -u X: and -U X;
// mount z and mount -u z refused; IMGMOUNT -u; section names in any case,
// "[autoexec] text", a repeated [autoexec], "[ autoexec ]" and "[foo]" not
// changing the section, "[dos" without "]" skipped; "#", "%", REM, REM in
// upper case, REM and a tab, and "::" lines not run; GOTO to a label in
// another case and "GOTO :label"; a GOTO to a missing label ending the
// batch; IF running its mount only when true; CR LF lines and a last line
// without its end; and, with no -conf, ./dosbox.conf read in place of
// ~/.dosbox's file.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/disk.h"
#include "dos/dos_path.h"
#include "dos/environment.h"
#include "dos/paths.h"
#include "dos/status.h"

namespace tambriel {

// What the configuration makes of one drive letter.
struct DosboxDrive {
  HostPath folder;  // the host folder DOSBox mounts as the drive, when ok()
  HostPath file;    // the configuration file
  int line = 0;     // the line of |file| (from 1) that decided the drive
  // Success, or why the drive cannot be used: doserr::kPathNotFound at
  // Op::kFind, no path, and a detail line for the operator that names the
  // file and the line and ends "Set TAMBRIEL_DRIVE_X".
  Status status;

  bool ok() const { return status.ok(); }
};

struct DosboxConfig {
  HostPath file;
  // Each drive 'A' to 'Y' that a mount line that runs names.  A drive the
  // file does not mount is not here.
  std::map<char, DosboxDrive> drives;

  // The drive's entry, or nullptr; |letter| in either case.
  const DosboxDrive* Find(char letter) const;
};

// What a host path is, links followed: FileKind::kDirectory for a folder
// that a mount can use, kMissing for nothing there.
using HostKindOf = std::function<FileKind(const HostPath&)>;

// The drives that the text of |file| mounts.  ~ is HOME from |env|;
// |kind_of| tells which folders are there, as DOSBox finds when it mounts.
DosboxConfig ParseDosboxConfig(std::string_view text, const HostPath& file, const Environment& env,
                               const HostKindOf& kind_of);

// Reads |file| from |disk| and parses it, folders looked up on |disk|.  A
// file that cannot be read is its Status (Op::kOpen or kRead, the file as
// its host path); one over a megabyte is kTooLarge.
Result<DosboxConfig> ReadDosboxConfig(Disk& disk, const HostPath& file, const Environment& env);

// The files that may be DOSBox's configuration, in the order they are
// tried: TAMBRIEL_DOSBOX_CONF's alone when it is set, else the default
// places above, the versioned names among them as |disk| lists their
// folders (highest version first) and the fixed names whether or not they
// are there.  A folder that is there but cannot be listed fails.
Result<std::vector<HostPath>> DosboxConfigCandidates(const Environment& env, Disk& disk,
                                                     const HostPath& cwd);

// The first candidate that is a file, or none.  A TAMBRIEL_DOSBOX_CONF
// that names no file, or that starts with a ~ the shell did not expand, is
// a failure (kFileNotFound at Op::kFind, with a detail line), never passed
// over for another file.
Result<std::optional<HostPath>> FindDosboxConfig(const Environment& env, Disk& disk,
                                                 const HostPath& cwd);

// Gives each drive A: to Y: that has no folder in |drives| (no
// TAMBRIEL_DRIVE_X) the folder DOSBox's configuration mounts it on, when a
// configuration is found; a drive it names but cannot be used, and every
// drive without a folder when the configuration cannot be read, goes into
// |drives->unusable| with why, so that only a run that needs such a drive
// fails.
void AddDosboxDrives(const Environment& env, Disk& disk, const HostPath& cwd, DriveMap* drives);

// Whether version |a| is above |b|: the runs of digits compared as numbers
// in turn, a version that goes on above one that stops ("0.74-3" above
// "0.74"), and the text itself when the numbers are the same.
bool DosboxVersionAbove(std::string_view a, std::string_view b);

}  // namespace tambriel
