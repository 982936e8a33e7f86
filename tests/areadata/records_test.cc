// Fixed-capacity strings and the two record layouts of the board files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "areadata/records.h"
#include "areadata/short_string.h"

using namespace tambriel;

namespace {

// Checks that short strings and the names inside raw records are governed by their stored length,
// whatever bytes lie behind it. The first tests cover storing and comparing a short string on its
// own. The later ones lay out a record byte by byte, length first and characters after it, and
// expect Name() and MenuPath() to cut at the same 66 characters. RecordText turns a patterned
// record back into text, so that the expected names come from the very bytes under test.
struct StoreCase {
  std::string value;
  std::string kept66;
  std::string kept79;
};

TEST(ShortString, KeepsTheFirstCapacityCharacters) {
  // The last ten characters differ from each other, so the result shows where the cut fell: 60
  // letters and "012345" make 66.
  const std::string s70 = std::string(60, 'N') + "0123456789";
  const std::string s80(80, 'P');
  const StoreCase cases[] = {
      {"", "", ""},
      {"GENERAL FILES", "GENERAL FILES", "GENERAL FILES"},
      {s70.substr(0, 66), s70.substr(0, 66), s70.substr(0, 66)},
      {s70, s70.substr(0, 66), s70},
      {s80.substr(0, 79), s80.substr(0, 66), s80.substr(0, 79)},
      {s80, s80.substr(0, 66), s80.substr(0, 79)},
      {std::string(300, 'Q'), std::string(66, 'Q'), std::string(79, 'Q')},
      {std::string("A\0B", 3), std::string("A\0B", 3), std::string("A\0B", 3)},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value.size()) + " characters");
    // One string is filled by its constructor and the other by Assign, so both ways of storing
    // have to cut alike.
    ShortString<66> s66(c.value);
    ShortString<79> s79;
    s79.Assign(c.value);
    EXPECT_EQ(s66.str(), c.kept66);
    // The length has to follow the cut text: 300 characters give 66 here, not the 44 that 300
    // would leave in a single byte.
    EXPECT_EQ(s66.length, c.kept66.size());
    EXPECT_EQ(s79.str(), c.kept79);
    EXPECT_EQ(s79.length, c.kept79.size());
    EXPECT_EQ(s66.empty(), c.kept66.empty());
  }
  // 255 is the largest count one byte can hold. Of the 300 characters the 200 J and the first 55 K
  // stay.
  ShortString<255> joined(std::string(200, 'J') + std::string(100, 'K'));
  EXPECT_EQ(joined.length, 255);
  EXPECT_EQ(joined.str(), std::string(200, 'J') + std::string(55, 'K'));
}

TEST(ShortString, EqualityIsLengthAndBytes) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"GENERAL FILES", "GENERAL FILES", true},
      {"GENERAL FILES", "General Files", false},
      {"GENERAL FILES", "GENERAL FILES ", false},
      {"GENERAL FILES", " GENERAL FILES", false},
      {"GENERAL  FILES", "GENERAL FILES", false},
      {"", "", true},
      {"", " ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.a + "\" / \"" + c.b + "\"");
    EXPECT_EQ(ShortString<66>(c.a) == ShortString<66>(c.b), c.equal);
    // Different capacities must not matter to equality, as long as both texts fit.
    EXPECT_EQ(ShortString<66>(c.a) == ShortString<79>(c.b), c.equal);
    EXPECT_EQ(ShortString<66>(c.a) == std::string_view(c.b), c.equal);
  }
}

TEST(ShortString, BytesBehindTheLengthAreNotPartOfTheValue) {
  // The longer text goes in first, so its tail may still lie behind the seven characters of
  // "GENERAL". A comparison of whole buffers could then tell the two strings apart.
  ShortString<66> reused("GENERAL FILES AND MORE");
  reused.Assign("GENERAL");
  ShortString<66> fresh("GENERAL");
  EXPECT_TRUE(reused == fresh);
  EXPECT_EQ(reused.str(), "GENERAL");
  reused.Assign("");
  EXPECT_TRUE(reused == ShortString<66>());
  EXPECT_TRUE(reused.empty());
}

