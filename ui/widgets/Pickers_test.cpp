/*
 * Runs the date and location pickers on a test screen, from preselection through a tap on a button
 * to the call that the delegate gets, and checks the location table by itself. One listener stands
 * in for both delegates and logs each call as a line of text, which the tests compare as a whole
 * list. The fixture adds a plain view for the pickers to cover, smaller than the screen.
 */
#include <gtest/gtest.h>

#include "platform/ui/Layouts.h"
#include "testing/screen/ScreenTest.h"
#include "ui/widgets/DatePicker.h"
#include "ui/widgets/LocationKit.h"
#include "ui/widgets/LocationPicker.h"

namespace {

// Both pickers write to one log, so a comparison of its lines also catches a call too many or in
// the wrong order.
class PickerListener : public DatePickerDelegate, public LocationPickerDelegate {
 public:
  void onDatePickCanceled(DatePicker&) override { calls.add("date canceled"); }
  void onDatePickDone(DatePicker&, const platform::Date& date) override {
    calls.add("date done");
    picked = date;
  }
  void onLocationPickCanceled(LocationPicker&) override { calls.add("location canceled"); }
  void onLocationPickDone(LocationPicker&, int64_t province, int64_t city) override {
    calls.add("location done " + std::to_string(province) + "/" + std::to_string(city));
  }
  kivotest::CallLog calls;
  platform::Date picked;
};

class PickersTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, as the window used below comes from it.
    ScreenTest::SetUp();
    // Starts 20 below the window's top, so that its frame and its bounds differ: a picker laid out
    // by the frame would fail expectCovering.
    screen = std::make_shared<platform::View>(platform::Rect(0, 20, 320, 460));
    screen->setBackgroundColor(platform::Color::whiteColor());
    window->addSubview(screen);
  }
  // The dim layer covers the view, black at 0.6, and the panel sits at its bottom.
  void expectCovering(PickerOverlay& picker) {
    EXPECT_EQ(picker.superview(), screen.get());
    EXPECT_EQ(picker.dimLayer()->frame(), screen->bounds());
    EXPECT_EQ(picker.dimLayer()->backgroundColor(), platform::Color::black());
    EXPECT_FLOAT_EQ(picker.dimLayer()->alpha(), 0.6f);
    EXPECT_EQ(picker.panel()->frame().maxY(), screen->bounds().height());
  }
  std::shared_ptr<platform::View> screen;
  PickerListener listener;
};

TEST_F(PickersTest, DatePickerPreselectsTodayAndReportsItsButtons) {
  // The clock is set before the picker is made, because the first date is taken from it.
  clock().setNow(1700000000);
  auto picker = std::make_shared<DatePicker>(&listener);
  EXPECT_EQ(picker->date().timeIntervalSince1970(), 1700000000);
  picker->setDate(std::nullopt, 1);  // no date: the preselection stays
  EXPECT_EQ(picker->date().timeIntervalSince1970(), 1700000000);
  EXPECT_EQ(picker->wheels()->datePickerMode, platform::DatePickerMode::Date);
  picker->setDate(platform::Date::dateWithTimeIntervalSince1970(946684800), 1);
  picker->showInView(screen.get());
  expectCovering(*picker);
  screenshot("date-picker");

  ASSERT_TRUE(driver.tap(picker->confirmButton())) << driver.lastError();
  EXPECT_EQ(listener.calls.lines(), (std::vector<std::string>{"date done"}));
  EXPECT_EQ(listener.picked.timeIntervalSince1970(), 946684800);
  EXPECT_FALSE(picker->isShown());

  picker->showInView(screen.get());
  // The wheels are moved before the cancel, to show that a cancel reports no date even when the
  // choice has changed.
  picker->wheels()->pickDate(platform::Date::dateWithTimeIntervalSince1970(1000000000));
  ASSERT_TRUE(driver.tap(picker->cancelButton()));
  EXPECT_EQ(listener.calls.lines(), (std::vector<std::string>{"date done", "date canceled"}));
  EXPECT_FALSE(picker->isShown());
}

