/*
 * Starts the clocksim as a child process with its link inside the given folder, then polls until
 * that link exists, the process ends or ten seconds pass; the destructor stops it. ready() and
 * device() look at the link on disk, and write_settings() points Com1 at it.
 */
#include "support/clocksim_on_com1.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/build_paths.h"
#include "support/temp_config.h"

namespace tarvel::testing {

ClocksimOnCom1::ClocksimOnCom1(const std::string& folder, const QStringList& options) : com1_(folder + "/com1") {
  // The clocksim's standard output is discarded, while its errors reach the test's own error
  // stream.
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QString::fromStdString(clocksim_program()),
                 QStringList{QStringLiteral("--link"), QString::fromStdString(com1_)} + options);
  // Polled: the checks may or may not run an event loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // waitForFinished(20) serves as a 20 ms sleep that also returns early when the process ends.
  while (!ready() && process_.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline)
    process_.waitForFinished(20);
}

ClocksimOnCom1::~ClocksimOnCom1() {
  // The process is asked to end first; kill() follows only when it is still running after five
  // seconds, and the last wait reaps it.
  process_.terminate();
  if (!process_.waitForFinished(5000)) process_.kill();
  process_.waitForFinished(5000);
}

bool ClocksimOnCom1::ready() const {
  std::error_code ec;
  // The error_code overloads mean that a missing link gives false here and an empty text in
  // device(), with no exception.
  return std::filesystem::exists(com1_, ec);
}

std::string ClocksimOnCom1::device() const {
  std::error_code ec;
  return std::filesystem::canonical(com1_, ec).string();
}

void ClocksimOnCom1::write_settings(const std::string& path, const std::string& more) const {
  // The file is truncated, so any earlier settings at `path` are replaced.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[Ports]\nCom1=" << com1_ << "\n\n"
                                                          << settings_lines({{Setting::Enabled, "0"}}) << more;
}

}  // namespace tarvel::testing
