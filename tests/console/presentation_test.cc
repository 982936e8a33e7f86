/*
 * Checks where the banner, its notices and the progress line land on the screen, in which colours,
 * and where they leave the cursor. Each test draws through a Console and reads the cells back from
 * its screen model.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "row_text.h"

using namespace tambriel;
using namespace tambriel::test;

namespace {

TEST(BannerTest, TitleOnRowTwoInWhiteThenLightGreyAtRowFour) {
  Console console(ConsoleOptions{});
  // Yellow, 0x0E, tells the cells blanked by the clear from the white title and the light grey
  // that follows.
  console.SetTextColor(14);
  console.Write("earlier output");
  ShowBanner(console);

  const Screen& screen = console.screen();
  EXPECT_EQ(RowText(screen, 1), "");
  EXPECT_EQ(RowText(screen, 2), "Tambriel V 1.00");
  EXPECT_EQ(RowText(screen, 3), "");
  // The title is 15 characters long, so column 16 is the first cell that still shows the clear.
  for (int column = 1; column <= 15; ++column) EXPECT_EQ(screen.At(column, 2).attribute, 0x0F);
  // The clear was in the colours in force before the banner.
  EXPECT_EQ(screen.At(16, 2).attribute, 0x0E);
  EXPECT_EQ(screen.At(1, 1).attribute, 0x0E);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.attribute(), 0x07);

  console.WriteLine("Usage:");
  EXPECT_EQ(RowText(screen, 4), "Usage:");
  EXPECT_EQ(screen.At(1, 4).attribute, 0x07);
}

// A compress run shows two banners; the notice of what the start-up found
// must be on the screen the run ends with.
TEST(BannerTest, NoticesFollowEveryBanner) {
  Console console(ConsoleOptions{});
  console.Write("gone");
  console.AddNotice("Notice one");
  console.AddNotice("Notice two");
  // The second round starts below the first round's output, so the notices return to rows 4 and 5
  // only if the banner clears and draws them again.
  for (int banner = 1; banner <= 2; ++banner) {
    SCOPED_TRACE(banner);
    ShowBanner(console);
    const Screen& screen = console.screen();
    EXPECT_EQ(RowText(screen, 1), "");
    EXPECT_EQ(RowText(screen, 4), "Notice one");
    EXPECT_EQ(RowText(screen, 5), "Notice two");
    EXPECT_EQ(screen.At(1, 5).attribute, 0x07);
    EXPECT_EQ(screen.row(), 6);
    console.WriteLine("phase output");
  }
  EXPECT_TRUE(console.TakeUnshownNotices().empty());
}

TEST(ProgressLineTest, BarSpaceTextAndALineBreak) {
  Console console(ConsoleOptions{});
  ShowBanner(console);
  // Set after the banner, which leaves light grey behind. The bar in 0x0F then shows that the line
  // takes the current colour.
  console.SetTextColor(15);
  WriteProgressLine(console, " Reading  :  FILECFG.DAT");

  const Screen& screen = console.screen();
  EXPECT_EQ(RowText(screen, 4), "\x16 Reading  :  FILECFG.DAT");
  EXPECT_EQ(screen.At(1, 4).attribute, 0x0F);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row(), 5);
}

}  // namespace
