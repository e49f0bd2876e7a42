#pragma once
// The feeds to the system's time service that the settings ask for, made
// and handed to the timing, and the second ticks that tell whether frames
// still come. The window program and the headless one both start them.
#include <QTimer>
#include <memory>
#include <vector>

#include "core/io/time_service.h"

namespace tarvel {

struct ControlPanel;

class TimingRunner {
 public:
  // After the load: the panel's timing settings are read.
  explicit TimingRunner(ControlPanel& panel);

 private:
  std::vector<std::unique_ptr<TimeServiceFeed>> feeds_;
  QTimer seconds_;
};

}  // namespace tarvel
