// Ten million random bytes (seeded) through the real tarvel on a
// pseudo-terminal, then five good frames to show that it still reads.
//
//   random_bytes_bench [--bytes N] [--seed S] [--floods K]
//
// This program opens the pseudo-terminal itself and maps Com1 onto its
// slave through a link in a folder of its own; tarvel runs headless, without
// the right to set the clock, with "Enable Time Update" unticked. The bytes
// go in as fast as the pseudo-terminal takes them (poll on the master), far
// faster than a 9600 baud line carries them. The good frames name seconds
// that follow one another, and tarvel hands every such frame after the first
// to the time service: to a SOCK socket that this program reads, as chronyd
// would. The first of those samples marks the end of the bytes' handling.
// Printed: tarvel's CPU time, resident memory before and after and its peak,
// the bytes handled per second, tarvel's lines on standard error and the
// raw control characters among them, and whether the good frames arrived
// (status 1 if not). --floods repeats bytes and frames, each time with the
// next seed, to tell memory that is kept for reuse from memory that leaks.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <random>

#include "receive_road.h"
#include "soak_support.h"

using namespace tarvel;
using namespace tarvel::bench;

namespace {

constexpr int kGoodFrames = 5;
// A sample needs a frame that names the second after the one before.
constexpr int kSamplesExpected = kGoodFrames - 1;
// Tarvel is given up on when it neither reads nor works for this long.
constexpr double kStuckAfter = 10;

struct Args {
  long long bytes = 10'000'000;
  std::uint64_t seed = 1;
  int floods = 1;
};

// A datagram socket where chronyd's SOCK socket would be; counts what comes.
class SockListener {
 public:
  explicit SockListener(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind " + path + ": " + std::strerror(errno));
  }
  ~SockListener() { ::close(fd_); }
  SockListener(const SockListener&) = delete;
  SockListener& operator=(const SockListener&) = delete;

  // Takes the samples that have come, waiting at most `timeout_ms` for one.
  int take(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return 0;
    char buffer[256];
    int taken = 0;
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++taken;
    return taken;
  }

 private:
  int fd_ = -1;
};

// The text with control characters other than the line break made visible.
std::string visible(const std::string& text) {
  std::string out;
  for (const char c : text) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
    out += raw_control_characters(std::string(1, c)) != 0 ? std::string(escaped) : std::string(1, c);
  }
  return out;
}

void write_random_bytes(int fd, long long count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<char> chunk(4096);
  for (long long done = 0; done < count;) {
    const std::size_t size = static_cast<std::size_t>(std::min<long long>(count - done, 4096));
    for (std::size_t k = 0; k < size; k += 8) {
      const std::uint64_t r = random();
      std::memcpy(chunk.data() + k, &r, std::min<std::size_t>(8, size - k));
    }
    write_all(fd, chunk.data(), size);
    done += static_cast<long long>(size);
  }
}

struct Flood {
  double writing_s = 0, handling_s = 0;
  int samples = 0, samples_amid_noise = 0;
  bool received() const { return samples >= kSamplesExpected; }
};

