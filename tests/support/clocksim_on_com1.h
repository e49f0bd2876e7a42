#pragma once
// What a check of the whole program starts from: tarvel-clocksim on a
// pseudo-terminal of its own, and a settings file that maps Com1 onto it
// with clock updates off.
#include <QProcess>
#include <QStringList>
#include <string>

namespace tarvel::testing {

class ClocksimOnCom1 {
 public:
  // Starts the clocksim with its link "com1" in `folder`, and waits for it;
  // `options` are the clocksim's own ("--mark", "start", ...).
  explicit ClocksimOnCom1(const std::string& folder, const QStringList& options = {});
  ~ClocksimOnCom1();
  ClocksimOnCom1(const ClocksimOnCom1&) = delete;
  ClocksimOnCom1& operator=(const ClocksimOnCom1&) = delete;

  // False when the clocksim made no pseudo-terminal within 10 seconds.
  bool ready() const;
  // The link, which the settings name as Com1.
  const std::string& com1() const { return com1_; }
  // The pseudo-terminal the link leads to: "/dev/pts/7".
  std::string device() const;
  // A settings file at `path` with Com1 on the clocksim, "Enabled" 0, and
  // the lines `more` after them (settings_lines()).
  void write_settings(const std::string& path, const std::string& more = {}) const;

 private:
  std::string com1_;
  QProcess process_;
};

}  // namespace tarvel::testing
