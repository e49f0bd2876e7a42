// CPU time of the receive road while the line is saturated at 9600 baud, 960
// characters a second of back-to-back time frames. Goal: under 0.5% of one
// core.
//
//   receive_cpu_bench [--seconds N] [--bytewise] [--tarvel PATH [--live]]
//
// Without --tarvel the road runs in this process (the real Qt serial port
// on a pseudo-terminal and the receive handler, the clock a double) and the
// event thread's CPU time is measured; a writer thread plays the clock.
// With --tarvel PATH the real program runs against tarvel-clocksim, with its
// own settings directory, "Enable Time Update" unticked and without the
// right to set the clock (scripts/without_sys_time.sh): the PC's clock is
// never set. Its CPU time (every thread) comes from /proc.
//
// --bytewise writes each character on its own, 1/960 s apart, as a UART
// without receive FIFO delivers them: the most wake-ups. Otherwise each frame
// is written whole, every 23/960 s. --live (with --tarvel) compares the
// clock's own pace instead: one frame a second from tarvel-clocksim.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "receive_road.h"
#include "soak_support.h"
#include "support/build_paths.h"
#include "support/temp_config.h"

using namespace tarvel;
using namespace tarvel::bench;

namespace {

constexpr double kCharsPerSecond = 960.0;

struct Args {
  double seconds = 20.0;
  bool bytewise = false;
  bool live = false;
  std::string tarvel;
};

// CPU nanoseconds of one task from its schedstat (time on the CPU), or -1.
long long schedstat_ns(const std::string& path) {
  std::ifstream in(path);
  long long on_cpu = -1;
  if (!(in >> on_cpu)) return -1;
  return on_cpu;
}

// CPU nanoseconds of every thread of a process.
long long process_cpu_ns(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return -1;
  long long sum = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const long long ns = schedstat_ns(dir + "/" + e->d_name + "/schedstat");
    if (ns > 0) sum += ns;
  }
  closedir(d);
  return sum;
}

// Bytes the process has read through system calls so far (rchar).
long long bytes_read(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

void sleep_until(const timespec& t) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

void advance(timespec& t, double seconds) {
  const long long ns = t.tv_nsec + static_cast<long long>(seconds * 1e9);
  t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
}

void report(const char* what, double cpu_seconds, double wall_seconds, double chars) {
  const double share = 100.0 * cpu_seconds / wall_seconds;
  std::printf("%s: %.3f s CPU in %.1f s = %.3f%% of one core; %.0f characters a second; %.2f us a character\n", what,
              cpu_seconds, wall_seconds, share, chars / wall_seconds, chars > 0 ? 1e6 * cpu_seconds / chars : 0.0);
  std::printf("goal: under 0.5%% of one core: %s\n", share < 0.5 ? "met" : "NOT met");
}

int in_process(const Args& args, int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ReceiveRoad road(static_cast<std::size_t>(args.seconds * 50 + 1000));
  long long events = 0;
  road.port.on_comm = [&] {
    ++events;
    MSComm1_OnComm(road.panel);
  };

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const int fd = road.line.fd();
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (long i = 0; !stop; ++i) {
      const std::string frame = frame_number(i);
      if (args.bytewise) {
        for (char c : frame) {
          write_all(fd, &c, 1);
          advance(due, 1.0 / kCharsPerSecond);
          sleep_until(due);
        }
      } else {
        write_all(fd, frame.data(), frame.size());
        advance(due, static_cast<double>(frame.size()) / kCharsPerSecond);
        sleep_until(due);
      }
    }
  });

  // Measure after a second of warming up, on the event thread itself.
  long long cpu_start = 0, events_start = 0;
  Instant wall_start;
  QTimer::singleShot(1000, &app, [&] {
    cpu_start = schedstat_ns("/proc/thread-self/schedstat");
    events_start = events;
    wall_start = now();
    QTimer::singleShot(static_cast<int>(args.seconds * 1000), &app, [&] {
      const long long cpu = schedstat_ns("/proc/thread-self/schedstat") - cpu_start;
      const double wall = std::chrono::duration<double>(now() - wall_start).count();
      std::printf("in process, %s writes, event thread only:\n", args.bytewise ? "one-character" : "whole-frame");
      report("  receive road", static_cast<double>(cpu) * 1e-9, wall, static_cast<double>(events - events_start));
      std::printf("  clock calls: %zu\n", road.clock.calls.size());
      app.quit();
    });
  });
  app.exec();
  stop = true;
  writer.join();
  return 0;
}

