// The "/F=" reference reader and rewriter on any entry text and any map:
// a rewrite keeps the text before the number, puts in the new number of
// an area the map moves, and never outgrows the field; a report logs the
// text as it is (or one blank); no text is both.  And a rewritten menu
// record differs from the one read only inside its data text.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_input.h"
#include "menus/area_reference.h"
#include "menus/menu_record.h"

namespace {

RenumberContext ContextFrom(FuzzInput& in, RenumberMap* map) {
  const size_t entries = in.Byte() % 16;
  for (size_t k = 0; k < entries; ++k) {
    int old_area = 1 + in.Byte() % 255;
    int new_area = 1 + in.Byte() % 200;
    map->push_back({old_area, new_area});
  }
  RenumberContext context;
  context.map = map;
  context.count = static_cast<int>(in.Byte() % (entries + 2));  // also more than the map holds
  const size_t blanks = in.Byte() % 32;
  context.untaken_blank.assign(blanks, false);
  for (size_t i = 0; i < blanks; ++i) context.untaken_blank[i] = in.Byte() & 1;
  return context;
}

void CheckText(const std::string& raw, const RenumberContext& context, const RenumberMap& map) {
  const std::string text = raw.substr(0, std::min(raw.size(), kEntryDataCapacity));
  const ReferenceOutcome out = RenumberReference(raw, context);
  FUZZ_CHECK(!(out.reported && out.rewritten));
  if (out.reported) FUZZ_CHECK(out.logged_text == text || out.logged_text == " ");
  if (!out.rewritten) return;

  FUZZ_CHECK(out.new_text.size() <= kEntryDataCapacity);
  FUZZ_CHECK(out.new_text != text);
  size_t p = text.find("/F=");
  if (p == std::string::npos) p = text.find("/f=");
  FUZZ_CHECK(p != std::string::npos);
  const size_t q = p + 3;
  FUZZ_CHECK(out.new_text.compare(0, q, text, 0, q) == 0);
  // The new number is whole and is one the map hands out.
  const size_t end = out.new_text.find_first_not_of("0123456789", q);
  const std::string digits = out.new_text.substr(q, end == std::string::npos ? end : end - q);
  FUZZ_CHECK(!digits.empty() && digits.size() <= 3 && digits[0] != '0');
  const int number = std::stoi(digits);
  FUZZ_CHECK(std::any_of(map.begin(), map.end(),
                         [&](const RenumberEntry& e) { return e.new_area == number; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  RenumberMap map;
  const RenumberContext context = ContextFrom(in, &map);
  const std::string raw = in.Piece(120);
  CheckText(raw, context, map);

  MenuRecord record{};
  const std::string bytes = in.Rest();
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  const MenuRecordOutcome out = RenumberMenuRecord(record, 0, context);
  if (out.rewritten) {
    for (size_t i = 0; i < record.size(); ++i) {
      if (i < kEntryDataOffset || i > kEntryDataOffset + kEntryDataCapacity) {
        FUZZ_CHECK((*out.rewritten)[i] == record[i]);
      }
    }
    FUZZ_CHECK((*out.rewritten)[kEntryDataOffset] <= kEntryDataCapacity);
  }
  return 0;
}