std::string RecordText(const AreaRecord& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

AreaRecord StoredName(uint8_t length, char fill = 'N') {
  AreaRecord r;
  for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = static_cast<uint8_t>(fill + i % 3);
  // Set after the loop, which also fills offset 0. With the default fill the characters from
  // offset 1 on run "OPNOPN...".
  r.bytes[0] = length;
  return r;
}

TEST(AreaRecord, TakesTheNameAtOffsetZeroAndAtMost66CharactersOfIt) {
  AreaRecord r;
  ASSERT_EQ(sizeof(r.bytes), 234u);
  const std::string name = "GENERAL FILES";
  // Patterned bytes surround the name, so reading past its 13 characters would show: offset 14
  // holds 14 * 11 + 5 = 159.
  for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = static_cast<uint8_t>(i * 11 + 5);
  r.bytes[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), r.bytes.begin() + 1);
  EXPECT_EQ(r.Name().str(), name);
  EXPECT_FALSE(r.IsBlank());
  EXPECT_TRUE(r.NameEquals("GENERAL FILES"));
  EXPECT_FALSE(r.NameEquals("General Files"));
  EXPECT_FALSE(r.NameEquals("GENERAL FILES "));
  EXPECT_FALSE(r.NameEquals("GENERAL FILE"));

  struct LongCase {
    uint8_t length;
    size_t shown;
    bool whole_name_found;
  };
  const LongCase cases[] = {
      {66, 66, true}, {67, 66, true}, {70, 66, true}, {233, 66, true}, {234, 66, false},
      {255, 66, false},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE("stored length " + std::to_string(c.length));
    AreaRecord longer = StoredName(c.length);
    // substr stops at the end of the record, so 234 and 255 both give the 233 characters that
    // exist. A stored length above 233 therefore matches no text taken from the record, while 233
    // still does.
    const std::string stored = RecordText(longer).substr(1, c.length);
    EXPECT_EQ(longer.Name().str(), stored.substr(0, c.shown));
    // Looked up against the whole stored name, which no 66-character index
    // line can equal once the name is longer.
    EXPECT_EQ(longer.NameEquals(stored.substr(0, 66)), c.length == 66);
    EXPECT_EQ(longer.NameEquals(stored), c.whole_name_found);
  }
}

TEST(AreaRecord, ALengthOfZeroIsABlankAreaWhateverFollows) {
  AreaRecord blank = StoredName(0, 'X');
  EXPECT_TRUE(blank.IsBlank());
  EXPECT_TRUE(blank.Name().empty());
  EXPECT_TRUE(blank.NameEquals(""));
  EXPECT_FALSE(blank.NameEquals("XYZ"));
  AreaRecord one_blank = StoredName(1);
  // A single blank is a name of length 1, so the area does not count as blank.
  one_blank.bytes[1] = ' ';
  EXPECT_FALSE(one_blank.IsBlank());
  EXPECT_EQ(one_blank.Name().str(), " ");
}

TEST(HostConfig, TakesMenuPathAtOffset554) {
  HostConfig config;
  ASSERT_EQ(sizeof(config.bytes), 2084u);
  for (size_t i = 0; i < config.bytes.size(); ++i) config.bytes[i] = static_cast<uint8_t>(i * 5 + 3);
  struct Case {
    std::string stored;
    uint8_t length;
    std::string menu_path;
  };
  // 7 + 59 + 4 characters make 70, and the cut at 66 drops exactly "\END".
  const std::string s70 = "C:\\BBS\\" + std::string(59, 'M') + "\\END";
  const Case cases[] = {
      {"C:\\BBS\\MENUS\\", 13, "C:\\BBS\\MENUS\\"},
      {"", 0, ""},
      {s70, 70, s70.substr(0, 66)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Taking the length one byte too early would give 88, the code of 'X'.
    config.bytes[553] = 'X';
    // The record is shared by the cases and not refilled. In the empty case the first path still
    // lies from offset 555 on, and the zero length alone has to hide it.
    config.bytes[554] = c.length;
    std::copy(c.stored.begin(), c.stored.end(), config.bytes.begin() + 555);
    EXPECT_EQ(config.MenuPath().str(), c.menu_path);
  }
}

}  // namespace
