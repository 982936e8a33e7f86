// Writes the sample board that scripts/demo.sh works on:
//
//   OUT/BBS/QUICKCFG.DAT   MenuPath "C:\BBS\MENUS\"
//   OUT/BBS/FILECFG.DAT    200 areas, named ones scattered among blank ones
//   OUT/BBS/MENUS/*.MNU    menu entries holding "/F=" area references
//
// Usage: make_sample_board OUT
//
// The output depends on nothing but this file, so running it again gives
// the files checked in under examples/sample-board/ byte for byte.  Every
// byte the tool does not interpret is filled from a fixed pattern, so a
// record that moves can be told apart from one that was rewritten.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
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
using tambriel::kNameCapacity;
using tambriel::StoreShortString;

constexpr char kMenuPath[] = "C:\\BBS\\MENUS\\";
// Bytes of a menu record the program carries through without reading:
// the line the caller sees, its hot key and its access level.
constexpr size_t kDisplayOffset = 1;
constexpr size_t kDisplayCapacity = 75;
constexpr size_t kHotKeyOffset = kDisplayOffset + 1 + kDisplayCapacity;
constexpr size_t kAccessOffset = kHotKeyOffset + 1;
static_assert(kAccessOffset < kEntryDataOffset);

// The board's file areas: (area number, name).  Every other area is blank.
const std::vector<std::pair<int, std::string_view>> kNamedAreas = {
    {1, "Sysop's Picks - New This Week"},
    {2, "Uploads Awaiting Review"},
    {4, "DOS Utilities"},
    {5, "Archivers & Compression"},
    {7, "Modem & Terminal Programs"},
    {8, "Door Games for the Board"},
    {11, "Text Editors & Word Processors"},
    {12, "Programming - Pascal"},
    {13, "Programming - C & Assembler"},
    {15, "Graphics & Picture Viewers"},
    {16, "Sound Cards & Tracker Music"},
    {20, "Shareware Games - Arcade"},
    {21, "Shareware Games - Adventure"},
    {22, "Shareware Games - Strategy"},
    {24, "Windows 3.1 Utilities"},
    {25, "Windows 3.1 Fonts & Icons"},
    {27, "OS/2 Corner"},
    {30, "Ham Radio & Packet"},
    {31, "Amateur Astronomy"},
    {33, "Board Software Add-Ons"},
    {34, "Offline Mail Readers"},
    {35, "Network Node Lists"},
    {38, "Virus Scanners & Cleaners"},
    {39, "Disk & Memory Managers"},
    {41, "Printer Drivers"},
    {42, "Spreadsheets & Databases"},
    {43, "Finance & Home Budget"},
    {46, "Education - Maths & Science"},
    {47, "Education - Languages"},
    {50, "Genealogy"},
    {51, "Recipes & Cooking"},
    {52, "Electronic Magazines"},
    {55, "Humour & Text Files"},
    {58, "Local Club Newsletters"},
    {60, "Flight Simulator Scenery"},
    {61, "Chess & Board Games"},
    {64, "Screen Savers"},
    {65, "Batch File Tools"},
    {66, "Hard Disk Menus & Shells"},
    {70, "Communications Scripts"},
    {72, "Pascal Units & Libraries"},
    {73, "C Libraries & Source Code"},
    {74, "Assembler Snippets"},
    {80, "Clip Art - Black & White"},
    {81, "Clip Art - Colour"},
    {85, "Weather Maps"},
    {90, "Amiga Files"},
    {91, "Atari ST Files"},
    {92, "Commodore 64 Files"},
    {99, "Miscellaneous"},
    {110, "Archive - 1992 Uploads"},
    {111, "Archive - 1993 Uploads"},
    {120, "Members' Home Pages"},
    {150, "Disc Shelf 1 - Utilities"},
    {151, "Disc Shelf 1 - Games"},
    {152, "Disc Shelf 2 - Pictures"},
    {175, "Sysop Only - Incoming"},
    {190, "Co-Sysop Work Area"},
};

// A fixed pseudo-random byte stream (a linear congruential generator),
// never zero, so no pattern byte looks like an empty field.
class Pattern {
 public:
  explicit Pattern(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  uint8_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<uint8_t>(1 + (state_ >> 16) % 255);
  }

 private:
  uint32_t state_;
};

template <size_t N>
std::string Bytes(const std::array<uint8_t, N>& record) {
  return std::string(record.begin(), record.end());
}

std::string AreaRecord(int area, std::string_view name) {
  tambriel::AreaRecord record;
  Pattern pattern(static_cast<uint32_t>(area));
  for (uint8_t& byte : record.bytes) byte = pattern.Next();
  StoreShortString(record.bytes.data(), kNameCapacity, name);
  return Bytes(record.bytes);
}

std::string Filecfg() {
  std::vector<std::string_view> names(kBoardAreas);
  for (const auto& [area, name] : kNamedAreas) names[static_cast<size_t>(area - 1)] = name;
  std::string out;
  for (int area = 1; area <= kBoardAreas; ++area) {
    out += AreaRecord(area, names[static_cast<size_t>(area - 1)]);
  }
  return out;
}