int real_process(const Args& args) {
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const std::string base = dir.path().toStdString();
  // A replay file of 100 frames, sent again and again.
  const std::string replay = base + "/frames.stream";
  {
    std::ofstream out(replay, std::ios::binary);
    for (long i = 0; i < 100; ++i) out << frame_number(i);
  }

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  std::vector<std::string> sim{tarvel::testing::clocksim_program(), "--replay", replay, "--loop", "--rate", "line"};
  if (args.live) sim = {tarvel::testing::clocksim_program()};
  else if (args.bytewise) sim.push_back("--bytewise");
  const pid_t sim_pid = spawn(sim, {}, pipe_fds[1]);
  close(pipe_fds[1]);
  std::string first_line;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') first_line += c;
  if (first_line.rfind("device ", 0) != 0) {
    std::fprintf(stderr, "tarvel-clocksim printed no device\n");
    kill(sim_pid, SIGTERM);
    return 1;
  }
  const std::string device = first_line.substr(7);

  ::mkdir((base + "/Tarvel").c_str(), 0700);
  std::ofstream(base + "/Tarvel/Tarvel.ini")
      << tarvel::testing::settings_lines(
             {{tarvel::Setting::Qorcomm, "1"}, {tarvel::Setting::UpdatePeriod, "1"}, {tarvel::Setting::Enabled, "0"}})
      << "[Ports]\nCom1=" << device << "\n";

  const pid_t tarvel_pid = spawn({tarvel::testing::without_sys_time_script(), args.tarvel},
                                 {"XDG_CONFIG_HOME=" + base, "QT_QPA_PLATFORM=offscreen"});

  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long long cpu0 = process_cpu_ns(tarvel_pid), read0 = bytes_read(tarvel_pid);
  const long long sim0 = process_cpu_ns(sim_pid);
  const Instant t0 = now();
  std::this_thread::sleep_for(std::chrono::duration<double>(args.seconds));
  const long long cpu1 = process_cpu_ns(tarvel_pid), read1 = bytes_read(tarvel_pid);
  const long long sim1 = process_cpu_ns(sim_pid);
  const double wall = std::chrono::duration<double>(now() - t0).count();

  int status = 0;
  const bool alive = waitpid(tarvel_pid, &status, WNOHANG) == 0;
  kill(tarvel_pid, SIGTERM);
  kill(sim_pid, SIGTERM);
  waitpid(tarvel_pid, &status, 0);
  waitpid(sim_pid, &status, 0);
  if (!alive || cpu0 < 0 || cpu1 < 0) {
    std::fprintf(stderr, "tarvel did not keep running\n");
    return 1;
  }
  if (args.live) {
    std::printf("the real tarvel process against tarvel-clocksim at the clock's pace, one frame a second:\n");
    std::printf("  tarvel: %.3f s CPU in %.1f s = %.3f%% of one core\n", static_cast<double>(cpu1 - cpu0) * 1e-9, wall,
                100.0 * static_cast<double>(cpu1 - cpu0) * 1e-9 / wall);
  } else {
    std::printf("the real tarvel process against tarvel-clocksim, %s writes, all threads:\n",
                args.bytewise ? "one-character" : "whole-frame");
    report("  tarvel", static_cast<double>(cpu1 - cpu0) * 1e-9, wall, kCharsPerSecond * wall);
  }
  // rchar also counts the 8-byte reads of the event loop's wake-up descriptor.
  std::printf("  tarvel read %.0f bytes a second through system calls (the line and the event loop's wake-ups)\n",
              static_cast<double>(read1 - read0) / wall);
  std::printf("  tarvel-clocksim itself: %.3f%% of one core\n", 100.0 * static_cast<double>(sim1 - sim0) * 1e-9 / wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) args.seconds = std::atof(argv[++i]);
    else if (a == "--bytewise") args.bytewise = true;
    else if (a == "--tarvel" && i + 1 < argc) args.tarvel = argv[++i];
    else if (a == "--live") args.live = true;
    else {
      std::fprintf(stderr, "usage: receive_cpu_bench [--seconds N] [--bytewise] [--tarvel PATH [--live]]\n");
      return 2;
    }
  }
  if (!(args.seconds > 0) || (args.live && args.tarvel.empty())) return 2;
  return args.tarvel.empty() ? in_process(args, argc, argv) : real_process(args);
}
