#pragma once
// The feeds to the system's time service, one row each, as chrony keeps its
// reference clock drivers: the key in the section [TimeService] of the
// settings file that turns the feed on, how its value reads, and how its
// driver is made. This is the one place that knows the feeds: adding one is
// a row here and its driver's own file.
//
// The program makes the feeds from the settings through feeds_from_settings;
// each comes behind the one dispatch that checks a sample before any driver
// sees it, so the drivers themselves take only samples fit to send.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/settings_store.h"
#include "core/io/time_service.h"

namespace tarvel {

inline constexpr std::string_view kFeedSection = "TimeService";

struct FeedRow {
  // Under kFeedSection; a blank value, or none, leaves the feed off.
  std::string_view key;
  // The value as the driver takes it (" 2 " reads "2"), or throws a Failure
  // that names the setting and says what it must hold.
  std::string (*reading)(const std::string& value);
  // The driver for a value that `reading` gave; nothing is opened yet.
  std::unique_ptr<TimeServiceFeed> (*make)(const std::string& reading);
};

// Every row, in the order the feeds are made and shown.
std::span<const FeedRow> feed_table();

// The kind of the Failure for a sample that no time service could use: the
// arrival is not a normal time (nanoseconds 0..999999999, after 1970) or the
// offset not a number of seconds within a day.
inline constexpr char kUnusableSample[] = "unusable sample";

struct FeedsMade {
  // The feeds the settings turn on, in the table's order.
  std::vector<std::unique_ptr<TimeServiceFeed>> feeds;
  // Why a feed whose setting does not read stays off, one text each.
  std::vector<std::string> refusals;
};

// Reads each row's setting and makes the feeds it turns on.
FeedsMade feeds_from_settings(SettingsStore& store);

// The driver behind the sample check: what feeds_from_settings hands out.
std::unique_ptr<TimeServiceFeed> checked_feed(std::unique_ptr<TimeServiceFeed> driver);

// Where the feeds are set, for a view that shows none running:
// "ChronySocket or NtpShmUnit in the section [TimeService] of the settings file".
std::string where_feeds_are_set();

}  // namespace tarvel