std::string QuickCfg() {
  tambriel::HostConfig config;
  Pattern pattern(9001);
  for (uint8_t& byte : config.bytes) byte = pattern.Next();
  // The whole MenuPath field is cleared: its length byte and characters.
  std::fill_n(config.bytes.begin() + kMenuPathOffset, 1 + kMenuPathCapacity, 0);
  StoreShortString(config.bytes.data() + kMenuPathOffset, kMenuPathCapacity, kMenuPath);
  return Bytes(config.bytes);
}

// One menu entry: its type, the line the caller sees, and its data text,
// which is where an area reference "/F=n" lives.
struct Entry {
  uint8_t type;
  std::string_view display;
  std::string_view data;
};

std::string MenuRecord(const Entry& entry) {
  tambriel::MenuRecord record{};
  record[kEntryTypeOffset] = entry.type;
  StoreShortString(record.data() + kDisplayOffset, kDisplayCapacity, entry.display);
  record[kHotKeyOffset] = static_cast<uint8_t>(entry.display.size() > 1 ? entry.display[1] : ' ');
  record[kAccessOffset] = 10;
  StoreShortString(record.data() + kEntryDataOffset, kEntryDataCapacity, entry.data);
  return Bytes(record);
}

struct Menu {
  std::string_view file;
  std::vector<Entry> entries;
};

// Entry types (invented for the sample): 1 goes to another menu, 2 logs
// off, 20 lists an area, 21 downloads, 22 uploads, 23 scans for new files.
const std::vector<Menu> kMenus = {
    {"MAIN.MNU",
     {
         {0, "Main Menu", ""},
         {1, "[F] File Areas", "FILES"},
         {1, "[G] Games Corner", "GAMES"},
         {20, "[P] Sysop's Picks", "/F=1"},
         {22, "[U] Upload A File", "/F=2"},
         {23, "[N] New Files Since Last Call", "/F=*"},
         {1, "[S] Sysop Menu", "SYSOP /S=100"},
         {2, "[X] Log Off", ""},
     }},
    {"FILES.MNU",
     {
         {0, "File Areas", ""},
         {20, "[D] DOS Utilities", "/F=4"},
         {20, "[A] Archivers", "/F=5"},
         {20, "[T] Terminal Programs", "/f=7"},
         {20, "[E] Editors", "/F=11"},
         {20, "[P] Pascal", "/F=12"},
         {20, "[C] C & Assembler", "/F=13 /N"},
         {20, "[V] Picture Viewers", "/F=15"},
         {20, "[M] Music", "/F=16"},
         {20, "[W] Windows", "/F=24"},
         {20, "[H] Ham Radio", "/F=30"},
         {20, "[Y] Astronomy", "/F=$1F"},
         {20, "[O] Mail Readers", "/F=34"},
         {20, "[K] Pascal Units", "/F=72 /N"},
         {20, "[Z] Miscellaneous", "/F=99"},
         {21, "[L] Download From Pascal", "/F=12x"},
         {23, "[N] New Files, All Areas", "/F=*"},
         {1, "[Q] Back To Main", "MAIN"},
     }},
    {"GAMES.MNU",
     {
         {0, "Games Corner", ""},
         {20, "[D] Door Games", "/F=8"},
         {20, "[A] Arcade", "/F=20"},
         {20, "[V] Adventure", "/F=21"},
         {20, "[S] Strategy", "/F=22"},
         {20, "[C] Chess & Board Games", "/F=61"},
         {20, "[F] Flight Scenery", "/F=60"},
         {20, "[-] Previous Area", "/F=-"},
         {20, "[+] Next Area", "/F=+"},
         {1, "[Q] Back To Main", "MAIN"},
     }},
    {"SYSOP.MNU",
     {
         {0, "Sysop Menu", ""},
         {20, "[I] Incoming", "/F=175"},
         {20, "[W] Co-Sysop Work Area", "/F=190"},
         {22, "[R] Review Uploads", "/F=2 /S=100"},
         {20, "[1] Disc Shelf 1", "/F=150"},
         {20, "[2] Disc Shelf 2", "/F=152"},
         {1, "[Q] Back To Main", "MAIN"},
     }},
};

bool MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "make_sample_board: cannot create %s: %s\n", path.c_str(),
               std::strerror(errno));
  return false;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_sample_board: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "make_sample_board: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_board OUT\n");
    return 2;
  }
  const std::string board = std::string(argv[1]) + "/BBS";
  const std::string menus = board + "/MENUS";
  if (!MakeDir(argv[1]) || !MakeDir(board) || !MakeDir(menus)) return 1;
  if (!WriteFile(board + "/QUICKCFG.DAT", QuickCfg())) return 1;
  if (!WriteFile(board + "/FILECFG.DAT", Filecfg())) return 1;
  for (const Menu& menu : kMenus) {
    std::string bytes;
    for (const Entry& entry : menu.entries) bytes += MenuRecord(entry);
    if (!WriteFile(menus + "/" + std::string(menu.file), bytes)) return 1;
  }
  return 0;
}
