#pragma once
// The control panel window as the handlers see it: its state, its controls and
// the outside world it reaches through small interfaces.
//
// Names. The window's controls, its state and its settings keep the names
// the window has always had, short and in PascalCase, so that a handler reads
// like the window it serves; a handler is named after its control and event
// (CommSel_Click, the Click of CommSel) and is called only at the event
// edge: composition/wiring.cpp ties the controls' events to them, and the
// program runs Form_Load and Form_Unload. What Tarvel adds around them has
// plain names (quoted, read_time_of_day, IniFileStore).
//
//   The window and its events
//     Form            the window "Velmara 6.0"; Form_Load runs the startup
//                     (tray icon, settings, port), Form_Unload removes the
//                     tray icon when the window closes
//     MSComm1         the serial port to the master clock (a SerialPort);
//                     MSComm1_OnComm, its event, runs the receive handler
//                     once for each character that arrived
//     Picture1        a hidden picture box that takes the tray icon's mouse
//                     messages: Picture1_MouseMove gets the message as an x
//                     coordinate in twips (the left button's release shows
//                     the window again)
//     _Click, _Change, _KeyPress, _DblClick
//                     the control's event: a list chosen or a button pressed,
//                     a text box's text changed, a character typed (its key
//                     filter), a double-click (Timedis_DblClick, Tarvel's
//                     own: the time quality window)
//   Controls ("caption" as the window shows it)
//     CommSel         "Serial Port:", Com1 to Com24
//     UpdateVal       "Update Period:", seconds (frames) from one clock
//                     update to the next
//     UpdateEnable    "Enable Time Update", whether the PC's clock is set
//     TimeZone        "Time Zone:", -12 to +12 hours in half-hour steps
//     MilliOffset     "Millisecond Offset:", -400 to 400
//     CableDelay      "Cable Length:", the antenna cable in feet
//     Version         "Receiver Type:", 6, 8 or 12 channel
//     Settime         "Set Time:", HHMMSS for a receiver started cold
//     Setdate         "Set Date:", MMDDYY, the same
//     TimeMode        "Time Mode:", GPS or UTC; the one list that can be
//                     typed into ("Combo1" until an entry is chosen)
//     RlyMin, RlySec  the relay unit's four closure times ("VR-306K Relay"),
//                     minute and second, indices 0 to 3
//     Timedis         the label with the received date and time
//     SendButton      "SEND": the receiver's settings to the GPS receiver
//     SendTimes       "SEND TIMES": the closure times to the relay unit
//     Hide            "HIDE": the window to the tray
//     Frame1-3, Label1-11, Image1
//                     the group boxes, the captions, the picture (the
//                     control table only, no model control)
//   State (PanelState)
//     CommNum         the open port's number, 1 to 24
//     PortError       1 once a step of the latest port selection failed
//     Secctr          complete frames left until the next clock update
//     UpdateRate      frames from one clock update to the next (UpdateVal)
//     RxWindow        the last 23 characters received, newest in slot 22
//     TimeString, DateString
//                     the latest complete frame's time and date texts
//     Sign, Hr, Mn    the time zone's bytes for the receiver (TimeZone_Click)
//     OffsetBytes     the offset's bytes (EncodeOffset, on MilliOffset_Change)
//     CableBytes      the cable delay's bytes (EncodeCable, on
//                     CableDelay_Change)
//     CmdList         the receiver command bodies of the latest SEND, 1 to 9;
//                     SendCommand frames and writes one
//     TrayIcon        the tray icon's record: its tip "Velmara" and where
//                     its mouse messages go (Picture1)
//   Settings keys (core/settings_table.cpp: key, then its control)
//     Qorcomm         CommSel's port number
//     TZ              TimeZone's entry
//     Enabled, UpdatePeriod, MilliOffset, CableFeet, RecVersion, UtcMode,
//     Min0-Min3, Sec0-Sec3
//                     UpdateEnable, UpdateVal, MilliOffset, CableDelay,
//                     Version, TimeMode, RlyMin(0-3), RlySec(0-3)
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
