// The order of day and month in the user's date conventions: read from the
// C library's date format of LC_TIME, for real locales built where the
// machine lacks them.
#include "os/date_conventions.h"

#include <gtest/gtest.h>

#include <string>

#include "support/numeric_locale.h"
#include "support/scoped_variable.h"

namespace tarvel {
namespace {

struct FormatCase {
  const char* format;
  DayMonthOrder order;
};

TEST(DateConventions, TheFormatsOrderIsTheFirstOfDayOrMonthItNames) {
  const FormatCase cases[] = {
      {"%m/%d/%y", DayMonthOrder::month_first},      // C, en_US
      {"%d/%m/%y", DayMonthOrder::day_first},        // en_GB
      {"%d.%m.%Y", DayMonthOrder::day_first},        // de_DE
      {"%Y-%m-%d", DayMonthOrder::month_first},      // sv_SE, ISO 8601: year, then month
      {"%Y年%m月%d日", DayMonthOrder::month_first},  // ja_JP
      {"%e/%m/%Y", DayMonthOrder::day_first},        // a day without its leading zero
      {"%-d.%-m.%Y", DayMonthOrder::day_first},      // flags before the conversion
      {"%Od/%Om/%Ey", DayMonthOrder::day_first},     // alternative digits
      {"%a %d %b %Y", DayMonthOrder::day_first},     // a weekday first, then the day
      {"%b %d, %Y", DayMonthOrder::month_first},     // the month's name first
      {"%D", DayMonthOrder::month_first},            // %m/%d/%y
      {"%F", DayMonthOrder::month_first},            // %Y-%m-%d
      {"%%d %m", DayMonthOrder::month_first},        // a percent sign, not a day
      {"", DayMonthOrder::month_first},              // names neither
  };
  for (const FormatCase& c : cases) EXPECT_EQ(order_of_date_format(c.format), c.order) << c.format;
}

struct LocaleCase {
  const char* locale;
  DayMonthOrder order;
};

class DateConventionsOfLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(DateConventionsOfLocale, AreTheUsersLcTime) {
  const LocaleCase& c = GetParam();
  const std::string missing = testing::make_locale_loadable(c.locale);
  if (!missing.empty()) GTEST_SKIP() << missing;
  testing::ScopedVariable all("LC_ALL", nullptr);
  testing::ScopedVariable time("LC_TIME", c.locale);
  testing::ScopedVariable lang("LANG", "C");
  EXPECT_EQ(date_conventions_order(), c.order);
}

INSTANTIATE_TEST_SUITE_P(Locales, DateConventionsOfLocale,
                         ::testing::Values(LocaleCase{"C", DayMonthOrder::month_first},
                                           LocaleCase{"en_US.UTF-8", DayMonthOrder::month_first},
                                           LocaleCase{"de_DE.UTF-8", DayMonthOrder::day_first},
                                           LocaleCase{"en_GB.UTF-8", DayMonthOrder::day_first}),
                         [](const auto& info) {
                           std::string name = info.param.locale;
                           for (char& ch : name)
                             if (ch == '.' || ch == '-') ch = '_';
                           return name;
                         });

TEST(DateConventions, ALocaleThatCannotBeHadGivesTheMonthFirst) {
  testing::ScopedVariable all("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(date_conventions_order(), DayMonthOrder::month_first);
}

}  // namespace
}  // namespace tarvel
