/*
 * Maps a control's window name to its model control by linear search: first the fixed names, then
 * the indexed relay lists written with the index in parentheses, and nullptr for any other name.
 */
#include "core/control_panel.h"

#include <string>
#include <utility>

namespace tarvel {

Control* find_control(Controls& c, std::string_view name) {
  const std::pair<std::string_view, Control*> named[] = {
      {"CommSel", &c.CommSel},           {"UpdateVal", &c.UpdateVal},
      {"UpdateEnable", &c.UpdateEnable}, {"TimeZone", &c.TimeZone},
      {"MilliOffset", &c.MilliOffset},   {"CableDelay", &c.CableDelay},
      {"Version", &c.Version},           {"Settime", &c.Settime},
      {"Setdate", &c.Setdate},           {"TimeMode", &c.TimeMode},
      {"Timedis", &c.Timedis},           {"SendButton", &c.SendButton},
      {"SendTimes", &c.SendTimes},       {"Hide", &c.Hide},
      {"Picture1", &c.Picture1},
  };
  for (const auto& [control_name, control] : named)
    if (control_name == name) return control;
  // One loop serves both relay lists, relying on RlyMin and RlySec both holding four entries.
  for (std::size_t i = 0; i < c.RlyMin.size(); ++i) {
    // Built by appending: GCC 12 at -O3 warns (-Wrestrict, a false
    // positive) on "(" + std::to_string(i), which inserts at the front.
    std::string index = "(";
    index += std::to_string(i);
    index += ')';
    // Exact match only: "RlyMin(2)" finds entry 2, while "RlyMin(02)" or "RlyMin (2)" find
    // nothing.
    if (name == "RlyMin" + index) return &c.RlyMin[i];
    if (name == "RlySec" + index) return &c.RlySec[i];
  }
  return nullptr;
}

}  // namespace tarvel