// The random bytes, then the good frames (their seconds following on from
// `first_second`), and the wait for their samples while tarvel still reads
// or works.
Flood flood(int line_fd, SockListener& sock, HeadlessTarvel& tarvel, long long bytes, std::uint64_t seed,
            long first_second) {
  Flood f;
  const pid_t pid = tarvel.pid();
  const auto start = Steady::now();
  write_random_bytes(line_fd, bytes, seed);
  f.writing_s = seconds_between(start, Steady::now());
  f.samples_amid_noise = sock.take(0);
  for (int k = 0; k < kGoodFrames; ++k) {
    const std::string frame = frame_number(first_second + k);
    write_all(line_fd, frame.data(), frame.size());
  }
  double cpu_seen = cpu_seconds(pid);
  long long read_seen = device_bytes_read(pid);
  auto progress_at = Steady::now();
  while (!f.received() && tarvel.running() && seconds_between(progress_at, Steady::now()) < kStuckAfter) {
    const int taken = sock.take(100);
    if (taken > 0 && f.samples == 0) f.handling_s = seconds_between(start, Steady::now());
    f.samples += taken;
    const double cpu = cpu_seconds(pid);
    const long long read = device_bytes_read(pid);
    if (cpu != cpu_seen || read != read_seen || taken > 0) progress_at = Steady::now();
    cpu_seen = cpu;
    read_seen = read;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bytes" && i + 1 < argc) args.bytes = std::atoll(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) args.seed = std::stoull(argv[++i]);
    else if (a == "--floods" && i + 1 < argc) args.floods = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: random_bytes_bench [--bytes N] [--seed S] [--floods K]\n");
      return 2;
    }
  }
  if (args.bytes < 0 || args.floods < 1) return 2;

  TempDir folder;
  clocksim::LineDevice line = clocksim::LineDevice::open_pty();
  const std::string com1 = folder.file("ttyUSB0");
  std::filesystem::create_symlink(line.peer_path(), com1);
  const std::string sock_path = folder.file("chrony.sock");
  SockListener sock(sock_path);
  const std::string settings = folder.file("service/Tarvel.ini");
  write_com1_settings(settings, com1, "[TimeService]\nChronySocket=" + sock_path + "\n");

  HeadlessTarvel tarvel(settings, folder.path());
  // Until tarvel has opened the port, the line echoes and waits for lines.
  if (tarvel.errors().wait_for("opened Com1", 0, 20) < 0) {
    std::fprintf(stderr, "tarvel did not open Com1; it said:\n%s", tarvel.errors().bytes().c_str());
    return 1;
  }
  std::printf("random_bytes_bench: random bytes through headless tarvel on a pseudo-terminal, then good frames\n");
  std::printf("seed: %llu\n", static_cast<unsigned long long>(args.seed));
  const pid_t pid = tarvel.pid();
  const double cpu_before = cpu_seconds(pid);
  const long rss_before = status_kib(pid, "VmRSS");
  bool received = true;
  for (int k = 0; k < args.floods && received; ++k) {
    const Flood f = flood(line.fd(), sock, tarvel, args.bytes, args.seed + static_cast<std::uint64_t>(k), 10L * k);
    received = f.received();
    const double bytes = static_cast<double>(args.bytes);
    if (args.floods > 1) std::printf("flood %d:\n", k + 1);
    std::printf("random bytes: %lld, written in %.1f s (%.0f bytes a second taken by the line)\n", args.bytes,
                f.writing_s, bytes / f.writing_s);
    if (received)
      std::printf("handled in %.1f s: %.0f bytes a second (to the first sample of the good frames)\n", f.handling_s,
                  bytes / f.handling_s);
    std::printf("samples to the time service amid the random bytes: %d\n", f.samples_amid_noise);
    std::printf("good frames received at the end: %s (%d samples of %d)\n", received ? "yes" : "NO", f.samples,
                kSamplesExpected);
    if (args.floods > 1) std::printf("tarvel resident memory (VmRSS) now: %ld KiB\n", status_kib(pid, "VmRSS"));
  }
  const double cpu_after = cpu_seconds(pid);
  const long rss_after = status_kib(pid, "VmRSS");
  const long peak = status_kib(pid, "VmHWM");
  const int status = tarvel.stop();

  const double all_bytes = static_cast<double>(args.bytes) * args.floods;
  std::printf("tarvel CPU time for the bytes and frames: %.2f s (%.2f us a byte)\n", cpu_after - cpu_before,
              all_bytes > 0 ? 1e6 * (cpu_after - cpu_before) / all_bytes : 0.0);
  std::printf("tarvel resident memory (VmRSS) before: %ld KiB; after: %ld KiB (%+ld KiB); peak (VmHWM): %ld KiB\n",
              rss_before, rss_after, rss_after - rss_before, peak);
  std::printf("tarvel's lines on standard error: %zu\n", tarvel.errors().lines().size());
  for (const std::string& told : tarvel.errors().lines())
    if (told.find("receives the time") != std::string::npos)
      std::printf("the first frame, as tarvel told it: %s\n", visible(told.substr(told.find("receives"))).c_str());
  const std::size_t controls = raw_control_characters(tarvel.errors().bytes());
  std::printf("raw control characters on tarvel's standard error: %zu\n", controls);
  std::printf("tarvel ended on SIGTERM with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  if (!received || controls > 0)
    std::printf("tarvel said (control characters shown as \\xNN):\n%s", visible(tarvel.errors().bytes()).c_str());
  return received && controls == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
