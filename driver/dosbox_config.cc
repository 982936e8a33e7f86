#include "driver/dosbox_config.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/names.h"

namespace tambriel {

namespace {

// A configuration file is a few kilobytes; anything this large is not one.
constexpr int64_t kMostConfigBytes = int64_t{1} << 20;

// What DOSBox trims from both ends of a line of its configuration.
constexpr std::string_view kLineSpace = " \t\r\f\v";
// What ends a command's name, and the words of an IF or a FOR.
constexpr std::string_view kBlank = " \t";

std::string_view Trim(std::string_view s, std::string_view what) {
  const size_t first = s.find_first_not_of(what);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(what) - first + 1);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The sections of DOSBox 0.74's configuration.  Every DOSBox since knows
// them; each has more of its own, which 0.74 does not.
bool KnownSection(std::string_view name) {
  static constexpr std::string_view kSections[] = {
      "sdl", "dosbox",  "render",   "cpu",    "mixer", "midi", "sblaster",
      "gus", "speaker", "joystick", "serial", "dos",   "ipx",  "autoexec"};
  const std::string lower = Lower(name);
  return std::find(std::begin(kSections), std::end(kSections), lower) != std::end(kSections);
}

// ------------------------------------------------------------ the file

struct AutoexecLine {
  int number = 0;    // in the file, from 1
  std::string text;  // trimmed
  // The header of a section 0.74 does not know that the line follows
  // ("[foo]"): only 0.74 runs it as an autoexec line.  Empty for a line
  // under [autoexec] itself.
  std::string under;
};

std::vector<AutoexecLine> AutoexecLines(std::string_view text) {
  std::vector<AutoexecLine> out;
  bool in_autoexec = false;
  std::string under;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    const std::string_view line = Trim(text.substr(start, end - start), kLineSpace);
    start = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == '%') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      const std::string_view name = line.substr(1, close - 1);
      if (KnownSection(name)) {
        in_autoexec = SameNameIgnoringCase(name, "autoexec");
        under.clear();
      } else if (in_autoexec) {
        under = "[" + std::string(name) + "]";
      }
      continue;
    }
    if (in_autoexec) out.push_back({number, std::string(line), under});
  }
  return out;
}

// ----------------------------------------------------------- the shell

// The line as the command gets it: the shell's redirections taken out and
// a pipe cut off, outside double quotes.
std::string WithoutRedirections(std::string_view line) {
  std::string out;
  bool quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '>' && c != '<' && c != '|')) {
      out += c;
      ++i;
      continue;
    }
    if (c == '|') break;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') ++i;
    while (i < line.size() && kBlank.find(line[i]) != std::string_view::npos) ++i;
    while (i < line.size() && std::string_view(" \t<>|").find(line[i]) == std::string_view::npos) {
      ++i;
    }
  }
  return out;
}

// A command's name as the shell finds the program: without letter case, a
// Z:\ before it or a .COM after it.
std::string CommandName(std::string_view word) {
  std::string name = Lower(word);
  if (name.rfind("z:\\", 0) == 0) name.erase(0, 3);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".com") == 0) {
    name.resize(name.size() - 4);
  }
  return name;
}

struct Statement {
  std::string name;   // CommandName of the first word; "" for none or a label
  std::string args;   // the rest of the line, from the character that ended the name
  std::string label;  // a label line's name, lower-cased
  bool is_label = false;
};

Statement ParseStatement(std::string_view line) {
  Statement s;
  line = Trim(line, kLineSpace);
  if (!line.empty() && line[0] == '@') line = Trim(line.substr(1), kLineSpace);
  if (!line.empty() && line[0] == ':') {
    s.is_label = true;
    const std::string_view rest = line.substr(1);
    s.label = Lower(rest.substr(0, rest.find_first_of(kBlank)));
    return s;
  }
  const std::string clean = WithoutRedirections(line);
  const size_t end = std::min(clean.find_first_of(kBlank), clean.size());
  s.name = CommandName(std::string_view(clean).substr(0, end));
  s.args = clean.substr(end);
  return s;
}

bool IsMountName(const std::string& name) { return name == "mount" || name == "imgmount"; }

