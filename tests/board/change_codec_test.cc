// A board change reads back as it was written, whatever it holds: the
// journal with both sides of every span, the undo record with their
// before-bytes alone.  One that would have a put-back write outside its
// folders (a name that is not one plain name, a menu's name that is no
// menu's), outside a record, into a record no menu can have, or in any
// order but the file's, is refused, and so is one cut short or with any
// byte changed.
#include "board/change_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "areadata/records.h"
#include "support/spans.h"

using namespace tambriel;
using tambriel::test::ListOf;
using tambriel::test::Span;

namespace {

// A span of |length| bytes at |offset| in record |index|: before-bytes
// |before|, after-bytes |after|.
Span Bytes(int64_t index, uint8_t offset, size_t length, uint8_t before, uint8_t after) {
  return Span{index, offset, std::vector<uint8_t>(length, before),
              std::vector<uint8_t>(length, after)};
}

Span WholeRecord(int64_t index, uint8_t before, uint8_t after) {
  return Bytes(index, 0, kMenuRecordSize, before, after);
}

FileDigest Digest(const std::string& text) {
  return DigestOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

MenuChange Menu(std::string name, std::vector<Span> spans, std::vector<int64_t> reported = {}) {
  MenuChange m;
  m.name = std::move(name);
  m.after = Digest(m.name + " after");
  if (spans.empty()) m.before = m.after;
  m.spans = ListOf(spans);
  for (int64_t r : reported) m.reports.Add(r, 0, {});
  return m;
}

BoardChange WithMenus(std::vector<MenuChange> menus) {
  BoardChange c;
  c.filecfg.name = "FILECFG.DAT";
  c.filecfg.before = std::vector<uint8_t>(2 * kAreaRecordSize, 9);
  c.filecfg.after = std::vector<uint8_t>(3 * kAreaRecordSize, 10);
  c.filecfg.before_digest = DigestOf(c.filecfg.before.data(), c.filecfg.before.size());
  c.filecfg.after_digest = DigestOf(c.filecfg.after.data(), c.filecfg.after.size());
  c.menu_path = "C:\\BBS\\MENUS";
  for (const MenuChange& m : menus) c.menu_names.push_back(m.name);
  c.menus = std::move(menus);
  return c;
}

BoardChange OneSpan(Span span) { return WithMenus({Menu("MAIN.MNU", {std::move(span)})}); }

// |n| bytes that differ from place to place, so that a piece put in the
// wrong place or twice does not read back as written.
std::vector<uint8_t> Varied(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// A change of a large board, encoded in many pieces: FILECFG.DAT and the
// menus' spans each run over where one piece ends.
BoardChange SeveralPieces() {
  std::vector<MenuChange> menus;
  for (int m = 0; m < 3; ++m) {
    std::vector<Span> spans;
    for (int64_t r = 0; r < 150; ++r) {
      const auto offset = static_cast<uint8_t>(r % 7);
      spans.push_back(Span{r, offset,
                           Varied(kMenuRecordSize - offset, static_cast<uint32_t>(100 * m + r)),
                           Varied(kMenuRecordSize - offset, static_cast<uint32_t>(100 * m + r + 7))});
    }
    menus.push_back(Menu("MENU" + std::to_string(m) + ".MNU", spans, {3, 4, 149}));
  }
  BoardChange c = WithMenus(std::move(menus));
  c.filecfg.before = Varied(300 * kAreaRecordSize + 5, 1);
  c.filecfg.before_digest = DigestOf(c.filecfg.before.data(), c.filecfg.before.size());
  c.map = {{3, 1}, {1, 2}};
  return c;
}

std::vector<uint8_t> Encoded(const BoardChange& c) { return EncodeChange(c); }

// |c| with its spans' after-bytes dropped, as an undo record keeps it.
BoardChange BeforeOnly(BoardChange c) {
  for (MenuChange& m : c.menus) {
    std::vector<Span> spans = test::SpansOf(m.spans);
    for (Span& s : spans) s.after.clear();
    m.spans = ListOf(spans, SpanList::Sides::kBeforeOnly);
  }
  return c;
}

struct RoundTrip {
  std::string label;
  BoardChange change;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }

class ChangeRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ChangeRoundTrip, ReadsBackAsWritten) {
  const BoardChange& c = GetParam().change;
  int64_t first_part = 0;
  const std::vector<uint8_t> bytes = EncodeChange(c, &first_part);
  BoardChange back;
  ASSERT_TRUE(DecodeJournal(bytes, &back));
  EXPECT_EQ(back.maker, c.maker);
  EXPECT_EQ(back.filecfg.name, c.filecfg.name);
  EXPECT_EQ(back.filecfg.before, c.filecfg.before);
  EXPECT_TRUE(back.filecfg.after.empty()) << "the journal holds the new board file's digest alone";
  EXPECT_EQ(back.filecfg.before_digest, c.filecfg.before_digest);
  EXPECT_EQ(back.filecfg.after_digest, c.filecfg.after_digest);
  EXPECT_EQ(back.menu_path, c.menu_path);
  EXPECT_EQ(back.map, c.map);
  EXPECT_EQ(back.menu_names, c.menu_names);
  ASSERT_EQ(back.menus.size(), c.menus.size());
  for (size_t i = 0; i < c.menus.size(); ++i) {
    EXPECT_EQ(back.menus[i].name, c.menus[i].name);
    EXPECT_EQ(back.menus[i].before, c.menus[i].before);
    EXPECT_EQ(back.menus[i].after, c.menus[i].after);
    EXPECT_EQ(test::SpansOf(back.menus[i].spans), test::SpansOf(c.menus[i].spans));
    EXPECT_EQ(back.menus[i].reports.Records(), c.menus[i].reports.Records());
  }
  ASSERT_EQ(back.nodes.size(), c.nodes.size());
  for (size_t i = 0; i < c.nodes.size(); ++i) {
    EXPECT_EQ(back.nodes[i].folder, c.nodes[i].folder);
    EXPECT_EQ(back.nodes[i].name, c.nodes[i].name);
    EXPECT_TRUE(back.nodes[i].target.empty()) << "a node's file is found from its folder";
  }
  EXPECT_EQ(Encoded(back), bytes);

  // The undo record is the first part: the same change but for the
  // after-bytes, by itself or with the whole second part behind it.
  ASSERT_GT(first_part, 0);
  ASSERT_LT(static_cast<size_t>(first_part), bytes.size());
  const std::vector<uint8_t> record(bytes.begin(), bytes.begin() + first_part);
  for (const auto* read : {&record, &bytes}) {
    BoardChange undo;
    ASSERT_TRUE(DecodeUndoRecord(*read, &undo));
    for (size_t i = 0; i < c.menus.size(); ++i) {
      EXPECT_FALSE(undo.menus[i].spans.both_sides());
      EXPECT_EQ(test::SpansOf(undo.menus[i].spans),
                test::SpansOf(BeforeOnly(c).menus[i].spans));
    }
  }
  EXPECT_FALSE(DecodeJournal(record, &back)) << "a record read as a journal";
}

BoardChange NoFiles() {
  BoardChange c;
  c.filecfg.name = "FILECFG.DAT";
  c.filecfg.before_digest = DigestOf(nullptr, 0);
  c.filecfg.after_digest = DigestOf(nullptr, 0);
  return c;
}

NodeCopy Node(std::string folder, std::string name = "FILECFG.DAT") {
  NodeCopy n;
  n.folder = std::move(folder);
  n.name = std::move(name);
  n.target = HostPath("/srv/bbs/node/FILECFG.DAT");  // not kept
  return n;
}

BoardChange WithNodes(std::vector<NodeCopy> nodes) {
  BoardChange c = WithMenus({Menu("MAIN.MNU", {Bytes(0, 84, 6, 1, 2)})});
  c.nodes = std::move(nodes);
  return c;
}

BoardChange Undo() {
  BoardChange c = WithMenus({Menu("MAIN.MNU", {WholeRecord(0, 1, 2)})});
  c.maker = ChangeMaker::kUndo;
  c.map = {{1, 7}, {2, 32767}};
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeRoundTrip,
    testing::Values(
        // Board files of no bytes at all: nothing to copy.
        RoundTrip{"NothingAtAll", NoFiles()},
        // The map of every area that moved, the first and the last place.
        RoundTrip{"AMap",
                  [] {
                    BoardChange c = WithMenus({});
                    c.map = {{2, 1}, {32767, 2}, {7, 200}};
                    return c;
                  }()},
        RoundTrip{"AnUndo", Undo()},
        RoundTrip{"MenuFileWithoutSpans", WithMenus({Menu("MAIN.MNU", {})})},
        RoundTrip{"SeveralMenus",
                  WithMenus({Menu("MAIN.MNU", {WholeRecord(0, 1, 0xF1), WholeRecord(41, 2, 0xF2)}),
                             Menu("x.mnu", {WholeRecord(3, 3, 0xF3)}, {0, 2, 32766})})},
        // Spans that meet, within a record and across a record's end, and
        // the last record a menu can have.
        RoundTrip{"SpansThatMeet",
                  WithMenus({Menu("MAIN.MNU",
                                  {Span{7, 84, {5, '/', 'F', '=', '1', '2'},
                                        {5, '/', 'F', '=', '4', '0'}},
                                   Bytes(7, 90, 77, 1, 2), Bytes(8, 0, 1, 3, 4),
                                   Span{8, 166, {0}, {0xFF}},
                                   Bytes(kMostMenuRecords - 1, 0, 167, 5, 6)})})},
        // Names are bytes: any byte but a separator and NUL.
        RoundTrip{"NamesOfAnyBytes",
                  [] {
                    BoardChange c = WithMenus({Menu("\x81 MAIN\\.MNU", {Bytes(0, 0, 1, 1, 2)}),
                                               Menu("...mnu", {})});
                    c.filecfg.name = "FILE CFG.\xE9\\";
                    c.menu_path = "C:\\BBS\\M\xC9NUS";
                    c.menu_names.push_back("LINK.MNU");  // a name of a file planned under another
                    return c;
                  }()},
        RoundTrip{"SeveralPieces", SeveralPieces()},
        // The node folders as TAMBRIEL_NODES names them, DOS paths and host
        // paths alike, with the names their copies have there.
        RoundTrip{"NodeFolders", WithNodes({Node("C:\\NODE1"), Node("/srv/bbs/node2", "filecfg.dat"),
                                            Node("D:\\", "FileCfg.Dat")})}),
    [](const testing::TestParamInfo<RoundTrip>& p) { return p.param.label; });

struct Refusal {
  std::string label;
  BoardChange change;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

// Whole, undamaged encodings the writer would never make: each is refused,
// as a journal and as an undo record.
class ChangeRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ChangeRefusal, IsNotDecoded) {
  BoardChange back;
  int64_t first_part = 0;
  const std::vector<uint8_t> bytes = EncodeChange(GetParam().change, &first_part);
  EXPECT_FALSE(DecodeJournal(bytes, &back));
  EXPECT_FALSE(DecodeUndoRecord(bytes, &back));
  EXPECT_FALSE(DecodeUndoRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + first_part),
                                &back));
}

