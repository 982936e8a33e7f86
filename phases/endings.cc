/*
 * Turns a failed Status into the end of a run and into the words the operator reads. Check lets
 * success through and otherwise throws: PendingRefusal with a finished message for what IsRefusal
 * accepts, IoFailure with the status and a code location for a DOS error. The text is built in
 * layers, FileNamed and ReasonFor feeding FailureLine, which WhyLines and PutBackLines extend. A
 * status may carry a second failure in followed_by(), from putting the board back, and the lines
 * about the board's state depend on it. Refuse is the direct way out where a console is at hand:
 * it shows the message, then throws RunEnd.
 */
#include "phases/endings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dos/dos_error.h"

namespace tambriel {

void EndRun(EndKind kind) { throw RunEnd{kind}; }

void Check(const Status& status, std::source_location where) {
  if (status.ok()) return;
  // The message is built here, while the status is at hand, since a PendingRefusal carries only
  // the finished lines. A caller wanting its own wording must test IsRefusal before calling Check,
  // as RecoverUnfinishedRebuild does.
  if (IsRefusal(status)) throw PendingRefusal{RefusalFor(status)};
  throw IoFailure{status, FormatLocation(where)};
}

// Defined by exclusion: a kind added to StatusKind counts as a refusal at once, and gets the "Not
// As Expected" text of RefusalFor until it has a branch there.
bool IsRefusal(const Status& status) {
  return !status.ok() && status.kind() != StatusKind::kDosError;
}

// With neither name set the result is empty, which FailureLine tests for.
std::string FileNamed(const Status& status) {
  const std::string& dos = status.dos_path().str();
  const std::string host = status.host_path().Shown();
  if (dos.empty()) return host;
  if (host.empty()) return dos;
  return dos + " (" + host + ")";
}

namespace {

const char* Verb(Op op) {
  switch (op) {
    case Op::kNone:
      return "Cannot Use";
    case Op::kFind:
      return "Cannot Find";
    case Op::kOpen:
      return "Cannot Open";
    case Op::kCreate:
      return "Cannot Create";
    case Op::kRead:
      return "Cannot Read";
    case Op::kWrite:
      return "Cannot Write";
    case Op::kSize:
      return "Cannot Take The Size Of";
    case Op::kTruncate:
      return "Cannot Shorten";
    case Op::kSync:
      return "Cannot Flush";
    case Op::kClose:
      return "Cannot Close";
    case Op::kDelete:
      return "Cannot Delete";
    case Op::kRename:
      return "Cannot Rename";
    case Op::kList:
      return "Cannot List";
    case Op::kLock:
      return "Cannot Lock";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new Op lacks its verb.
  return "Cannot Use";
}

}  // namespace

std::string ReasonFor(const Status& status) {
  switch (status.error()) {
    case doserr::kFileNotFound:
      return "File Not Found";
    case doserr::kPathNotFound:
      return "Path Not Found";
    case doserr::kTooManyOpenFiles:
      return "Too Many Open Files";
    case doserr::kAccessDenied:
      return "Access Denied";
    case doserr::kDiskRead:
      return "Disk Read Error: The File Ends Too Soon";
    case doserr::kDiskWrite:
      return "Disk Write Error: The Disk Is Full";
    case doserr::kFileNotOpen:
      return "File Not Open";
    case doserr::kInvalidNumber:
      return "Invalid Number";
    case doserr::kWriteProtected:
      return "The Disk Is Write-Protected";
    default:
      break;
  }
  // The host's own words for what DOS has no number of its own for.
  const int err = status.host_errno() ? status.host_errno() : status.error();
  // Copied into a string at once, because a later strerror call may overwrite the buffer.
  std::string words = std::strerror(err);
  if (status.error() == doserr::kGeneralFailure) words = "General Failure: " + words;
  return words;
}

std::string FailureLine(const Status& status) {
  std::string line = Verb(status.op());
  const std::string file = FileNamed(status);
  if (!file.empty()) line += " " + file;
  return line + ": " + ReasonFor(status);
}

// Success yields no lines, so a caller with no failed operation to explain can pass a plain
// Status(), as the export does for too many records.
std::vector<std::string> WhyLines(const Status& status) {
  if (status.ok()) return {};
  std::vector<std::string> lines = {FailureLine(status)};
  if (!status.detail().empty()) lines.push_back(status.detail());
  return lines;
}

std::vector<std::string> PutBackLines(const Status& status) {
  const Status* then = status.ok() ? nullptr : status.followed_by();
  if (then == nullptr) return {};
  std::vector<std::string> lines = {"Putting The Board Back Failed Too: " + FailureLine(*then)};
  if (!then->detail().empty()) lines.push_back(then->detail());
  lines.push_back("The Journal TAMBRIEL.JNL Is Kept: The Next TAMBRIEL /O, /I, /C Or /U");
  lines.push_back("Puts FILECFG.DAT And The Menus Back As They Were Before Anything Else");
  return lines;
}

std::string NodesLine(size_t nodes) {
  if (nodes == 0) return "Do Not Forget To Copy The New FILECFG.DAT To All Node Directories";
  if (nodes == 1) return "The New FILECFG.DAT Is Also In The Node Folder Of TAMBRIEL_NODES";
  return "The New FILECFG.DAT Is Also In The " + std::to_string(nodes) +
         " Node Folders Of TAMBRIEL_NODES";
}

std::vector<std::string> BoardLines(BoardSoFar board, const Status& failure) {
  // Must precede the switch: a board noted as kUnchanged whose put-back failed would otherwise be
  // reported as "Nothing Has Been Changed".
  if (!failure.ok() && failure.followed_by() != nullptr) return {};
  switch (board) {
    case BoardSoFar::kNotLooked:
      return {};
    case BoardSoFar::kUnchanged:
      return {"Nothing Has Been Changed"};
    // "More", because recovery at the start of this run has already written to the board.
    case BoardSoFar::kPutBack:
      return {"Nothing More Has Been Changed"};
    case BoardSoFar::kRebuilt:
      return {"The Rebuild Stands: FILECFG.DAT And The Menus Are Rebuilt, As TAMBRIEL.RPT Says"};
    case BoardSoFar::kUndone:
      return {"The Undo Stands: FILECFG.DAT And The Menus Are As Before The Rebuild"};
  }
  return {};
}

Refusal RefusalFor(const Status& status) {
  Refusal r;
  if (status.kind() == StatusKind::kTooLarge) {
    r.lines = {"Too Large To Be Read: " + FileNamed(status), status.detail(),
               "Nothing Has Been Changed: Check That It Is The Right File And Rerun"};
  } else if (status.kind() == StatusKind::kRefused) {
    r.lines = {"Cannot Be Used As It Is: " + FileNamed(status), status.detail(),
               "Nothing Has Been Changed: Please Correct It And Rerun"};
  } else if (status.kind() == StatusKind::kWrongReference) {
    r.lines = {"The Rebuild Would Point A Menu Entry At Another Area: " + FileNamed(status),
               status.detail(),
               "Nothing Has Been Changed: Please Report This With FILECFG.DAT And The Menu"};
  } else {
    r.lines = {"Not As Expected: " + FileNamed(status), status.detail(),
               status.followed_by() ? "" : "Nothing Has Been Changed: Please Rerun"};
  }
  // Refuse would show an empty line as a line break, so an absent detail is dropped. With no
  // detail and a failed put-back, the last branch shrinks from three lines to one, and at least
  // three put-back lines follow.
  std::erase(r.lines, std::string());
  for (std::string& line : PutBackLines(status)) r.lines.push_back(std::move(line));
  return r;
}

std::string FormatLocation(const std::source_location& where) {
  std::string_view file = where.file_name();
  size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // FNV-1a of the file's base name, folded to 16 bits.
  uint32_t h = 2166136261u;
  for (char c : file) {
    // Without the cast, a char above 127 could be sign-extended and flip the upper bits of the
    // hash too.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  // Folding XORs the two halves: 0x1234ABCD gives 0x1234 ^ 0xABCD = 0xB9F9. Two files can share a
  // number.
  uint16_t module = static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFF));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", module, static_cast<unsigned>(where.line() & 0xFFFF));
  return buf;
}

void Refuse(Console& console, const Refusal& refusal) {
  // The banner clears the screen, so it has to come before the lines.
  if (refusal.banner) ShowBanner(console);
  if (refusal.beep_first) console.Beep();
  for (const std::string& line : refusal.lines) console.WriteLine(line);
  if (refusal.beep_last) console.Beep();
  EndRun(EndKind::kRefused);
}

}  // namespace tambriel
