// The table of the feeds to the time service: the keys it reads in the
// settings file (pinned here, since a renamed key would switch a user's feed
// off), how each value reads, and the one check that every sample passes
// before any driver sees it.
#include "feeds/feed_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feeds/time_feed_support.h"
#include "support/build_paths.h"
#include "support/recording_doubles.h"
#include "time_feed_helpers.h"

namespace tarvel {
namespace {

using testing::failure_of;
using testing::MemoryStore;
using testing::sample_at;

// Scans feed_table() in order and returns the first row whose key matches; an unknown key throws,
// so a mistyped key in a case fails that test instead of reading another row.
const FeedRow& row_named(std::string_view key) {
  for (const FeedRow& row : feed_table())
    if (row.key == key) return row;
  throw std::runtime_error("no feed row " + std::string(key));
}

// Vector equality also compares order, so reordering the table fails this test just as renaming a
// key does; the last check pins the text that tells users where feeds are set.
TEST(FeedTable, KeysAreThoseOfTheSettingsFile) {
  std::vector<std::string> keys;
  for (const FeedRow& row : feed_table()) keys.emplace_back(row.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ChronySocket", "NtpShmUnit"}));
  EXPECT_EQ(kFeedSection, "TimeService");
  EXPECT_EQ(where_feeds_are_set(), "ChronySocket or NtpShmUnit in the section [TimeService] of the settings file");
}

// One setting value and how its row reads it: `reads` is the text the row should return, e.g. " 7
// " gives "7", and nullptr means the row must refuse the value.
struct ReadingCase {
  const char* key;
  const char* value;
  const char* reads;  // nullptr: refused
};

// Names each case as key="value" in gtest's output, so a failing case shows the exact text it was
// given.
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.key << "=\"" << c.value << "\""; }

class FeedReading : public ::testing::TestWithParam<ReadingCase> {};

// An accepted value must read to the expected text and let the row build a non-null feed; a
// refused one must throw Failure out of reading.
TEST_P(FeedReading, TakesOnlyWhatNamesOneFeed) {
  const ReadingCase& c = GetParam();
  const FeedRow& row = row_named(c.key);
  if (c.reads != nullptr) {
    EXPECT_EQ(row.reading(c.value), c.reads);
    EXPECT_NE(row.make(row.reading(c.value)), nullptr);
    return;
  }
  try {
    row.reading(c.value);
    // Reached only when reading did not throw; reading is called again just to show what it
    // returned.
    FAIL() << "read as \"" << row.reading(c.value) << "\"";
  } catch (const Failure& refused) {
    // rfind at position 0 returning 0 is a prefix test: the refusal must begin by quoting the key
    // and the raw value.
    EXPECT_EQ(refused.description().rfind("Setting " + std::string(c.key) + " holds \"" + c.value + "\", which is", 0),
              0u)
        << refused.description();
    // All refused cases are NtpShmUnit values, so each refusal must state the accepted range.
    EXPECT_NE(refused.description().find("a whole number from 0 to 255"), std::string::npos) << refused.description();
  }
}

// 0 and 255 are the edges that pass, and 256, -1 and 1000 fall outside them; "2.0" and "+2" are
// refused even though their values lie in range, so only plain digits with optional surrounding
// spaces read.
INSTANTIATE_TEST_SUITE_P(
    Values, FeedReading,
    ::testing::Values(ReadingCase{"ChronySocket", "/run/chrony.tarvel.sock", "/run/chrony.tarvel.sock"},
                      ReadingCase{"NtpShmUnit", "2", "2"}, ReadingCase{"NtpShmUnit", " 7 ", "7"},
                      ReadingCase{"NtpShmUnit", "0", "0"}, ReadingCase{"NtpShmUnit", "255", "255"},
                      ReadingCase{"NtpShmUnit", "2.5", nullptr}, ReadingCase{"NtpShmUnit", "1e1", nullptr},
                      ReadingCase{"NtpShmUnit", "2.0", nullptr}, ReadingCase{"NtpShmUnit", "256", nullptr},
                      ReadingCase{"NtpShmUnit", "-1", nullptr}, ReadingCase{"NtpShmUnit", "+2", nullptr},
                      ReadingCase{"NtpShmUnit", "0x10", nullptr}, ReadingCase{"NtpShmUnit", "2 3", nullptr},
                      ReadingCase{"NtpShmUnit", "1000", nullptr}));

// The refusals of the feeds send the user to a section of the man page,
// which an installed Tarvel has: it is there, and shows both ways of
// letting only Tarvel's group write.
TEST(FeedTable, TheManPageSectionTheRefusalsNameExists) {
  std::ifstream page(tarvel::testing::source_dir() + "/docs/tarvel.1");
  ASSERT_TRUE(page.good());
  std::string section_text;
  bool inside = false;
  for (std::string line; std::getline(page, line);) {
    // Each .SH header resets `inside`, which is true only for the header titled exactly
    // kManSection, so collection stops at the next section.
    if (line.rfind(".SH ", 0) == 0) inside = line == std::string(".SH ") + kManSection;
    if (inside) section_text += line + "\n";
  }
  ASSERT_FALSE(section_text.empty()) << "no section " << kManSection << " in docs/tarvel.1";
  // "\\-" is the roff escape for a hyphen, as the page source spells it.
  for (const char* way : {"chgrp tarvel\\-time /run/chrony.tarvel.sock", "IPC::SharedMem", "mode 1"})
    EXPECT_NE(section_text.find(way), std::string::npos) << way;
  EXPECT_NE(trust_advice().find(std::string(kManSection) + " in \"man tarvel\""), std::string::npos);
}

TEST(FeedTable, MakesTheFeedsTheSettingsTurnOnAndTellsTheOnesThatDoNotRead) {
  MemoryStore store;
  store.save_setting("TimeService", "ChronySocket", "/run/chrony.tarvel.sock");
  // One value that reads and one that does not: the good feed is still made and the bad one yields
  // one refusal.
  store.save_setting("TimeService", "NtpShmUnit", "1e1");
  FeedsMade made = feeds_from_settings(store);
  ASSERT_EQ(made.feeds.size(), 1u);
  EXPECT_EQ(made.feeds[0]->describe(), "chrony socket /run/chrony.tarvel.sock");
  ASSERT_EQ(made.refusals.size(), 1u);
  EXPECT_NE(made.refusals[0].find("Setting NtpShmUnit holds \"1e1\""), std::string::npos) << made.refusals[0];

  // A value of only spaces counts as unset: it makes no feed and no refusal.
  store.save_setting("TimeService", "ChronySocket", "  ");
  store.save_setting("TimeService", "NtpShmUnit", "2");
  made = feeds_from_settings(store);
  ASSERT_EQ(made.feeds.size(), 1u);
  EXPECT_EQ(made.feeds[0]->describe(), "NTP shared memory unit 2");
  EXPECT_TRUE(made.refusals.empty());

  // A store with no settings makes nothing and refuses nothing.
  MemoryStore empty;
  made = feeds_from_settings(empty);
  EXPECT_TRUE(made.feeds.empty());
  EXPECT_TRUE(made.refusals.empty());
}

// A driver that keeps what reaches it.
class KeepingDriver : public TimeServiceFeed {
 public:
  // Keeps a reference, so `kept` must outlive the driver.
  explicit KeepingDriver(std::vector<TimeSample>& kept) : kept_(kept) {}
  void send(const TimeSample& sample) override { kept_.push_back(sample); }
  std::string describe() const override { return "chrony socket /run/test.sock"; }

