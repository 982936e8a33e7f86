// Lays out a synthetic QuickBBS board for the benchmark, and shuffles an
// exported area index.  Every byte is made here from a seeded generator, so
// the same arguments always give the same board.
//
//   make_board board DIR AREAS MENUS RECORDS SEED [OPTION...]
//       DIR/QUICKCFG.DAT   2084 bytes, MenuPath "C:\BBS\MENUS\" at 554
//       DIR/FILECFG.DAT    AREAS records of 234 bytes; about one area in
//                          four is blank, spread over the file, and the
//                          last area is always blank
//       DIR/MENUS/*.MNU    MENUS files of RECORDS records of 167 bytes,
//                          whose data texts mix "/F=" references to named
//                          areas (which a compress renumbers) with others
//
//     Options, each NAME=N; without them the board is the same, byte for
//     byte, as it always was:
//       named=N    only areas 1 to N may be named, every area behind them
//                  is blank (a board of 32,767 records that a compress can
//                  still bring down to 200)
//       bad=N      about one menu entry in N holds a reference that cannot
//                  be read ("/F=12x", "/F=1234", "/F=$G", "/F=", or the
//                  number of a blank area); the choice comes from a
//                  generator of its own, so every other entry is the one
//                  the board has without the option
//       others=N   N more files in DIR, the bulletins and text files a
//                  board folder holds beside the program's own
//
//   make_board shuffle INDEX COUNTFILE SEED
//       puts the CR LF lines of INDEX in a random order and writes the
//       number of lines to COUNTFILE ("N" CR LF)
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "areadata/records.h"
#include "areadata/short_string.h"

namespace {

using tambriel::kAreaRecordSize;
using tambriel::kBoardAreas;
using tambriel::kEntryDataCapacity;
using tambriel::kEntryDataOffset;
using tambriel::kEntryTypeOffset;
using tambriel::kHostConfigSize;
using tambriel::kMenuPathCapacity;
using tambriel::kMenuPathOffset;
using tambriel::kMenuRecordSize;
using tambriel::kMostAreaRecords;
using tambriel::kNameCapacity;
using tambriel::StoreShortString;

// Bytes of an area record the program carries through without reading,
// laid out here as a board's would be: two paths behind the name, then
// settings.  The names made below are short enough to end before them.
constexpr size_t kAreaPathOffset = 41;
constexpr size_t kAreaListOffset = 108;
constexpr size_t kAreaPathCapacity = 66;
constexpr size_t kAreaSettingsOffset = 175;
// And of a menu record: the line the caller sees, between EntryType and
// EntryData, and two bytes of settings behind EntryData.
constexpr size_t kDisplayOffset = 9;
constexpr size_t kDisplayCapacity = 74;
constexpr size_t kMenuSettingsOffset = kEntryDataOffset + 1 + kEntryDataCapacity;
static_assert(kDisplayOffset + 1 + kDisplayCapacity == kEntryDataOffset);
static_assert(kMenuSettingsOffset + 2 == kMenuRecordSize);

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_board: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail(path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) Fail(path);
  if (std::fclose(f) != 0) Fail(path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Fail(path);
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

void MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) Fail(path);
}

const char* const kTopics[] = {
    "Utilities",  "Archivers",   "Games",      "Graphics", "Sound",     "Communications",
    "BBS Doors",  "Programming", "Text Files", "Windows",  "OS/2",      "Fidonet Nodelists",
    "Editors",    "Disk Tools",  "Virus Scan", "Hamradio", "Education", "Business",
};

std::string AreaName(int area, std::mt19937& rng) {
  const char* topic = kTopics[rng() % (sizeof kTopics / sizeof kTopics[0])];
  char buf[80];
  std::snprintf(buf, sizeof buf, "%s - Volume %d", topic, area);
  return buf;
}

std::vector<uint8_t> MakeConfig(std::mt19937& rng) {
  std::vector<uint8_t> cfg(kHostConfigSize);
  for (uint8_t& b : cfg) b = static_cast<uint8_t>(rng() % 96 + 32);
  StoreShortString(cfg.data() + kMenuPathOffset, kMenuPathCapacity, "C:\\BBS\\MENUS\\");
  return cfg;
}

// Which areas are named: about three in four of the first |named_up_to|,
// the last one never.
std::vector<bool> NamedAreas(int areas, int named_up_to, std::mt19937& rng) {
  std::vector<bool> named(static_cast<size_t>(areas) + 1, false);
  for (int a = 1; a <= areas; ++a) {
    named[a] = a != areas && a <= named_up_to && rng() % 4 != 0;
  }
  return named;
}