// The command an IF or a FOR runs: from its first word that names a MOUNT,
// an IMGMOUNT, a GOTO or an EXIT.  Whatever else it runs is of no account
// here.
std::optional<Statement> GuardedStatement(std::string_view args) {
  size_t i = 0;
  while (i < args.size()) {
    const size_t begin = args.find_first_not_of(kBlank, i);
    if (begin == std::string_view::npos) break;
    const size_t end = std::min(args.find_first_of(kBlank, begin), args.size());
    const std::string name = CommandName(args.substr(begin, end - begin));
    if (IsMountName(name) || name == "goto" || name == "exit") {
      return ParseStatement(args.substr(begin));
    }
    i = end;
  }
  return std::nullopt;
}

// The words of a command line as DOSBox's programs split it: at spaces
// alone, a word that starts with a double quote running to the next one.
std::vector<std::string> CommandWords(std::string_view args) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool in_quote = false;
  for (char c : args) {
    if (in_quote) {
      if (c != '"') {
        word += c;
      } else {
        in_quote = false;
        words.push_back(std::move(word));
        word.clear();
      }
    } else if (in_word) {
      if (c != ' ') {
        word += c;
      } else {
        in_word = false;
        words.push_back(std::move(word));
        word.clear();
      }
    } else if (c == '"') {
      in_quote = true;
    } else if (c != ' ') {
      word += c;
      in_word = true;
    }
  }
  if (in_word || in_quote) words.push_back(std::move(word));
  return words;
}

// Takes an option and the word after it from |words|, as DOSBox does: the
// first word that is |name| but for letter case, and only when a word
// follows it.
bool TakeOption(std::vector<std::string>& words, std::string_view name, std::string* value,
                bool remove = true) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (!SameNameIgnoringCase(words[i], name)) continue;
    if (i + 1 == words.size()) return false;
    *value = words[i + 1];
    if (remove) {
      const auto at = words.begin() + static_cast<std::ptrdiff_t>(i);
      words.erase(at, at + 2);
    }
    return true;
  }
  return false;
}

// The drive a word names: "c", "C" or "C:"; 0 for anything else.
char DriveWord(std::string_view word) {
  if (word.empty() || !IsLetter(word[0])) return 0;
  if (word.size() > 2 || (word.size() == 2 && word[1] != ':')) return 0;
  return Upper(word[0]);
}

// ------------------------------------------------------------ the drives

class Mounts {
 public:
  Mounts(const HostPath& file, const Environment& env, const HostKindOf& kind_of)
      : file_(file), home_(env.Get("HOME")), kind_of_(kind_of) {}

  // A MOUNT or IMGMOUNT at |line|; |maybe| says why it may not run ("" when
  // it surely does).
  void Run(const Statement& s, int line, const std::string& maybe) {
    std::vector<std::string> words = CommandWords(s.args);
    std::string value;
    if (TakeOption(words, "-u", &value, false)) {
      if (char letter = DriveWord(value.substr(0, 1)); letter != 0) Unmount(letter, line, maybe);
      return;
    }
    std::string type;
    const bool typed = TakeOption(words, "-t", &type);
    (void)TakeOption(words, "-size", &value);
    (void)TakeOption(words, "-freesize", &value);
    if (words.size() < 2) return;  // DOSBox shows its usage, or the drive
    const char letter = DriveWord(words[0]);
    if (letter == 0 || letter == 'Z') return;  // usage, or DOSBox's own drive
    Mount(letter, line, maybe, s.name == "imgmount", typed ? &type : nullptr, words);
  }

  DosboxConfig Finish() {
    DosboxConfig out;
    out.file = file_;
    for (auto& [letter, track] : tracks_) out.drives.emplace(letter, std::move(track.drive));
    return out;
  }

 private:
  struct Track {
    DosboxDrive drive;
    // Whether DOSBox has the drive mounted (or may have): a mount of it
    // is refused then.
    bool mounted = false;
  };

  std::string Where(int line) const {
    return "In " + file_.Shown() + " Line " + std::to_string(line);
  }

  Status Failure(char letter, const std::string& what, int line) const {
    return std::move(Status(doserr::kPathNotFound, Op::kFind)
                         .WithDetail(std::string("Drive ") + letter + ": " + what + " " +
                                     Where(line) + ": Set TAMBRIEL_DRIVE_" + letter)
                         .Blaming(std::string("TAMBRIEL_DRIVE_") + letter));
  }