BoardChange BoardFileNamed(std::string name) {
  BoardChange c = OneSpan(Bytes(1, 84, 6, 1, 2));
  c.filecfg.name = std::move(name);
  return c;
}

BoardChange MenuNamed(std::string name) {
  return WithMenus({Menu("A.MNU", {Bytes(1, 84, 6, 1, 2)}), Menu(std::move(name), {Bytes(1, 84, 6, 1, 2)})});
}

std::vector<Refusal> Refusals() {
  std::vector<Refusal> out = {
      // Bytes that would reach past their record would be written into the
      // next one when the board is put back (160 + 7 is the record's end).
      {"SpanPastItsRecord", OneSpan(Bytes(0, 160, 8, 1, 2))},
      {"SpanOfNoBytes", OneSpan(Bytes(0, 84, 0, 1, 2))},
      // No menu holds more records than a 16-bit number counts.
      {"RecordBeyondAnyMenu", OneSpan(Bytes(kMostMenuRecords, 0, 1, 1, 2))},
      {"RecordWhoseOffsetOverflows",
       OneSpan(Bytes(INT64_MAX / static_cast<int64_t>(kMenuRecordSize), 0, 1, 1, 2))},
      // In the file's order, each span after the one before it.
      {"SpansOutOfOrder", WithMenus({Menu("MAIN.MNU", {Bytes(3, 84, 6, 1, 2), Bytes(1, 84, 6, 1, 2)})})},
      {"SpansOverlapping",
       WithMenus({Menu("MAIN.MNU", {Bytes(1, 84, 6, 1, 2), Bytes(1, 89, 2, 1, 2)})})},
      {"SpanTwice", WithMenus({Menu("MAIN.MNU", {Bytes(1, 84, 6, 1, 2), Bytes(1, 84, 6, 1, 2)})})},
      // Each menu once, letter case aside: two entries of one file would be
      // proved one against the other's bytes.
      {"MenuTwice", MenuNamed("A.MNU")},
      {"MenuTwiceInTwoCases", MenuNamed("a.mnu")},
      // A name that is no menu's: a forged record could point a put-back
      // at any file of the menu folder.
      {"NotAMenuName", MenuNamed("QUICKCFG.DAT")},
      {"ReportedRecordTwice", WithMenus({Menu("MAIN.MNU", {}, {3, 3})})},
      {"ReportedRecordsOutOfOrder", WithMenus({Menu("MAIN.MNU", {}, {4, 3})})},
  };
  // What FILECFG.DAT held, which a put-back or an undo writes back, must be
  // what its digest names; and what a change leaves in each file is what
  // a recovery proves the file by.
  BoardChange other_bytes = WithMenus({});
  other_bytes.filecfg.before[5] ^= 1;
  out.push_back({"BoardFileBytesNotAsTheirDigest", other_bytes});
  for (bool before : {true, false}) {
    BoardChange untaken = WithMenus({});
    (before ? untaken.filecfg.before_digest : untaken.filecfg.after_digest) = FileDigest{};
    out.push_back({before ? "NoDigestOfTheBoardFileBefore" : "NoDigestOfTheBoardFileAfter",
                   untaken});
  }
  BoardChange menu_untaken = OneSpan(Bytes(1, 84, 6, 1, 2));
  menu_untaken.menus[0].after = FileDigest{};
  out.push_back({"NoDigestOfAMenuAfter", menu_untaken});
  // Each node folder once, letter case and closing separators aside, and
  // one plain name for its copy: a record must not point a put-back at a
  // file elsewhere than in a node folder the operator names.
  out.push_back({"NodeFolderTwice", WithNodes({Node("C:\\NODE1"), Node("c:\\node1\\")})});
  out.push_back({"NodeFolderEmpty", WithNodes({Node("")})});
  out.push_back({"NodeCopyInAFolderBelow", WithNodes({Node("C:\\NODE1", "SUB/FILECFG.DAT")})});
  out.push_back({"NodeCopyAbove", WithNodes({Node("C:\\NODE1", "..")})});
  // A planned menu the folder's names do not list.
  BoardChange unlisted = WithMenus({Menu("A.MNU", {})});
  unlisted.menu_names = {"B.MNU"};
  out.push_back({"MenuNotListed", unlisted});
  // Every name is one plain name in its folder: one that leads out of it,
  // or names no file, is refused.
  const std::string not_plain[] = {"", ".", "..", "OLD/FILE", "/FILE", "FILE/",
                                   std::string("FILE\0CFG", 8), "../X.MNU", "A/B.MNU"};
  for (size_t i = 0; i < std::size(not_plain); ++i) {
    out.push_back({"BoardFileName" + std::to_string(i), BoardFileNamed(not_plain[i])});
    out.push_back({"MenuName" + std::to_string(i), MenuNamed(not_plain[i])});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeRefusal, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& p) { return p.param.label; });

