// The text file on any content, checked against a plain reading of the same
// bytes.  Reading: a line is exactly the bytes up to the next CR (or LF,
// when an LF alone ends a line), cut to the capacity asked for, and never
// passes the first Ctrl-Z; skipping a line passes its CR and one LF after
// it, or its LF; an integer is the next run of non-blank bytes, read by the
// integer rule or failed with 106; the end is where the plain reading ends,
// and every way of walking the file comes to it.  Writing: lines go out
// with CR LF and nothing else, and read back as written, however much is
// written; a new file takes the old one's place when it is closed, and is
// gone if it is not, with nothing left beside it; an append cuts a Ctrl-Z
// from the last 128 bytes of the file and goes where it was.  A file larger
// than it may be is not read, by one byte too.  No descriptor is left open.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "areadata/text_file.h"
#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/location.h"
#include "fuzz_input.h"
#include "memory_disk.h"

using namespace tambriel;

namespace {

constexpr char kCtrlZ = '\x1A';

Location Locate(Dos& dos, const char* name) {
  Location where;
  where.dos = DosPath(name);
  Result<Located> found = dos.Resolve(where.dos, PathUse::kCreate);
  FUZZ_CHECK(found.ok());
  where.host = found->path;
  where.existed = found->exists;
  return where;
}

// The reader's position in the bytes up to the first Ctrl-Z.
struct Plain {
  std::string text;
  bool lf_ends_lines = false;
  size_t pos = 0;

