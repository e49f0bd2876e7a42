#pragma once
// The control panel window as the handlers see it: its state, its controls and
// the outside world it reaches through small interfaces.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/complete_frame.h"
#include "core/controls.h"
#include "core/io/alerts.h"
#include "core/io/serial_port.h"
#include "core/io/settings_store.h"
#include "core/io/system_clock.h"
#include "core/io/tray_area.h"
#include "core/io/window.h"
#include "core/once_report.h"
#include "core/panel_state.h"
#include "core/timing_state.h"

namespace tarvel {

struct Controls {
  // Program Options
  DropDownList CommSel;
  TextBox UpdateVal{4};
  CheckBox UpdateEnable;
  // GPS Receiver Parameters
  DropDownList TimeZone;
  TextBox MilliOffset{4};
  TextBox CableDelay{4};
  DropDownList Version;
  TextBox Settime{6};
  TextBox Setdate{6};
  EditableList TimeMode;
  // VR-306K Relay
  std::array<DropDownList, 4> RlyMin;
  std::array<DropDownList, 4> RlySec;
  // The received date and time.
  Label Timedis;
  // The push buttons, and the hidden picture box that takes the tray's
  // callbacks.
  CommandButton SendButton;
  CommandButton SendTimes;
  CommandButton Hide;
  PictureBox Picture1;
};

// The model control behind the window's control of that name ("RlyMin(2)"),
// or nullptr when the name has none (a label, a frame, the image).
Control* find_control(Controls& controls, std::string_view name);

template <typename Kind>
Kind* find_control_as(Controls& controls, std::string_view name) {
  return dynamic_cast<Kind*>(find_control(controls, name));
}

struct Services {
  SerialPort& port;
  SettingsStore& store;
  SystemClock& clock;
  Alerts& alerts;
  Notifier& notifier;
  TrayArea& tray;
  WindowHandle& window;
  Log& log;
};

// What the clock update keeps from one frame to the next.
struct ClockUpdateMemory {
  // An update was refused because its frame did not follow the one before
  // it: the next frame that does sets the clock, whatever the countdown.
  bool retry = false;
  // The order assumed for a date that read both ways when the clock was
  // last set from one; a learned order that differs is told when the next
  // update corrects the date.
  std::optional<DayMonthOrder> assumed_at_last_set;
  // The assumed order was told, once.
  bool assumption_told = false;
  // For the log, which tells an update on its own line when it is the first
  // since the start, when its step is large or when the update before it
  // failed, and the others in one line an hour.
  bool set_since_start = false;
  bool failed_before = false;
  Nanoseconds summary_since = 0;  // monotonic: the last line about updates
  std::size_t quiet_updates = 0;
  Nanoseconds largest_step = 0;  // of the quiet updates, by its size
  Nanoseconds sum_of_steps = 0;
};

struct ControlPanel {
  explicit ControlPanel(Services services) : io(services) {}
  ControlPanel(const ControlPanel&) = delete;
  ControlPanel& operator=(const ControlPanel&) = delete;

  PanelState state;
  Controls controls;
  TrayIconRecord TrayIcon;
  Services io;
  // No window shows the controls (the headless program): advice names the
  // settings file's keys instead ("Enabled=0 under [Startup]").
  bool without_window = false;

  // The complete frame before the latest: the latest is checked against it.
  std::optional<CompleteFrame> previous_frame;
  // How long the frame's characters take to arrive after the instant it
  // names (the line delay); 0 allows none.
  Nanoseconds line_delay = 0;
  // The order in which the master clock writes its date: set in [Timing]
  // DateOrder, or learned from a date that reads in one order only; none
  // while not known.
  std::optional<DayMonthOrder> date_order;
  // The order of the user's date conventions (LC_TIME), the last resort for
  // a date that reads both ways.
  DayMonthOrder conventions_date_order = DayMonthOrder::month_first;
  ClockUpdateMemory update_memory;
  // What the link hands the timing, which keeps the figures (timing): each
  // complete frame, after the clock update, with its arrival and what the
  // update did; each carriage return whose frame failed the frame test; and
  // why no frame may be coming, or the empty text when the link works again.
  std::function<void(const CompleteFrame&)> on_complete_frame;
  std::function<void()> on_frame_test_failed;
  std::function<void(const std::string&)> on_link_problem;
  // Raised once a second, while the program runs.
  std::function<void()> on_second;
  TimingState timing;

  // Failures that are told once rather than at every frame or write.
  OnceReport clock_failures;
  OnceReport feed_failures;
  // The time or the date of the frames that does not read: told once, and
  // again only after that part read in between.
  OnceReport frame_failures;
  OnceReport store_failures;
  OnceReport link_failures;
  // Receive recoveries since the port last delivered a character: a device
  // that fails again right after it was reopened is left to the port's own
  // retry rather than reopened at every turn of the event loop.
  int recoveries_without_input = 0;
  // A loss of the device was told, and its return is to be told too.
  bool link_loss_told = false;
  // The chosen port's device was missing at its selection: the port opens
  // by itself when it appears, and that is told.
  bool device_awaited = false;

  // HIDE without a tray icon shown keeps the window and says why, once.
  OnceReport tray_failures;
};

}  // namespace tarvel
