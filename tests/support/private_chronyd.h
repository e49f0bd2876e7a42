#pragma once
// A chronyd of the test's own, to show what the time service makes of the
// samples Tarvel feeds it. It never controls the clock: it runs with -x and,
// as root, without CAP_SYS_TIME. It has its own folder for its
// configuration, command socket, pid file and log, a SOCK and an SHM
// reference clock (both "noselect"), no NTP port and no NTP sources, so it
// neither sees nor touches the system's chronyd. It is stopped when the
// object goes, and killed by the kernel if the test process dies first.
//
// chronyd and chronyc are taken from $TARVEL_CHRONYD_DIR (the root of an
// unpacked chrony package: usr/sbin/chronyd, usr/bin/chronyc), else from
// PATH, /usr/sbin and /usr/bin.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/ntp_shm_segment.h"
#include "support/temp_dir.h"

namespace tarvel::testing {

struct ChronyTools {
  std::string chronyd;
  std::string chronyc;
};

// The tools, or nothing with `why_not` saying how to get them. Throws when
// $TARVEL_CHRONYD_DIR is set but holds no chrony, and in CI (CI=true), where
// the project's scripts install chrony.
std::optional<ChronyTools> find_chrony_tools(std::string& why_not);

// One source in `chronyc -c sources`: a reference clock or an NTP server.
struct ChronySource {
  std::string refid;  // the reference clock's refid, or the server's address
  char state = '?';   // '*' the one chronyd follows, '+' combined, '?' unusable...
  int stratum = 0;
  int reach = 0;               // the reachability register, read from octal
  bool has_sample = false;     // chronyd took at least one filtered sample
  double adjusted_offset = 0;  // seconds: the local clock minus the source, as chronyc shows it
  double measured_offset = 0;  // the same, as measured
  double error = 0;
};

// One reference clock in `chronyc -c sourcestats`.
struct ChronySourceStats {
  std::string refid;
  int samples = 0;
  double offset = 0;  // the estimated offset, local clock minus the source
  double std_dev = 0;
};

// How often the reference clocks are polled, for the pace of the samples:
// chronyd 4.3 wants at least 4 raw samples within each poll of 2^poll s.
struct RefclockPolling {
  int poll = 0;    // 0: a filtered sample each second, for 10 samples a second
  int filter = 4;  // the median filter's length
};
// One sample a second, as the master clock's frames come: a filtered
// sample every 8 s, from the last 4.
inline constexpr RefclockPolling kOneSampleASecond{3, 4};

// A chronyd set up otherwise than for watching the feeds alone.
struct ChronydSetup {
  RefclockPolling polling{};
  // The SOCK and SHM reference clocks.
  bool refclocks = true;
  // Without "noselect": chronyd follows them (in its own estimate only,
  // under -x).
  bool selectable = false;
  // More options of both reference clocks ("stratum 1").
  std::string refclock_options;
  // The NTP port it serves on loopback (127.0.0.1), 0 for none.
  int ntp_port = 0;
  // More lines of chrony.conf ("server 127.0.0.1 port 11123 ...").
  std::string more;
};
class PrivateChronyd {
 public:
  static constexpr char kSockRefid[] = "TSOK";
  static constexpr char kShmRefid[] = "TSHM";

  // Starts chronyd and returns once it answers chronyc; throws with its log
  // when it does not come up.
  explicit PrivateChronyd(const ChronyTools& tools, RefclockPolling polling = {});
  PrivateChronyd(const ChronyTools& tools, const ChronydSetup& setup);
  ~PrivateChronyd();
  PrivateChronyd(const PrivateChronyd&) = delete;
  PrivateChronyd& operator=(const PrivateChronyd&) = delete;

  // Where its SOCK reference clock listens, and its SHM unit.
  std::string sock_path() const { return dir_.file("tarvel.sock"); }
  int shm_unit() const { return shm_.unit(); }

  std::vector<ChronySource> sources() const;
  std::vector<ChronySourceStats> sourcestats() const;
  std::optional<ChronySource> source(const std::string& refid) const;
  // What `chronyc tracking` says: the reference it follows, by its refid
  // name or address, its stratum, and how far the system clock is behind
  // its estimate of true time. Under -x chronyd corrects a clock of its own
  // instead of the system's: once it follows a source, that source's new
  // samples measure about 0, and only this figure keeps the offset.
  struct Tracking {
    std::string reference;
    int stratum = 0;
    double system_clock_slow = 0;  // seconds, true time minus the system clock
  };
  Tracking tracking() const;

  // What chronyd wrote to its terminal.
  std::string log() const;
  // How long the start took, until chronyc was answered.
  std::chrono::milliseconds start_time() const { return start_time_; }
  // Stops chronyd (SIGTERM, SIGKILL if it lingers) and returns how long it
  // took; the destructor does the same when not done.
  std::chrono::milliseconds stop();

 private:
  std::string chronyc(const std::string& command) const;

  ChronyTools tools_;
  TempDir dir_;
  NtpShmSegment shm_;  // made here, on a free unit; chronyd takes it as it is
  pid_t pid_ = -1;
  std::chrono::milliseconds start_time_{};
};

}  // namespace tarvel::testing