  bool AtEnd() const { return pos >= text.size(); }
  bool LineEnd(char c) const { return c == '\r' || (lf_ends_lines && c == '\n'); }
  std::string Line(size_t capacity) {
    size_t end = pos;
    while (end < text.size() && end - pos < capacity && !LineEnd(text[end])) ++end;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    return line;
  }
  void SkipLine() {
    while (pos < text.size() && !LineEnd(text[pos])) ++pos;
    if (pos >= text.size()) return;
    // CR and one LF after it, or an LF alone.
    if (text[pos++] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  static bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
  std::string Run() {
    while (pos < text.size() && Blank(text[pos])) ++pos;
    size_t start = pos;
    while (pos < text.size() && !Blank(text[pos])) ++pos;
    return text.substr(start, pos - start);
  }
};

std::vector<std::string> Names(Disk& disk, const char* folder) {
  std::vector<DirEntry> entries;
  FUZZ_CHECK(disk.ListDir(HostPath(folder), &entries).ok());
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

void CheckReading(Dos& dos, const std::string& steps, const std::string& content) {
  if (!content.empty()) {
    // One byte more than a file of its kind may have: not read.
    TextFile large(dos, Locate(dos, "filecfg.idx"));
    const Status s = large.OpenRead(static_cast<int64_t>(content.size()) - 1);
    FUZZ_CHECK(s.kind() == StatusKind::kTooLarge && s.op() == Op::kRead);
    FUZZ_CHECK(s.dos_path() == large.location().dos && s.host_path() == large.location().host);
  }
  TextFile file(dos, Locate(dos, "filecfg.idx"));
  FUZZ_CHECK(file.OpenRead(static_cast<int64_t>(content.size())).ok());
  Plain plain{content.substr(0, content.find(kCtrlZ))};
  if (steps.size() > 2 && steps[2] & 1) {
    file.LfEndsLines();
    plain.lf_ends_lines = true;
  }
  // Each step either consumes input or finds the end; the bound is only
  // there to catch one that does neither.
  for (size_t i = 0; !file.Eof(); ++i) {
    FUZZ_CHECK(i <= 4 * plain.text.size() + 4);
    const uint8_t step = steps.empty() ? 0 : static_cast<uint8_t>(steps[i % steps.size()]);
    if (step % 3 == 0) {
      const size_t capacity = 1 + step % 80;
      const std::string line = file.ReadString(capacity);
      FUZZ_CHECK(line.size() <= capacity);
      FUZZ_CHECK(line.find('\r') == std::string::npos);
      if (plain.lf_ends_lines) FUZZ_CHECK(line.find('\n') == std::string::npos);
      FUZZ_CHECK(line.find(kCtrlZ) == std::string::npos);
      FUZZ_CHECK(line == plain.Line(capacity));
      file.SkipRestOfLine();
      plain.SkipLine();
    } else if (step % 3 == 1) {
      int32_t value = 12345;
      const Status s = file.ReadInteger(&value);
      const std::string run = plain.Run();
      FUZZ_CHECK(s.ok() || s.error() == 106);
      if (!s.ok()) {
        FUZZ_CHECK(s.op() == Op::kRead);
        FUZZ_CHECK(s.dos_path() == file.location().dos);
        FUZZ_CHECK(s.host_path() == file.location().host);
      }
      if (!s.ok() || run.empty()) FUZZ_CHECK(value == 0);
      // A run longer than any number is read from its first bytes alone.
      if (run.size() <= 32) {
        int32_t expected = 0;
        const bool readable = run.empty() || ParseTextInteger(run, &expected);
        FUZZ_CHECK(s.ok() == readable);
        if (readable && !run.empty()) FUZZ_CHECK(value == expected);
      }
    } else {
      file.SkipRestOfLine();
      plain.SkipLine();
    }
    FUZZ_CHECK(file.Eof() == plain.AtEnd());
  }
  FUZZ_CHECK(plain.AtEnd());
  FUZZ_CHECK(file.Close().ok());
}

// A number of any sign that the reader takes back: every 32-bit value but
// the lowest.
int32_t NumberFrom(uint8_t byte, size_t i) {
  const uint32_t bits = (byte + 1u) * 2654435761u + static_cast<uint32_t>(i);
  const int32_t value = static_cast<int32_t>(bits);
  return value == INT32_MIN ? 0 : value;
}

void CheckWriting(Dos& dos, MemoryDisk& disk, const std::string& steps, const std::string& content) {
  // The content's lines without the bytes a line cannot hold.
  std::vector<std::string> lines(1);
  for (char c : content) {
    if (c == '\r' || c == '\n' || c == kCtrlZ) {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  // The lines a few times over, each with a number after it; for half the
  // inputs after a first line long enough that the ones after it pass the
  // writer's buffer, at a point the input chooses.
  const size_t rounds = 1 + (steps.empty() ? 0 : static_cast<uint8_t>(steps[0]) % 3);
  const uint8_t pass = steps.size() < 2 ? 0 : static_cast<uint8_t>(steps[1]);
  std::vector<std::string> rows;
  if (pass & 1) {
    std::string filler(16000 + 3 * pass, ' ');
    for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<char>('A' + i % 26);
    rows.push_back(filler);
  }
  for (size_t r = 0; r < rounds; ++r) rows.insert(rows.end(), lines.begin(), lines.end());
  std::vector<int32_t> numbers;
  for (size_t i = 0; i < rows.size(); ++i) {
    numbers.push_back(NumberFrom(steps.empty() ? 0 : static_cast<uint8_t>(steps[i % steps.size()]), i));
  }

  TextFile out(dos, Locate(dos, "Filecfg.lst"));
  FUZZ_CHECK(out.Create().ok());
  std::string expected;
  for (size_t i = 0; i < rows.size(); ++i) {
    out.WriteText(rows[i]);
    out.WriteLineEnd();
    out.WriteInteger(numbers[i]);
    out.WriteLineEnd();
    FUZZ_CHECK(out.TakeError().ok());
    expected += rows[i] + "\r\n" + std::to_string(numbers[i]) + "\r\n";
  }
  FUZZ_CHECK(disk.File("/WORK/FILECFG.LST") == nullptr);
  FUZZ_CHECK(out.Close().ok());
  FUZZ_CHECK(*disk.File("/WORK/FILECFG.LST") == expected);
  const std::vector<std::string> names = {"FILECFG.IDX", "FILECFG.LST"};
  FUZZ_CHECK(Names(disk, "/WORK") == names);
  {
    // Dropped before it is closed, a new file leaves the old one.
    TextFile dropped(dos, Locate(dos, "filecfg.lst"));
    FUZZ_CHECK(dropped.Create().ok());
    dropped.WriteText(content);
    dropped.WriteLineEnd();
  }
  FUZZ_CHECK(*disk.File("/WORK/FILECFG.LST") == expected);
  FUZZ_CHECK(Names(disk, "/WORK") == names);

  TextFile in(dos, Locate(dos, "FILECFG.LST"));
  FUZZ_CHECK(in.OpenRead(static_cast<int64_t>(expected.size())).ok());
  for (size_t i = 0; i < rows.size(); ++i) {
    FUZZ_CHECK(!in.Eof());
    FUZZ_CHECK(in.ReadString(rows[i].size() + 1) == rows[i]);
    in.SkipRestOfLine();
    int32_t value = 0;
    FUZZ_CHECK(in.ReadInteger(&value).ok());
    FUZZ_CHECK(value == numbers[i]);
    in.SkipRestOfLine();
  }
  FUZZ_CHECK(in.Eof());
  FUZZ_CHECK(in.Close().ok());

  // An append to the content: the end-of-file byte DOS leaves in the last
  // 128 bytes goes, and the new text takes its place.
  TextFile log(dos, Locate(dos, "FILECFG.IDX"));
  FUZZ_CHECK(log.OpenAppend().ok());
  log.WriteText(lines[0]);
  log.WriteLineEnd();
  FUZZ_CHECK(log.Close().ok());
  const size_t tail = std::min<size_t>(content.size(), 128);
  const size_t z = content.find(kCtrlZ, content.size() - tail);
  const std::string kept = content.substr(0, z);
  FUZZ_CHECK(*disk.File("/WORK/FILECFG.IDX") == kept + lines[0] + "\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string steps = in.Piece(64);
  const std::string content = in.Rest();

  MemoryDisk disk;
  disk.AddFile("/WORK/FILECFG.IDX", content);
  Dos dos(disk, DriveMap{}, HostPath("/WORK"));
  CheckReading(dos, steps, content);
  FUZZ_CHECK(*disk.File("/WORK/FILECFG.IDX") == content);
  CheckWriting(dos, disk, steps, content);
  FUZZ_CHECK(disk.open_descriptors() == 0);
  return 0;
}