// Two menus' worth of change, for the tests that damage it.  One that is
// not whole, or not as written, proves nothing.
BoardChange Sample() {
  return WithMenus({Menu("MAIN.MNU", {Bytes(0, 84, 6, 1, 2), Bytes(3, 0, 167, 3, 4)}, {1}),
                    Menu("x.mnu", {Bytes(9, 90, 2, 5, 6)})});
}

// An undo record or a journal that a build before node folders left on a
// board still reads, and a change without nodes is written as it wrote it:
// the node folders have a layout of their own.
TEST(ChangeLayout, ReadsAndWritesWhatTheBuildBeforeNodesWrote) {
  std::ifstream in(std::string(TAMBRIEL_TEST_DATA) + "/change_without_nodes.hex");
  ASSERT_TRUE(in) << "no change_without_nodes.hex";
  std::string line, hex;
  size_t first_part = 0;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      const size_t at = line.find("first part ");
      if (at != std::string::npos) first_part = std::stoul(line.substr(at + 11));
      continue;
    }
    hex += line;
  }
  std::vector<uint8_t> old_bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    old_bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  ASSERT_GT(first_part, 0u);
  EXPECT_EQ(EncodeChange(Sample()), old_bytes);
  BoardChange back;
  ASSERT_TRUE(DecodeJournal(old_bytes, &back));
  EXPECT_TRUE(back.nodes.empty());
  EXPECT_EQ(back.menus.size(), Sample().menus.size());
  const std::vector<uint8_t> first(old_bytes.begin(),
                                   old_bytes.begin() + static_cast<ptrdiff_t>(first_part));
  ASSERT_TRUE(DecodeUndoRecord(first, &back));
  EXPECT_EQ(back.filecfg.before, Sample().filecfg.before);

  // With nodes, the layout says so at once.
  BoardChange with_nodes = Sample();
  with_nodes.nodes = {Node("C:\\NODE1")};
  const std::vector<uint8_t> bytes = EncodeChange(with_nodes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "TMBCHNG2");
  EXPECT_EQ(std::string(old_bytes.begin(), old_bytes.begin() + 8), "TMBCHNG1");
}

