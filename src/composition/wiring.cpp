/*
 * Gives each control event and each port, link and timing callback a lambda that calls its handler
 * with the panel. Every lambda captures the panel's address, not a copy, so the panel must stay
 * put and outlive whatever holds these callbacks. The key-press lambdas pass the typed code on and
 * return the handler's answer.
 */
#include "composition/wiring.h"

#include <string>

#include "core/control_panel.h"
#include "link/clock_update.h"
#include "link/port_selection.h"
#include "link/receive_handler.h"
#include "panel/key_filters.h"
#include "panel/save_handlers.h"
#include "panel/time_display.h"
#include "panel/tray.h"
#include "receiver/config_batch.h"
#include "receiver/encoders.h"
#include "relay/relay_message.h"
#include "timing/frame_timing.h"

namespace tarvel {

void wire_handlers(ControlPanel& panel) {
  Controls& c = panel.controls;
  ControlPanel* p = &panel;

  c.CommSel.on_click = [p] { CommSel_Click(*p); };

  c.UpdateVal.on_change = [p] { UpdateVal_Change(*p); };
  c.UpdateVal.on_key_press = [p](int code) { return UpdateVal_KeyPress(*p, code); };
  c.UpdateEnable.on_click = [p] { UpdateEnable_Click(*p); };

  c.TimeZone.on_click = [p] { TimeZone_Click(*p); };
  c.MilliOffset.on_change = [p] { MilliOffset_Change(*p); };
  c.MilliOffset.on_key_press = [p](int code) { return MilliOffset_KeyPress(*p, code); };
  c.CableDelay.on_change = [p] { CableDelay_Change(*p); };
  c.CableDelay.on_key_press = [p](int code) { return CableDelay_KeyPress(*p, code); };
  c.Version.on_click = [p] { Version_Click(*p); };
  c.TimeMode.on_click = [p] { TimeMode_Click(*p); };

  c.SendButton.on_click = [p] { SendButton_Click(*p); };
  c.SendTimes.on_click = [p] { SendTimes_Click(*p); };
  c.Hide.on_click = [p] { Hide_Click(*p); };
  c.Picture1.on_mouse_move = [p](double x_twips) { Picture1_MouseMove(*p, x_twips); };
  c.Timedis.on_double_click = [p] { Timedis_DblClick(*p); };

  // The port is reached through io by reference and is not a member of the panel, so its callbacks
  // can outlive the panel; they must be replaced or dropped before the panel goes.
  panel.io.port.on_comm = [p] { MSComm1_OnComm(*p); };
  // What the link hands the timing, and the seconds.
  panel.on_complete_frame = [p](const CompleteFrame& frame) { record_frame(*p, frame); };
  panel.on_frame_test_failed = [p] { record_failed_frame_test(*p); };
  panel.on_link_problem = [p](const std::string& why) { record_link_problem(*p, why); };
  // Driven by the once-a-second tick rather than by arriving characters, so the check still runs
  // when the stream has stopped.
  panel.on_second = [p] { check_frames_still_come(*p); };
  panel.io.port.on_reopened = [p] { port_reopened(*p); };
}

}  // namespace tarvel
