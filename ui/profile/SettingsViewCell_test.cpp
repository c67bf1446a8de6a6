// The settings row: its four variants from the layout by tag, the "new" mark 3 points after the title at
// every layout, a layout asked only when a value changes, and a fresh mark each time it is switched on.
#include "ui/profile/SettingsViewCell.h"

#include <gtest/gtest.h>

#include "platform/ui/Layouts.h"
#include "testing/fixture/KivoTest.h"
#include "testing/screen/ScreenTest.h"
#include "ui/profile/ProfileLayouts.h"

namespace {

// Loads the whole layout anew for each test and picks rows from it by tag; a tag that no row
// carries gives null.
class SettingsViewCellTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The layouts have to be registered before loadNibNamed can find "SettingsViewCell".
    registerProfileLayouts();
    objects = platform::Layouts::loadNibNamed("SettingsViewCell", nullptr);
  }
  std::shared_ptr<SettingsViewCell> cell(int tag) { return platform::Layouts::withTag<SettingsViewCell>(objects, tag); }
  platform::Layouts::Objects objects;
};

TEST_F(SettingsViewCellTest, EachVariantLoadsByItsTagWithItsIdentifierAndOutlet) {
  struct Case {
    int tag;
    const char* identifier;
    bool hasSwitch, hasTip, hasBackground;
  };
  // The identifiers are spelled out instead of taken from the class constants, so changing a
  // constant without the layout, or both together, is noticed.
  const Case cases[] = {{SettingsViewCell::kPlainTag, "settingCell", false, false, false},
                        {SettingsViewCell::kSwitchTag, "settingSwitchCell", true, false, false},
                        {SettingsViewCell::kBindPhoneTag, "BindPhoneCell", false, true, false},
                        {SettingsViewCell::kButtonTag, "ButtonCell", false, false, true}};
  for (const auto& c : cases) {
    auto row = cell(c.tag);
    ASSERT_NE(row, nullptr) << c.tag;
    EXPECT_EQ(row->reuseIdentifier(), c.identifier);
    EXPECT_NE(row->iconView, nullptr);
    EXPECT_NE(row->title, nullptr);
    EXPECT_EQ(row->switchButton != nullptr, c.hasSwitch) << c.tag;
    EXPECT_EQ(row->phoneBookTips != nullptr, c.hasTip) << c.tag;
    EXPECT_EQ(row->backgkroundImageView != nullptr, c.hasBackground) << c.tag;
  }
  // Tag 2 lies between the used tags 1 and 3 and belongs to no row.
  EXPECT_EQ(cell(2), nullptr);
}

TEST_F(SettingsViewCellTest, TheMarkSitsThreePointsAfterTheTitleAndFollowsALongerOne) {
  auto row = cell(SettingsViewCell::kPlainTag);
  row->setAutoFitSettingTitle(true);
  row->setSettingTitle(std::string("炫彩气泡"));
  row->setShowNewTip(true);
  // The setters only ask for a layout; newMarkView() stays null until this pass has run.
  row->layoutIfNeeded();
  auto* mark = row->newMarkView();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->superview(), row->contentView());
  ASSERT_NE(mark->image(), nullptr);
  // Reads both frames anew at each call. With a title ending at x 120 the mark must start at 123,
  // and the two vertical centres must match.
  auto place = [&] {
    const auto t = row->title->frame();
    EXPECT_FLOAT_EQ(mark->frame().x(), t.x() + t.width() + SettingsViewCell::kNewMarkGap);
    EXPECT_FLOAT_EQ(mark->frame().y() + mark->frame().height() / 2, t.y() + t.height() / 2);
  };
  place();
  const float before = mark->frame().x();
  // Auto-fit is on, so the longer text widens the label at the next layout and pushes the mark
  // right. The mark pointer stays usable because the flag stays on and the same view is moved.
  row->setSettingTitle(std::string("炫彩气泡和更长的标题"));
  row->layoutIfNeeded();
  EXPECT_GT(mark->frame().x(), before);
  place();
  EXPECT_EQ(row->title->text(), "炫彩气泡和更长的标题");
}

TEST_F(SettingsViewCellTest, AnEqualTitleOrFlagAsksNoLayout) {
  auto row = cell(SettingsViewCell::kPlainTag);
  // Clears any request left from loading, so that needsLayout() below speaks only for the setters.
  row->layoutIfNeeded();
  row->setSettingTitle(std::nullopt);  // empty already
  EXPECT_FALSE(row->needsLayout());
  row->setSettingTitle(std::string("关于"));
  EXPECT_TRUE(row->needsLayout());
  row->layoutIfNeeded();
  row->setSettingTitle(std::string("关于"));
  row->setShowNewTip(false);
  row->setAutoFitSettingTitle(false);
  EXPECT_FALSE(row->needsLayout());
  // The title is no longer empty, so nullopt is a real change this time and asks for a layout.
  row->setSettingTitle(std::nullopt);
  EXPECT_EQ(row->settingTitle(), "");
  EXPECT_TRUE(row->needsLayout());
}

TEST_F(SettingsViewCellTest, TheMarkIsMadeAnewEachTimeItIsSwitchedOn) {
  auto row = cell(SettingsViewCell::kPlainTag);
  row->setSettingTitle(std::string("炫彩气泡"));
  row->setShowNewTip(true);
  row->layoutIfNeeded();
  // Held weakly so that the test does not keep the first mark alive; it expires only once both the
  // cell and its content view have let go.
  std::weak_ptr<platform::Object> first = row->newMarkView()->shared_from_this();
  row->setShowNewTip(false);
  row->layoutIfNeeded();
  EXPECT_EQ(row->newMarkView(), nullptr);
  EXPECT_TRUE(first.expired());
  row->setShowNewTip(true);
  row->layoutIfNeeded();
  ASSERT_NE(row->newMarkView(), nullptr);
  EXPECT_EQ(row->newMarkView()->superview(), row->contentView());
}

class SettingsViewCellDrawnTest : public kivotest::ScreenTest {};

TEST_F(SettingsViewCellDrawnTest, TheNewMarkIsDrawnWithItsWord) {
  registerProfileLayouts();
  // The list of loaded objects is a temporary that ends with this statement, so the shared pointer
  // is what keeps the row alive.
  auto row = platform::Layouts::withTag<SettingsViewCell>(platform::Layouts::loadNibNamed("SettingsViewCell", nullptr),
                                                          SettingsViewCell::kPlainTag);
  ASSERT_NE(row, nullptr);
  row->setFrame(platform::Rect(0, 100, 320, 44));
  window->addSubview(row);
  row->setSettingTitle(std::string("炫彩气泡"));
  row->setShowNewTip(true);
  driver.settle();
  ASSERT_NE(row->newMarkView(), nullptr);
  // White letters on the red pill, not a plain red block.
  const auto drawn = driver.drawnArea(row->newMarkView(), 3);
  ASSERT_GT(drawn.pixels, 0);
  // The light bound needs the letters and the lead of red over blue needs the pill, so neither
  // alone passes.
  EXPECT_GT(drawn.lightest, 0.75f);
  EXPECT_GT(drawn.red, drawn.blue + 0.2f);
  row->removeFromSuperview();
}

}  // namespace
