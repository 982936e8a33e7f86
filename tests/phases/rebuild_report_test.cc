// The rebuild's report and menu error log as its outputs write them while
// the menus are read: every line whatever the lengths of its menu's name
// and texts, and the same lines the whole-report writer makes.
#include "phases/rebuild_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../areadata/drive_c.h"
#include "../dos/status_expect.h"
#include "support/files.h"

using namespace tambriel;
using tambriel::test::IsOk;

namespace {

// The lines as the report's format reads, put together the plain way.
std::string RewriteLine(const std::string& menu, int64_t record, const std::string& before,
                        const std::string& after) {
  return menu + " Entry #" + std::to_string(record) + ": \"" + before + "\" Is Now \"" + after +
         "\"\r\n";
}

std::string ReportedLine(const std::string& menu, int64_t record, const std::string& text) {
  return menu + " Entry #" + std::to_string(record) + " Left As It Is, See MENUS.ERR: \"" + text +
         "\"\r\n";
}

struct LineCase {
  const char* what;
  std::string menu;
  int64_t record;
  std::string before;
  std::string after;
};

class RebuildReportLines : public tambriel::test::OnDriveC {};

TEST_F(RebuildReportLines, EveryLineIsWholeWhateverItsLength) {
  const std::string text80 = "/F=12 " + std::string(74, 'x');
  const LineCase cases[] = {
      {"a short name", "MAIN.MNU", 0, "/F=12", "/F=9"},
      {"the longest name a folder holds", std::string(251, 'M') + ".MNU", 199, text80,
       "/F=9 " + std::string(75, 'y')},
      // Longer than any line the report makes in place.
      {"a name longer than any folder holds", std::string(600, 'N') + ".MNU", 1234567, text80,
       text80},
      {"empty texts", "E.MNU", 7, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile report(dos_, At("TAMBRIEL.RPT"));
    TextFile log(dos_, At("MENUS.ERR"));
    RebuildOutputs outputs(log, report, "contact");
    ASSERT_TRUE(IsOk(outputs.Begin({}, {})));
    ASSERT_TRUE(IsOk(outputs.Rewritten(c.menu, c.record, c.before, c.after)));
    ASSERT_TRUE(IsOk(outputs.Reported(c.menu, MenuReport{c.record, 0, c.before})));
    ASSERT_TRUE(IsOk(outputs.Rewritten(c.menu, c.record + 1, c.after, c.before)));
    ASSERT_TRUE(IsOk(outputs.Finish()));
    ASSERT_TRUE(IsOk(report.Close()));
    ASSERT_TRUE(IsOk(log.Close()));
    EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.RPT")),
              "No Area Has A New Number\r\n" + RewriteLine(c.menu, c.record, c.before, c.after) +
                  RewriteLine(c.menu, c.record + 1, c.after, c.before) +
                  ReportedLine(c.menu, c.record, c.before));

    // The report written whole from the same lines holds the same bytes.
    RebuildReport whole;
    whole.rewrites.push_back({c.menu, c.record, c.before, c.after});
    whole.rewrites.push_back({c.menu, c.record + 1, c.after, c.before});
    whole.reported.push_back({c.menu, c.record, c.before});
    TextFile again(dos_, At("TAMBRIEL.RPT"));
    const std::string streamed = ReadFileBytes(Host("TAMBRIEL.RPT"));
    ASSERT_TRUE(IsOk(WriteRebuildReport(again, whole)));
    ASSERT_TRUE(IsOk(again.Close()));
    EXPECT_EQ(ReadFileBytes(Host("TAMBRIEL.RPT")), streamed);
  }
}

}  // namespace