TEST(ChangeReader, RefusesBytesCutShortOrAddedTo) {
  int64_t first_part = 0;
  const std::vector<uint8_t> whole = EncodeChange(Sample(), &first_part);
  BoardChange back;
  ASSERT_TRUE(DecodeJournal(whole, &back));
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    EXPECT_FALSE(DecodeJournal(cut, &back)) << "cut to " << n << " of " << whole.size() << " bytes";
    // A record is the first part, whole, and nothing but a whole second
    // part may follow it.
    EXPECT_EQ(DecodeUndoRecord(cut, &back), static_cast<int64_t>(n) == first_part)
        << "cut to " << n << " of " << whole.size() << " bytes";
  }
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(DecodeJournal(longer, &back));
  EXPECT_FALSE(DecodeUndoRecord(longer, &back));
  EXPECT_TRUE(back.menus.empty() && back.filecfg.before.empty())
      << "a refused change left data behind";
}

// The fields a commit writes first read from a journal cut short after
// them, or damaged further on; never from one cut within them, and a byte
// of them changed never reads as what was written.
TEST(ChangeReader, ReadsTheOpeningOfAJournalThatIsNotWhole) {
  const BoardChange sample = Sample();
  const std::vector<uint8_t> whole = EncodeChange(sample);
  // The magic, the maker, the name, the bytes and both digests, each
  // digest its size (a varint) and 32 bytes.
  const size_t name_end = 8 + 1 + 1 + sample.filecfg.name.size();
  const size_t bytes_end = name_end + 2 + sample.filecfg.before.size();
  const auto digest_bytes = [](int64_t size) {
    size_t n = 1;
    for (uint64_t v = static_cast<uint64_t>(size) + 1; v >= 0x80; v >>= 7) ++n;
    return n + 32;
  };
  const size_t opening = bytes_end + digest_bytes(sample.filecfg.before_digest.size) +
                         digest_bytes(sample.filecfg.after_digest.size);
  ChangeMaker maker{};
  WholeFileChange f;
  for (size_t n : {size_t{0}, size_t{8}, name_end, bytes_end, opening - 1}) {
    EXPECT_FALSE(DecodeOpening({whole.begin(), whole.begin() + static_cast<long>(n)}, &maker, &f))
        << "cut to " << n;
  }
  for (size_t n : {opening, opening + 1, whole.size() - 1}) {
    ASSERT_TRUE(DecodeOpening({whole.begin(), whole.begin() + static_cast<long>(n)}, &maker, &f))
        << "cut to " << n;
    EXPECT_EQ(f.before, sample.filecfg.before);
    EXPECT_EQ(f.before_digest, sample.filecfg.before_digest);
    EXPECT_EQ(f.after_digest, sample.filecfg.after_digest);
  }
  for (size_t i = 0; i < opening; ++i) {
    std::vector<uint8_t> changed = whole;
    changed[i] ^= 0x01;
    EXPECT_FALSE(DecodeOpening(changed, &maker, &f) && maker == sample.maker &&
                 f.name == sample.filecfg.name && f.before == sample.filecfg.before &&
                 f.before_digest == sample.filecfg.before_digest &&
                 f.after_digest == sample.filecfg.after_digest)
        << "byte " << i << " changed";
  }
}

