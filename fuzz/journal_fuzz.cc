// The journal reader on any bytes: it never reads past them, and what it
// accepts is exactly what the writer would have written for that journal.
// And any journal the writer makes reads back as itself.
#include <string>

#include "fuzz/fuzz_input.h"
#include "reorg/journal.h"

namespace {

bool Same(const Journal& a, const Journal& b) {
  if (a.filecfg_name != b.filecfg_name || a.filecfg != b.filecfg ||
      a.menus.size() != b.menus.size())
    return false;
  for (size_t f = 0; f < a.menus.size(); ++f) {
    const JournalMenuFile& x = a.menus[f];
    const JournalMenuFile& y = b.menus[f];
    if (x.host_path != y.host_path || x.records.size() != y.records.size()) return false;
    for (size_t r = 0; r < x.records.size(); ++r) {
      if (x.records[r].index != y.records[r].index || x.records[r].offset != y.records[r].offset ||
          x.records[r].bytes != y.records[r].bytes)
        return false;
    }
  }
  return true;
}

Journal JournalFrom(FuzzInput& in) {
  Journal j;
  j.filecfg_name = in.Piece(12);
  // A name the reader takes: one component of a folder.
  std::erase(j.filecfg_name, '/');
  if (j.filecfg_name.empty() || j.filecfg_name == "." || j.filecfg_name == "..") {
    j.filecfg_name = "FILECFG.DAT";
  }
  const std::string filecfg = in.Piece(1000);
  j.filecfg.assign(filecfg.begin(), filecfg.end());
  const size_t files = in.Byte() % 4;
  for (size_t f = 0; f < files; ++f) {
    JournalMenuFile file;
    file.host_path = in.Piece(40);
    const size_t records = in.Byte() % 4;
    for (size_t r = 0; r < records; ++r) {
      JournalMenuRecord rec;
      rec.index = in.Byte() | (static_cast<int64_t>(in.Byte()) << 8);
      rec.offset = static_cast<uint8_t>(in.Byte() % kMenuRecordSize);
      const std::string bytes = in.Piece(kMenuRecordSize - rec.offset);
      rec.bytes.assign(bytes.begin(), bytes.end());
      file.records.push_back(rec);
    }
    j.menus.push_back(std::move(file));
  }
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  Journal read;
  if (DecodeJournal(bytes, &read)) FUZZ_CHECK(EncodeJournal(read) == bytes);

  FuzzInput in(data, size);
  const Journal made = JournalFrom(in);
  Journal back;
  FUZZ_CHECK(DecodeJournal(EncodeJournal(made), &back));
  FUZZ_CHECK(Same(made, back));
  return 0;
}