std::vector<uint8_t> MakeAreas(int areas, const std::vector<bool>& named, std::mt19937& rng) {
  std::vector<uint8_t> file(static_cast<size_t>(areas) * kAreaRecordSize, 0);
  for (int a = 1; a <= areas; ++a) {
    if (!named[a]) continue;  // a blank area: all zero bytes
    tambriel::AreaRecord rec;
    const std::string name = AreaName(a, rng);
    if (name.size() >= kAreaPathOffset) {
      std::fprintf(stderr, "make_board: area name too long: %s\n", name.c_str());
      std::exit(1);
    }
    StoreShortString(rec.bytes.data(), kNameCapacity, name);
    char path[80];
    std::snprintf(path, sizeof path, "D:\\FILES\\AREA%04d\\", a % 10000);
    StoreShortString(rec.bytes.data() + kAreaPathOffset, kAreaPathCapacity, path);
    std::snprintf(path, sizeof path, "D:\\FILES\\AREA%04d\\FILES.BBS", a % 10000);
    StoreShortString(rec.bytes.data() + kAreaListOffset, kAreaPathCapacity, path);
    for (size_t i = kAreaSettingsOffset; i < kAreaRecordSize; ++i) {
      rec.bytes[i] = static_cast<uint8_t>(rng());
    }
    std::memcpy(file.data() + static_cast<size_t>(a - 1) * kAreaRecordSize, rec.bytes.data(),
                kAreaRecordSize);
  }
  return file;
}

// A menu entry's data text: about half name a file area.
std::string EntryData(const std::vector<int>& named, std::mt19937& rng) {
  char buf[96];
  int area = named.empty() ? 1 : named[rng() % named.size()];
  unsigned roll = rng() % 100;
  if (roll < 30) {
    std::snprintf(buf, sizeof buf, "/F=%d", area);
  } else if (roll < 40) {
    static const char* const kTails[] = {" /L", " /M=FILES", " /S=25", " /A"};
    std::snprintf(buf, sizeof buf, "/F=%d%s", area, kTails[rng() % 4]);
  } else if (roll < 44) {
    std::snprintf(buf, sizeof buf, "/f=%d", area);
  } else if (roll < 46) {
    std::snprintf(buf, sizeof buf, "/F=$%X", area);
  } else if (roll < 48) {
    std::snprintf(buf, sizeof buf, "/N=3 /F=%d", area);
  } else if (roll < 52) {
    static const char* const kStars[] = {"/F=*", "/F=-1", "/F=+", "/F=* /L"};
    std::snprintf(buf, sizeof buf, "%s", kStars[rng() % 4]);
  } else {
    static const char* const kOthers[] = {
        "/M=MAIN",          "/M=FILES",    "MAINMENU",          "/T=Bulletins",
        "BULLET",           "NEWS.ASC",    "/N=3",              "",
        "/G=QUICKBBS",      "DOOR.BAT /C", "/M=MSGS /A=1-5",   "Welcome to the board!",
        "C:\\DOORS\\LORD.BAT", "/L=1",     "/T=Sysop Chat",     "/P=*N"};
    std::snprintf(buf, sizeof buf, "%s", kOthers[rng() % (sizeof kOthers / sizeof kOthers[0])]);
  }
  return buf;
}

// A reference the renumbering cannot read, which goes to MENUS.ERR: a
// number with a letter behind it, one of four digits, a hex number with no
// hex digit, none at all, or the number of a blank area (which, after a
// compress, names whatever area moved into its place).
std::string BadEntryData(const std::vector<int>& blank, std::mt19937& rng) {
  char buf[96];
  switch (rng() % 5) {
    case 0:
      std::snprintf(buf, sizeof buf, "/F=%ux", static_cast<unsigned>(rng() % 199 + 1));
      break;
    case 1:
      std::snprintf(buf, sizeof buf, "/F=%u /L", static_cast<unsigned>(rng() % 9000 + 1000));
      break;
    case 2:
      std::snprintf(buf, sizeof buf, "/F=$G");
      break;
    case 3:
      std::snprintf(buf, sizeof buf, "/N=3 /F=");
      break;
    default:
      std::snprintf(buf, sizeof buf, "/F=%d", blank.empty() ? 0 : blank[rng() % blank.size()]);
      break;
  }
  return buf;
}

struct BadReferences {
  int one_in = 0;  // 0: none
  std::vector<int> blank;
  std::mt19937 rng;
};

std::vector<uint8_t> MakeMenu(int records, const std::vector<int>& named, std::mt19937& rng,
                              BadReferences& bad) {
  std::vector<uint8_t> file(static_cast<size_t>(records) * kMenuRecordSize);
  for (int r = 0; r < records; ++r) {
    tambriel::MenuRecord rec{};
    rec[kEntryTypeOffset] = static_cast<uint8_t>(rng() % 60);
    for (size_t i = kEntryTypeOffset + 1; i < kDisplayOffset; ++i) rec[i] = static_cast<uint8_t>(rng());
    char display[80];
    std::snprintf(display, sizeof display, "[%c] Menu choice %d", 'A' + r % 26, r);
    StoreShortString(rec.data() + kDisplayOffset, kDisplayCapacity, display);
    std::string data = EntryData(named, rng);
    if (bad.one_in > 0 && bad.rng() % static_cast<unsigned>(bad.one_in) == 0) {
      data = BadEntryData(bad.blank, bad.rng);
    }
    StoreShortString(rec.data() + kEntryDataOffset, kEntryDataCapacity, data);
    rec[kMenuSettingsOffset] = static_cast<uint8_t>(rng() % 16);
    rec[kMenuSettingsOffset + 1] = static_cast<uint8_t>(rng() % 8);
    std::memcpy(file.data() + static_cast<size_t>(r) * kMenuRecordSize, rec.data(), kMenuRecordSize);
  }
  return file;
}