 private:
  std::vector<TimeSample>& kept_;
};

TEST(FeedTable, NoDriverSeesASampleThatIsNoMeasurement) {
  std::vector<TimeSample> kept;
  const auto feed = checked_feed(std::make_unique<KeepingDriver>(kept));
  EXPECT_EQ(feed->describe(), "chrony socket /run/test.sock");
  // Each sample breaks one rule: an offset that is NaN, infinite, 2e6 or -86400.5; nanoseconds of
  // 1e9 or -1; or arrival second zero.
  for (const TimeSample& unusable :
       {sample_at(1'790'000'000, 0, std::nan("")), sample_at(1'790'000'000, 1'000'000'000, 0.001),
        sample_at(1'790'000'000, -1, 0.0), sample_at(0, 0, 0.001), sample_at(1'790'000'000, 0, 2e6),
        sample_at(1'790'000'000, 0, -86400.5), sample_at(1'790'000'000, 0, INFINITY)}) {
    const auto failure = failure_of(*feed, unusable);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), kUnusableSample);
    EXPECT_EQ(failure->description().rfind("chrony socket /run/test.sock: a sample was not sent", 0), 0u);
  }
  // No refused sample reached the driver.
  EXPECT_TRUE(kept.empty());
  // 999'999'999 nanoseconds and an offset of exactly -86400 both pass, so -86400 is inside the
  // bound while -86400.5 is outside it.
  EXPECT_FALSE(failure_of(*feed, sample_at(1'790'000'000, 999'999'999, -86400)).has_value());
  EXPECT_EQ(kept.size(), 1u);
}

}  // namespace
}  // namespace tarvel