TEST(ChangeReader, RefusesAnyOneChangedByte) {
  const std::vector<uint8_t> whole = EncodeChange(Sample());
  BoardChange back;
  for (size_t i = 0; i < whole.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> changed = whole;
      changed[i] ^= flip;
      EXPECT_FALSE(DecodeJournal(changed, &back)) << "byte " << i << " changed by " << int{flip};
      EXPECT_FALSE(DecodeUndoRecord(changed, &back))
          << "byte " << i << " changed by " << int{flip};
    }
  }
}

// The recovery reads no more of a journal than the largest one the commit
// could have written on the board as it is: the largest journal a board can
// give, with names as long as a host name may be, a span over every whole
// record and a report of every record, must fit, or recovery would refuse
// a journal of its own.
TEST(ChangeBound, TheLargestJournalOfABoardFitsItsBound) {
  constexpr size_t kLongestName = 255;  // NAME_MAX
  std::vector<MenuChange> menus;
  const int64_t records_each[] = {3, 1, 40};
  int64_t records = 0, names = 0;
  for (size_t f = 0; f < std::size(records_each); ++f) {
    std::vector<Span> spans;
    std::vector<int64_t> reported;
    for (int64_t r = 0; r < records_each[f]; ++r) {
      spans.push_back(WholeRecord(r, 3, 4));
      reported.push_back(r);
    }
    menus.push_back(Menu(std::string(kLongestName - 5, 'a') + static_cast<char>('0' + f) + ".MNU",
                         spans, reported));
    menus.back().before = menus.back().after;
    records += records_each[f];
    names += static_cast<int64_t>(menus.back().name.size());
  }
  BoardChange c = WithMenus(std::move(menus));
  c.filecfg.name = std::string(kLongestName, 'F');
  c.filecfg.before.assign(static_cast<size_t>(kMostBoardFileBytes), 1);
  c.menu_path = std::string(kMenuPathCapacity, 'M');
  for (int k = 1; k <= kBoardAreas; ++k) c.map.push_back({32767 - k, k});
  const int64_t most = MostJournalBytes(static_cast<int64_t>(c.menus.size()), records, names);

  const int64_t size = static_cast<int64_t>(EncodeChange(c).size());

  EXPECT_LE(size, most);
}

// An undo record of a large board is its journal less the after-bytes of
// every span and the new board file: about half of what the journal of the
// old layout held, both sides of every span with eight-byte record numbers.
TEST(ChangeSize, AnUndoRecordKeepsNoAfterBytes) {
  const BoardChange c = SeveralPieces();
  int64_t first_part = 0;
  const std::vector<uint8_t> journal = EncodeChange(c, &first_part);
  size_t span_bytes = 0;
  for (const MenuChange& m : c.menus) {
    for (const SpanView& s : m.spans) span_bytes += s.size;
  }
  EXPECT_LE(first_part, static_cast<int64_t>(c.filecfg.before.size() + span_bytes +
                                             c.menus.size() * 600 + 20 * 450 + 2000));
  EXPECT_GE(static_cast<int64_t>(journal.size()) - first_part, static_cast<int64_t>(span_bytes));
}

}  // namespace
