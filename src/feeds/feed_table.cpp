/*
 * Lists the feeds as rows and turns the settings into the drivers they switch on.
 * feeds_from_settings reads each row's key, skips a blank value, and passes the value through the
 * row's reading and make before wrapping the driver in CheckedFeed. A Failure from reading or
 * making one feed lands in refusals, and the remaining rows are still made. CheckedFeed rejects a
 * sample whose arrival or offset is out of range before its driver sees it.
 */
#include "feeds/feed_table.h"

#include <array>
#include <cmath>

#include "core/failure.h"
#include "core/instant.h"
#include "feeds/chrony_sock_feed.h"
#include "feeds/ntp_shm_feed.h"

namespace tarvel {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  // Once a non-blank is found, find_last_not_of cannot be npos: "  2 \t" gives "2".
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A path, as it stands.
std::string socket_path_reading(const std::string& value) { return value; }

std::unique_ptr<TimeServiceFeed> make_chrony_sock(const std::string& path) {
  return std::make_unique<ChronySockFeed>(path);
}

// A unit is a whole number from 0 to 255 written in digits: "2.5" or "1e1"
// would name some other unit than the one the user meant.
std::string shm_unit_reading(const std::string& value) {
  const std::string unit = trimmed(value);
  // No more than three digits keeps stoi from overflowing; "256" passes this test and is refused
  // by the bound, "2.5" fails here.
  const bool digits = !unit.empty() && unit.size() <= 3 && unit.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(unit) > 255) {
    throw Failure("Setting NtpShmUnit holds \"" + value +
                  "\", which is not a unit: a whole number from 0 to 255, the unit of the line \"refclock SHM "
                  "<unit>\" in chrony.conf (for ntpd: server 127.127.28.<unit>). The feed to NTP shared memory "
                  "stays off.");
  }
  // Read back as a number so a leading zero goes: "007" becomes "7".
  return std::to_string(std::stoi(unit));
}

std::unique_ptr<TimeServiceFeed> make_ntp_shm(const std::string& unit) {
  return std::make_unique<NtpShmFeed>(std::stoi(unit));
}

// The row order here is the order in which feeds are made and keys are listed.
constexpr std::array kFeeds{
    FeedRow{"ChronySocket", socket_path_reading, make_chrony_sock},
    FeedRow{"NtpShmUnit", shm_unit_reading, make_ntp_shm},
};

// A larger difference is no measurement of this PC's clock but a fault on
// the way, and the time service would drop it without a word.
constexpr double kLargestOffset = 86400;

void check_time_sample(const TimeSample& sample, const std::string& feed) {
  // The arrival must lie after 1970 and its nanoseconds must be normalised; 0 s or 1000000000 ns
  // fails.
  const bool arrival_ok =
      sample.arrival.tv_sec > 0 && sample.arrival.tv_nsec >= 0 && sample.arrival.tv_nsec < kNanosecondsPerSecond;
  // isfinite refuses NaN and infinity; an offset of 86400.5 s is refused, and 86400 s passes.
  const bool offset_ok = std::isfinite(sample.offset_seconds) && std::fabs(sample.offset_seconds) <= kLargestOffset;
  if (arrival_ok && offset_ok) return;
  throw Failure(feed + ": a sample was not sent because it is not a measurement (arrival " +
                    std::to_string(sample.arrival.tv_sec) + " s + " + std::to_string(sample.arrival.tv_nsec) +
                    " ns, offset " + std::to_string(sample.offset_seconds) + " s).",
                kUnusableSample);
}

// The one way from the timing to a driver.
class CheckedFeed : public TimeServiceFeed {
 public:
  explicit CheckedFeed(std::unique_ptr<TimeServiceFeed> driver) : driver_(std::move(driver)) {}
  void send(const TimeSample& sample) override {
    check_time_sample(sample, driver_->describe());
    driver_->send(sample);
  }
  std::string describe() const override { return driver_->describe(); }

 private:
  std::unique_ptr<TimeServiceFeed> driver_;
};

}  // namespace

std::span<const FeedRow> feed_table() { return kFeeds; }

std::unique_ptr<TimeServiceFeed> checked_feed(std::unique_ptr<TimeServiceFeed> driver) {
  return std::make_unique<CheckedFeed>(std::move(driver));
}

FeedsMade feeds_from_settings(SettingsStore& store) {
  FeedsMade made;
  for (const FeedRow& row : feed_table()) {
    const std::string value = store.get_setting(std::string(kFeedSection), std::string(row.key), "");
    // A value of blanks only leaves the feed off without a refusal.
    if (trimmed(value).empty()) continue;
    try {
      made.feeds.push_back(checked_feed(row.make(row.reading(value))));
    } catch (const Failure& refused) {
      // Only Failure is caught here; any other exception leaves feeds_from_settings.
      made.refusals.push_back(refused.description());
    }
  }
  return made;
}

std::string where_feeds_are_set() {
  std::string keys;
  for (const FeedRow& row : feed_table()) {
    // Joined with " or " between keys, none before the first.
    if (!keys.empty()) keys += " or ";
    keys += row.key;
  }
  return keys + " in the section [" + std::string(kFeedSection) + "] of the settings file";
}

}  // namespace tarvel