  void Set(char letter, int line, bool mounted, Status status, HostPath folder = {}) {
    Track& t = tracks_[letter];
    t.mounted = mounted;
    t.drive.file = file_;
    t.drive.line = line;
    t.drive.folder = std::move(folder);
    t.drive.status = std::move(status);
  }

  void Unmount(char letter, int line, const std::string& maybe) {
    if (letter == 'Z') return;  // DOSBox refuses
    auto it = tracks_.find(letter);
    if (it == tracks_.end() || !it->second.mounted) return;  // "isn't mounted"
    if (maybe.empty()) {
      Set(letter, line, false, Failure(letter, "Is Unmounted", line));
    } else {
      Set(letter, line, true, Failure(letter, "Is Unmounted " + maybe, line));
    }
  }

  void Mount(char letter, int line, const std::string& maybe, bool image, const std::string* type,
             const std::vector<std::string>& words) {
    auto it = tracks_.find(letter);
    if (it != tracks_.end() && it->second.mounted) {
      // DOSBox refuses to mount a drive twice, but for an overlay, which
      // DOSBox Staging lays over the drive.
      if (!image && type && SameNameIgnoringCase(*type, "overlay")) {
        Set(letter, line, true,
            Failure(letter, maybe.empty() ? "Is An Overlay" : "Is Overlaid " + maybe, line));
      }
      return;
    }
    std::string problem;  // what makes the drive unusable, mounted or not
    HostPath folder;
    if (image) {
      problem = "Is Mounted From An Image";
    } else if (type && *type != "dir") {
      const std::string lower = Lower(*type);
      problem = lower == "cdrom"     ? "Is A CD-ROM"
                : lower == "floppy"  ? "Is A Floppy Drive"
                : lower == "iso"     ? "Is A CD-ROM Image"
                : lower == "overlay" ? "Is An Overlay"
                                     : "Has Mount Type " + *type;
    } else if (std::any_of(words.begin(), words.end(),
                           [](const std::string& w) { return w.find('%') != std::string::npos; })) {
      problem = "Uses A DOS Variable";
    } else {
      const std::string& path = words[1];
      std::string expanded = path;
      if (!path.empty() && path[0] == '-') {
        problem = "Has " + path + " Where Its Folder Should Be";
      } else if (path == "~" || path.rfind("~/", 0) == 0) {
        if (!home_ || !HostPathFromNative(*home_)) {
          problem = "Starts With ~ But HOME Is Not Set";
        } else {
          expanded = *home_ + path.substr(1);
        }
      } else if (!path.empty() && path[0] == '~') {
        problem = "Is In " + path.substr(0, path.find('/')) + "'s Home";
      }
      const std::optional<HostPath> absolute = HostPathFromNative(expanded);
      if (problem.empty() && !absolute) problem = expanded + " Is A Relative Path";
      if (problem.empty()) {
        folder = *absolute;
        const FileKind kind = kind_of_(folder);
        if (kind != FileKind::kDirectory) {
          // DOSBox mounts nothing, and a later mount of the drive counts.
          const std::string what =
              folder.Shown() + (kind == FileKind::kMissing ? " Is Not There" : " Is Not A Folder");
          Set(letter, line, false, Failure(letter, what, line));
          return;
        }
      }
    }
    if (!maybe.empty()) {
      Set(letter, line, true, Failure(letter, "Is Mounted " + maybe, line));
    } else if (!problem.empty()) {
      Set(letter, line, true, Failure(letter, problem, line));
    } else {
      Set(letter, line, true, Status::Ok(), std::move(folder));
    }
  }

  HostPath file_;
  std::optional<std::string> home_;
  const HostKindOf& kind_of_;
  std::map<char, Track> tracks_;
};

// ----------------------------------------------------- the candidates

Status Failed(Errno err, Op op, const HostPath& path) {
  return std::move(Status(doserr::FromErrno(err), op, path).WithErrno(err.value()));
}

std::optional<HostPath> AbsoluteSetting(const Environment& env, std::string_view name) {
  std::optional<std::string> value = env.Get(name);
  if (!value) return std::nullopt;
  return HostPathFromNative(*value);
}