struct BoardOptions {
  int named_up_to = 0;  // 0: every area may be named
  int bad_one_in = 0;   // 0: every reference can be read
  int others = 0;
};

// The other files of a board folder: short CR LF texts.
void MakeOtherFiles(const std::string& dir, int count, unsigned seed) {
  std::mt19937 rng(seed ^ 0x0B5E55EDu);
  for (int i = 0; i < count; ++i) {
    char name[32], text[96];
    std::snprintf(name, sizeof name, "/BULL%04d.%s", i, i % 3 == 0 ? "ASC" : i % 3 == 1 ? "ANS" : "TXT");
    int n = std::snprintf(text, sizeof text, "Bulletin %d: %s\r\n", i,
                          kTopics[rng() % (sizeof kTopics / sizeof kTopics[0])]);
    WriteFile(dir + name, std::vector<uint8_t>(text, text + n));
  }
}

int Board(const std::string& dir, int areas, int menus, int records, unsigned seed,
          const BoardOptions& options) {
  std::mt19937 rng(seed);
  MakeDir(dir);
  MakeDir(dir + "/MENUS");
  WriteFile(dir + "/QUICKCFG.DAT", MakeConfig(rng));
  std::vector<bool> named =
      NamedAreas(areas, options.named_up_to > 0 ? options.named_up_to : areas, rng);
  WriteFile(dir + "/FILECFG.DAT", MakeAreas(areas, named, rng));
  // Menus only name areas that a rebuild keeps: numbers up to 200.
  std::vector<int> targets;
  BadReferences bad;
  bad.one_in = options.bad_one_in;
  bad.rng.seed(seed ^ 0xBADF00Du);
  for (int a = 1; a <= std::min(areas, kBoardAreas); ++a) {
    if (named[a]) targets.push_back(a);
    if (!named[a]) bad.blank.push_back(a);
  }
  for (int m = 0; m < menus; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "/MENUS/M%05d.MNU", m);
    WriteFile(dir + name, MakeMenu(records, targets, rng, bad));
  }
  MakeOtherFiles(dir, options.others, seed);
  return 0;
}

// NAME=N with N a whole number from 0 to |most|.
bool ParseOption(const char* arg, BoardOptions* options) {
  struct Known {
    const char* name;
    int BoardOptions::*field;
    long most;
  };
  static const Known kKnown[] = {{"named", &BoardOptions::named_up_to, kMostAreaRecords},
                                 {"bad", &BoardOptions::bad_one_in, 1000000},
                                 {"others", &BoardOptions::others, 1000000}};
  const char* eq = std::strchr(arg, '=');
  if (eq == nullptr || eq[1] == '\0') return false;
  for (const Known& k : kKnown) {
    if (std::strlen(k.name) == static_cast<size_t>(eq - arg) &&
        std::strncmp(arg, k.name, static_cast<size_t>(eq - arg)) == 0) {
      char* end = nullptr;
      long v = std::strtol(eq + 1, &end, 10);
      if (*end != '\0' || v < 0 || v > k.most) return false;
      options->*k.field = static_cast<int>(v);
      return true;
    }
  }
  return false;
}

int Shuffle(const std::string& index, const std::string& count_file, unsigned seed) {
  std::vector<uint8_t> bytes = ReadFile(index);
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(cur);
      cur.clear();
      ++i;
    } else {
      cur += static_cast<char>(bytes[i]);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  std::mt19937 rng(seed);
  std::shuffle(lines.begin(), lines.end(), rng);
  std::vector<uint8_t> out;
  for (const std::string& l : lines) {
    out.insert(out.end(), l.begin(), l.end());
    out.push_back('\r');
    out.push_back('\n');
  }
  WriteFile(index, out);
  std::string n = std::to_string(lines.size()) + "\r\n";
  WriteFile(count_file, std::vector<uint8_t>(n.begin(), n.end()));
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_board board DIR AREAS MENUS RECORDS SEED [named=N] [bad=N] [others=N]\n"
               "       make_board shuffle INDEX COUNTFILE SEED\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && std::strcmp(argv[1], "board") == 0) {
    int areas = std::atoi(argv[3]);
    if (areas < 1 || areas > kMostAreaRecords) return Usage();
    BoardOptions options;
    for (int i = 7; i < argc; ++i) {
      if (!ParseOption(argv[i], &options)) return Usage();
    }
    return Board(argv[2], areas, std::atoi(argv[4]), std::atoi(argv[5]),
                 static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)), options);
  }
  if (argc == 5 && std::strcmp(argv[1], "shuffle") == 0) {
    return Shuffle(argv[2], argv[3], static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
  }
  return Usage();
}