TEST_F(PickersTest, DatePickerPanelIsTheDatePickerLayout) {
  auto picker = std::make_shared<DatePicker>(&listener);
  EXPECT_TRUE(platform::Layouts::has("DatePicker"));
  EXPECT_NE(dynamic_cast<platform::DatePicker*>(picker->panel()->viewWithTag(PickerOverlay::kWheelsTag)),
            nullptr);
}

TEST_F(PickersTest, LocationPickerPreselectsTheIdsAndReportsTheChoice) {
  auto picker = std::make_shared<LocationPicker>(&listener);
  // The province comes first here, while getCityNameById takes the city first.
  picker->setProvince(20, 2);  // Guangdong, Shenzhen
  picker->showInView(screen.get());
  expectCovering(*picker);
  EXPECT_EQ(driver.screenText(picker->wheels()), (std::vector<std::string>{"广东", "深圳"}));
  screenshot("location-picker");
  ASSERT_TRUE(driver.tap(picker->confirmButton()));
  EXPECT_FALSE(picker->isShown());

  // None reads as 0, which no province has: the first province and city.
  picker->setProvince(std::nullopt, std::nullopt);
  picker->showInView(screen.get());
  EXPECT_EQ(driver.screenText(picker->wheels()), (std::vector<std::string>{"北京", "东城"}));
  // A new province starts at its first city.
  picker->wheels()->pickRow(1, 1);
  // The city wheel stood on its second row. Choosing the third province puts it back on the first,
  // so the confirm reports 3/1 and not the second city.
  picker->wheels()->pickRow(2, 0);
  ASSERT_TRUE(driver.tap(picker->confirmButton()));
  picker->showInView(screen.get());
  ASSERT_TRUE(driver.tap(picker->cancelButton()));
  EXPECT_EQ(listener.calls.lines(),
            (std::vector<std::string>{"location done 20/2", "location done 3/1", "location canceled"}));
}

TEST_F(PickersTest, LocationKitNamesKnownCitiesOnly) {
  auto& kit = LocationKit::sharedObject();
  // City ids repeat from province to province, so a name needs both: city 2 of province 20 is
  // Shenzhen. A known city id under an unknown province, or the reverse, gives no name.
  EXPECT_EQ(kit.getCityNameById(2, 20), "深圳");
  EXPECT_EQ(kit.getCityNameById(1, 1), "东城");
  EXPECT_EQ(kit.getCityNameById(99, 20), std::nullopt);
  EXPECT_EQ(kit.getCityNameById(1, 99), std::nullopt);
  EXPECT_EQ(kit.getCityNameById(0, 0), std::nullopt);
  EXPECT_EQ(kit.provinces().size(), 34u);
}

TEST_F(PickersTest, LocationTableSkipsMalformedEntries) {
  // Of the three cities of A only the first stays: "2" is a string and the last has no id. Of the
  // five provinces A and D stay: 2.5 is not a whole number, 3 has no name and 7 is not an object.
  // D keeps its place although its cities are not a list; it just has none.
  auto table = LocationKit::parseTable(
      R"({"provinces": [{"id": 1, "name": "A", "cities": [{"id": 1, "name": "a"}, {"id": "2", "name": "b"},
          {"name": "c"}]}, {"id": 2.5, "name": "B"}, {"id": 3}, 7, {"id": 4, "name": "D", "cities": 1}]})");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].name, "A");
  ASSERT_EQ(table[0].cities.size(), 1u);
  EXPECT_EQ(table[0].cities[0].name, "a");
  EXPECT_EQ(table[1].name, "D");
  EXPECT_TRUE(table[1].cities.empty());
  // A root that is not an object and a text cut short both give an empty table.
  EXPECT_TRUE(LocationKit::parseTable("[1]").empty());
  EXPECT_TRUE(LocationKit::parseTable("{\"provinces\": ").empty());
}

}  // namespace