bool IsVersion(std::string_view v) {
  if (v.empty() || !IsDigit(v[0])) return false;
  return std::all_of(v.begin(), v.end(), [](char c) {
    return IsDigit(c) || IsLetter(c) || std::string_view(".-_+~").find(c) != std::string_view::npos;
  });
}

// The version of a name |prefix|VERSION.conf, or "" when it is none; with
// |dash_optional| a "-" may stand between the prefix and the version.
std::string VersionIn(std::string_view name, std::string_view prefix, bool dash_optional) {
  constexpr std::string_view kSuffix = ".conf";
  if (name.size() <= prefix.size() + kSuffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return "";
  }
  std::string_view v = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  if (dash_optional && !v.empty() && v[0] == '-') v.remove_prefix(1);
  return IsVersion(v) ? std::string(v) : "";
}

// The files |folder| holds whose names carry a version, highest first.
Status AddVersioned(Disk& disk, const HostPath& folder, std::string_view prefix, bool dash_optional,
                    std::vector<HostPath>* out) {
  std::vector<DirEntry> entries;
  if (Errno err = disk.ListDir(folder, &entries); !err.ok()) {
    if (err.value() == ENOENT || err.value() == ENOTDIR) return Status::Ok();
    return Failed(err, Op::kList, folder);
  }
  std::vector<std::pair<std::string, std::string>> found;  // version, name
  for (const DirEntry& e : entries) {
    std::string v = VersionIn(e.name, prefix, dash_optional);
    if (!v.empty()) found.emplace_back(std::move(v), e.name);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return DosboxVersionAbove(a.first, b.first);
    return a.second < b.second;
  });
  for (const auto& [version, name] : found) out->push_back(folder.Join(name));
  return Status::Ok();
}

