// The rules of a rebuild on their own: which record each index line takes,
// what fills the rest of the file, the map the menus follow, and when the
// rebuild is refused.
#include "board/rebuild_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/board.h"

using namespace tambriel;

namespace {

AreaRecord Area(const std::string& name, int seed) {
  AreaRecord r;
  const std::string bytes = AreaRecordBytes(name, seed);
  std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
  return r;
}

// A work copy of these names, "" for a blank area; record i gets seed i + 1.
std::vector<AreaRecord> Work(const std::vector<std::string>& names) {
  std::vector<AreaRecord> work;
  for (size_t i = 0; i < names.size(); ++i) work.push_back(Area(names[i], static_cast<int>(i) + 1));
  return work;
}

// The record at |index| of a rebuilt file.
AreaRecord RebuiltRecord(const Placement& p, int index) {
  AreaRecord r;
  std::copy_n(p.rebuilt.begin() + index * static_cast<long>(kAreaRecordSize), kAreaRecordSize,
              r.bytes.begin());
  return r;
}

std::vector<std::pair<int, int>> Pairs(const RenumberMap& map) {
  std::vector<std::pair<int, int>> out;
  for (const RenumberEntry& e : map) out.emplace_back(e.old_area, e.new_area);
  return out;
}

enum class FillerIs { kArea200, kFirstBlank, kZeros };

struct Case {
  std::string label;
  std::vector<std::string> work;
  std::string area200;  // the name of area 200; "" for a blank one
  std::vector<std::string> lines;
  Placing outcome;
  int lookups;
  std::string missing_line;             // kMissingName
  std::vector<std::pair<int, int>> map;  // kPlaced: (old, new) of every record placed
  FillerIs filler = FillerIs::kArea200;  // kPlaced
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

const std::vector<Case> kCases = {
    {"CompressKeepsTheOrder", {"", "Games", "", "Files"}, "", {"Games", "Files"},
     Placing::kPlaced, 2, "", {{2, 1}, {4, 2}}},
    {"AnEditedOrderIsTheNewOrder", {"", "Games", "", "Files"}, "", {"Files", "Games"},
     Placing::kPlaced, 2, "", {{4, 1}, {2, 2}}},
    {"AnEmptyIndexPlacesNothing", {"Games", ""}, "", {}, Placing::kPlaced, 0, "", {}},
    {"ANameNotThereStopsAtItsLine", {"Games", "Files"}, "", {"Games", "Uploads", "Files"},
     Placing::kMissingName, 2, "Uploads", {}},
    {"LetterCaseCounts", {"Games"}, "", {"games"}, Placing::kMissingName, 1, "games", {}},
    {"EveryBlankCounts", {"Games"}, "", {"Games "}, Placing::kMissingName, 1, "Games ", {}},
    {"LeadingBlanksCount", {" Games", "Games"}, "", {"Games", " Games"}, Placing::kPlaced, 2, "",
     {{2, 1}, {1, 2}}},
    {"RepeatedNamesEachTakeTheirOwnArea", {"Games", "x", "Games"}, "", {"Games", "x", "Games"},
     Placing::kPlaced, 3, "", {{1, 1}, {2, 2}, {3, 3}}},
    {"ANameTakenByAnEarlierLineIsNotThereAgain", {"Games", "Files"}, "",
     {"Games", "Files", "Games"}, Placing::kMissingName, 3, "Games", {}},
    {"AnEmptyLineTakesTheFirstBlankArea", {"Games", "", ""}, "", {"", "Games"}, Placing::kPlaced,
     2, "", {{2, 1}, {1, 2}}},
    {"AnEmptyLineWithNoBlankAreaLeftIsMissing", {"Games", ""}, "", {"", ""},
     Placing::kMissingName, 2, "", {}},
    {"ANamedArea200LeavesTheFillingToTheFirstBlankArea", {"Games", "", "Files"}, "Last",
     {"Files"}, Placing::kPlaced, 1, "", {{3, 1}}, FillerIs::kFirstBlank},
    {"NoBlankAreaAnywhereFillsWithZeros", {"Games", "Files"}, "Last", {"Files", "Games"},
     Placing::kPlaced, 2, "", {{2, 1}, {1, 2}}, FillerIs::kZeros},
};

class RebuildRules : public testing::TestWithParam<Case> {};

TEST_P(RebuildRules, Placing) {
  const Case& c = GetParam();
  RebuildInput input;
  input.work = Work(c.work);
  input.area200 = Area(c.area200, 200);
  input.lines = c.lines;
  const Placement p = PlaceAreas(input);

  EXPECT_EQ(p.outcome, c.outcome);
  EXPECT_EQ(p.lookups, c.lookups);
  if (c.outcome == Placing::kMissingName) {
    EXPECT_EQ(p.missing_line, c.missing_line);
  }
  if (c.outcome != Placing::kPlaced) return;

  EXPECT_EQ(Pairs(p.map), c.map);
  EXPECT_EQ(p.count, static_cast<int>(c.map.size()));
  ASSERT_EQ(p.rebuilt.size(), kBoardAreas * kAreaRecordSize);
  // The placed records whole, in the order of the map...
  for (size_t k = 0; k < c.map.size(); ++k) {
    EXPECT_EQ(RebuiltRecord(p, static_cast<int>(k)).bytes,
              input.work[static_cast<size_t>(c.map[k].first - 1)].bytes)
        << "record " << k;
  }
  // ...then the filler to the end of the file.
  AreaRecord filler;
  if (c.filler == FillerIs::kArea200) filler = input.area200;
  if (c.filler == FillerIs::kFirstBlank) {
    for (const AreaRecord& r : input.work) {
      if (r.IsBlank()) {
        filler = r;
        break;
      }
    }
  }
  for (int k = static_cast<int>(c.map.size()); k < kBoardAreas; ++k) {
    ASSERT_EQ(RebuiltRecord(p, k).bytes, filler.bytes) << "record " << k;
  }
  // Every record a line placed is marked, and no other.
  std::vector<bool> taken(input.work.size(), false);
  for (const auto& [old_area, new_area] : c.map) taken[static_cast<size_t>(old_area - 1)] = true;
  EXPECT_EQ(p.taken, taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, RebuildRules, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.label; });

// "A" and |i|: the name of area i in these cases.  Built by appending, as
// GCC 12 at -O3 wrongly warns of an overlap when a literal is added to a
// temporary string.
std::string NameA(int i) {
  std::string name = "A";
  name += std::to_string(i);
  return name;
}

// A board of |named| areas called "A1", "A2", ... followed by |blank| blank ones.
std::vector<std::string> Numbered(int named, int blank) {
  std::vector<std::string> names;
  for (int i = 1; i <= named; ++i) names.push_back(NameA(i));
  names.resize(names.size() + static_cast<size_t>(blank));
  return names;
}

TEST(RebuildRulesAtTheLimit, TwoHundredLinesNeedNoFiller) {
  RebuildInput input;
  input.work = Work(Numbered(200, 0));
  input.area200 = input.work.back();
  for (int i = 200; i >= 1; --i) input.lines.push_back(NameA(i));
  const Placement p = PlaceAreas(input);
  ASSERT_EQ(p.outcome, Placing::kPlaced);
  EXPECT_EQ(p.count, 200);
  EXPECT_EQ(p.rebuilt.size(), 200 * kAreaRecordSize);
  EXPECT_EQ(RebuiltRecord(p, 0).bytes, input.work[199].bytes);
  EXPECT_EQ(RebuiltRecord(p, 199).bytes, input.work[0].bytes);
}

TEST(RebuildRulesAtTheLimit, TheTwoHundredAndFirstPlaceIsRefused) {
  struct Limit {
    std::string label;
    int named, blank;
    std::vector<std::string> extra;  // lines after the names
    bool too_many_named;
  };
  const Limit limits[] = {
      // An empty line takes the board's one blank area as a 201st record:
      // editing the index helps.
      {"EmptyLine", 200, 1, {""}, false},
      // A work copy of 201 named areas cannot fit whatever the index says.
      {"TooManyNamed", 201, 0, {}, true},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.label);
    RebuildInput input;
    input.work = Work(Numbered(l.named, l.blank));
    for (int i = 1; i <= std::min(l.named, 201); ++i) input.lines.push_back(NameA(i));
    input.lines.insert(input.lines.end(), l.extra.begin(), l.extra.end());
    const Placement p = PlaceAreas(input);
    EXPECT_EQ(p.outcome, Placing::kTooManyAreas);
    EXPECT_EQ(p.lookups, 201);
    EXPECT_EQ(p.too_many_named, l.too_many_named);
  }
}

TEST(RebuildRules, NameStoredLongerThanAnIndexLineIsNeverFound) {
  const std::string stored(70, 'n');
  RebuildInput input;
  input.work = Work({stored});
  input.lines = {stored.substr(0, kNameCapacity)};
  const Placement p = PlaceAreas(input);
  EXPECT_EQ(p.outcome, Placing::kMissingName);
}

TEST(RebuildRules, TheCountIsComparedAsASixteenBitNumber) {
  Placement p;
  p.count = 5;
  EXPECT_TRUE(CountAgrees(p, 5));
  EXPECT_TRUE(CountAgrees(p, 65536 + 5));
  EXPECT_FALSE(CountAgrees(p, 4));
  EXPECT_FALSE(CountAgrees(p, 0));
  p.count = 0;
  EXPECT_TRUE(CountAgrees(p, 0));
  EXPECT_FALSE(CountAgrees(p, -1));
}

TEST(RebuildRules, EveryNamedAreaMustFindItsPlace) {
  const std::vector<AreaRecord> work = Work({"Games", "", "Files"});
  RebuildInput input;
  input.work = work;
  input.lines = {"Files"};
  EXPECT_FALSE(EveryNamedAreaPlaced(PlaceAreas(input), work));
  input.lines = {"Files", "Games"};
  // A blank area that no line took is no loss.
  EXPECT_TRUE(EveryNamedAreaPlaced(PlaceAreas(input), work));
  input.lines = {"Files", "", "Games"};
  EXPECT_TRUE(EveryNamedAreaPlaced(PlaceAreas(input), work));
}

TEST(RebuildRules, TheContextMarksTheBlankAreasNoLineTook) {
  const std::vector<AreaRecord> work = Work({"", "Games", "", ""});
  RebuildInput input;
  input.work = work;
  input.lines = {"Games", ""};
  const Placement p = PlaceAreas(input);
  const RenumberContext context = RenumberContextFor(p, work);
  EXPECT_EQ(context.map, &p.map);
  EXPECT_EQ(context.count, 2);
  // Indexed by area number: area 1 was taken by the empty line.
  EXPECT_EQ(context.untaken_blank, (std::vector<bool>{false, false, false, true, true}));
}

}  // namespace