std::vector<std::string_view> DigitRuns(std::string_view v) {
  std::vector<std::string_view> runs;
  size_t i = 0;
  while (i < v.size()) {
    if (!IsDigit(v[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < v.size() && IsDigit(v[j])) ++j;
    std::string_view run = v.substr(i, j - i);
    while (run.size() > 1 && run[0] == '0') run.remove_prefix(1);
    runs.push_back(run);
    i = j;
  }
  return runs;
}

}  // namespace

const DosboxDrive* DosboxConfig::Find(char letter) const {
  auto it = drives.find(Upper(letter));
  return it == drives.end() ? nullptr : &it->second;
}

bool DosboxVersionAbove(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> ra = DigitRuns(a);
  const std::vector<std::string_view> rb = DigitRuns(b);
  for (size_t i = 0; i < ra.size() && i < rb.size(); ++i) {
    if (ra[i].size() != rb[i].size()) return ra[i].size() > rb[i].size();
    if (ra[i] != rb[i]) return ra[i] > rb[i];
  }
  if (ra.size() != rb.size()) return ra.size() > rb.size();
  return a > b;
}

DosboxConfig ParseDosboxConfig(std::string_view text, const HostPath& file, const Environment& env,
                               const HostKindOf& kind_of) {
  const std::vector<AutoexecLine> lines = AutoexecLines(text);
  std::vector<Statement> statements;
  statements.reserve(lines.size());
  for (const AutoexecLine& l : lines) statements.push_back(ParseStatement(l.text));

  // Where GOTO finds a label: the first line that has it, from the top.
  auto label_at = [&](std::string_view args) -> std::optional<size_t> {
    std::string_view target = Trim(args, kLineSpace);
    target = target.substr(0, target.find_first_of(kBlank));
    if (!target.empty() && target[0] == ':') target.remove_prefix(1);
    const std::string wanted = Lower(target);
    for (size_t i = 0; i < statements.size(); ++i) {
      if (statements[i].is_label && statements[i].label == wanted) return i;
    }
    return std::nullopt;
  };

  // Why a line may not run, when a GOTO or EXIT before it that may or may
  // not run may skip it.
  std::vector<std::string> skippable(lines.size());
  auto mark_skippable = [&](size_t from, size_t to, int because) {
    for (size_t i = from; i < to && i < lines.size(); ++i) {
      if (skippable[i].empty()) {
        skippable[i] = "Past Line " + std::to_string(because) + ", Which May Skip It,";
      }
    }
  };

  Mounts mounts(file, env, kind_of);
  size_t i = 0;
  while (i < statements.size()) {
    const size_t at = i++;
    Statement s = statements[at];
    if (s.is_label) continue;
    std::string maybe = !lines[at].under.empty() ? "Under " + lines[at].under : skippable[at];
    if (s.name == "if" || s.name == "for") {
      std::optional<Statement> guarded = GuardedStatement(s.args);
      if (!guarded) continue;
      s = *guarded;
      if (maybe.empty()) maybe = "Only Under A Condition";
    }
    if (IsMountName(s.name)) {
      mounts.Run(s, lines[at].number, maybe);
    } else if (s.name == "goto") {
      const std::optional<size_t> target = label_at(s.args);
      const bool forward = target && *target > at;
      if (maybe.empty()) {
        if (!forward) break;  // a loop, or the batch ends at a missing label
        i = *target;
      } else {
        mark_skippable(at + 1, forward ? *target : lines.size(), lines[at].number);
      }
    } else if (s.name == "exit") {
      if (maybe.empty()) break;
      mark_skippable(at + 1, lines.size(), lines[at].number);
    }
  }
  return mounts.Finish();
}

Result<DosboxConfig> ReadDosboxConfig(Disk& disk, const HostPath& file, const Environment& env) {
  const std::string why = "DOSBox's Configuration, Read For The Drives Without TAMBRIEL_DRIVE_X";
  int fd = -1;
  if (Errno err = disk.Open(file, {}, &fd); !err.ok()) {
    return std::move(Failed(err, Op::kOpen, file).WithDetail(why));
  }
  std::string text(static_cast<size_t>(kMostConfigBytes) + 1, '\0');
  size_t got = 0;
  const Errno err = disk.ReadAt(fd, text.data(), text.size(), 0, &got);
  (void)disk.Close(fd);
  if (!err.ok()) return std::move(Failed(err, Op::kRead, file).WithDetail(why));
  if (got > static_cast<size_t>(kMostConfigBytes)) {
    FileInfo info;
    const int64_t size = disk.Stat(file, &info).ok() ? info.size : static_cast<int64_t>(got);
    return TooLarge(file, size, kMostConfigBytes);
  }
  text.resize(got);
  const HostKindOf kind_of = [&disk](const HostPath& path) {
    FileInfo info;
    if (!disk.Stat(path, &info).ok()) return FileKind::kMissing;
    return info.kind;
  };
  return ParseDosboxConfig(text, file, env, kind_of);
}

Result<std::vector<HostPath>> DosboxConfigCandidates(const Environment& env, Disk& disk,
                                                     const HostPath& cwd) {
  std::vector<HostPath> out;
  if (std::optional<std::string> named = env.Get("TAMBRIEL_DOSBOX_CONF");
      named && !named->empty()) {
    if ((*named)[0] == '~') {
      return std::move(Status(doserr::kFileNotFound, Op::kFind)
                           .WithDetail("TAMBRIEL_DOSBOX_CONF Starts With A ~ The Shell Did Not "
                                       "Expand: Give The Whole Path")
                           .Blaming("TAMBRIEL_DOSBOX_CONF"));
    }
    out.push_back(HostPathFromNative(*named, cwd));
    return out;
  }
  const std::optional<HostPath> home = AbsoluteSetting(env, "HOME");
  const std::optional<HostPath> xdg = AbsoluteSetting(env, "XDG_CONFIG_HOME");
  if (home) TRY(AddVersioned(disk, home->Join(".dosbox"), "dosbox-", false, &out));
  if (xdg) {
    out.push_back(xdg->Join("dosbox").Join("dosbox-staging.conf"));
  } else if (home) {
    out.push_back(home->Join(".config").Join("dosbox").Join("dosbox-staging.conf"));
  }
  if (home) {
    const HostPath& h = *home;
    out.push_back(h.Join(".var")
                      .Join("app")
                      .Join("io.github.dosbox-staging")
                      .Join("config")
                      .Join("dosbox")
                      .Join("dosbox-staging.conf"));
    const HostPath x = h.Join(".config").Join("dosbox-x");
    TRY(AddVersioned(disk, x, "dosbox-x", true, &out));
    out.push_back(x.Join("dosbox-x.conf"));
  }
  // Where the Windows builds keep theirs: DOSBox 0.74 and Staging in
  // %LOCALAPPDATA%\DOSBox, DOSBox-X in %LOCALAPPDATA%\DOSBox-X.
  if (const std::optional<HostPath> local = AbsoluteSetting(env, "LOCALAPPDATA")) {
    const HostPath d = local->Join("DOSBox");
    TRY(AddVersioned(disk, d, "dosbox-", false, &out));
    out.push_back(d.Join("dosbox-staging.conf"));
    const HostPath x = local->Join("DOSBox-X");
    TRY(AddVersioned(disk, x, "dosbox-x", true, &out));
    out.push_back(x.Join("dosbox-x.conf"));
  }
  return out;
}

Result<std::optional<HostPath>> FindDosboxConfig(const Environment& env, Disk& disk,
                                                 const HostPath& cwd) {
  TRY_ASSIGN(const std::vector<HostPath> candidates, DosboxConfigCandidates(env, disk, cwd));
  const std::optional<std::string> named = env.Get("TAMBRIEL_DOSBOX_CONF");
  const bool chosen = named && !named->empty();
  for (const HostPath& path : candidates) {
    FileInfo info;
    if (Errno err = disk.Stat(path, &info); !err.ok()) return Failed(err, Op::kFind, path);
    if (info.kind == FileKind::kRegular) return std::optional<HostPath>(path);
    if (chosen) {
      return std::move(
          Status(doserr::kFileNotFound, Op::kFind, path)
              .WithDetail(info.kind == FileKind::kMissing
                              ? "TAMBRIEL_DOSBOX_CONF Names A File That Is Not There"
                              : "TAMBRIEL_DOSBOX_CONF Names Something That Is Not A File")
              .Blaming("TAMBRIEL_DOSBOX_CONF"));
    }
  }
  return std::optional<HostPath>();
}

namespace {

// Why a drive with no folder cannot be taken from a configuration that
// could not be found or read.
Status NoConfiguration(char letter, const Status& failure) {
  std::string why;
  if (failure.blamed_setting() == "TAMBRIEL_DOSBOX_CONF") {
    why = failure.detail();
    if (!failure.host_path().empty()) why += ": " + failure.host_path().Shown();
  } else {
    why = "DOSBox's Configuration " + failure.host_path().Shown() + " Cannot Be Read";
    if (failure.kind() == StatusKind::kTooLarge) {
      why += ": It Is Too Large";
    } else if (failure.host_errno() != 0) {
      why += ": " + std::string(std::strerror(failure.host_errno()));
    }
  }
  return std::move(Status(doserr::kPathNotFound, Op::kFind)
                       .WithDetail(std::string("Drive ") + letter + ": Has No Folder, And " + why +
                                   ": Set TAMBRIEL_DRIVE_" + letter)
                       .Blaming(std::string("TAMBRIEL_DRIVE_") + letter));
}

}  // namespace

void AddDosboxDrives(const Environment& env, Disk& disk, const HostPath& cwd, DriveMap* drives) {
  Result<std::optional<HostPath>> found = FindDosboxConfig(env, disk, cwd);
  if (found.ok() && !found->has_value()) return;  // no DOSBox here
  std::optional<DosboxConfig> config;
  Status failure = found.status();
  if (found.ok()) {
    Result<DosboxConfig> read = ReadDosboxConfig(disk, **found, env);
    if (read.ok()) {
      config = std::move(*read);
    } else {
      failure = read.status();
    }
  }
  for (char letter = 'A'; letter <= 'Y'; ++letter) {
    if (drives->roots.count(letter)) continue;  // TAMBRIEL_DRIVE_X wins
    if (!failure.ok()) {
      drives->unusable.emplace(letter, NoConfiguration(letter, failure));
      continue;
    }
    const DosboxDrive* drive = config->Find(letter);
    if (drive == nullptr) continue;
    if (!drive->ok()) {
      drives->unusable.emplace(letter, drive->status);
      continue;
    }
    drives->roots.emplace(letter, drive->folder);
    drives->mounted.emplace(letter, DriveMap::Mount{drive->file, drive->line});
  }
}

}  // namespace tambriel
