#include "core/control_panel.h"

#include <string>
#include <utility>

namespace tarvel {

Control* find_control(Controls& c, std::string_view name) {
  const std::pair<std::string_view, Control*> named[] = {
      {"CommSel", &c.CommSel},       {"UpdateVal", &c.UpdateVal},   {"UpdateEnable", &c.UpdateEnable},
      {"TimeZone", &c.TimeZone},     {"MilliOffset", &c.MilliOffset}, {"CableDelay", &c.CableDelay},
      {"Version", &c.Version},       {"Settime", &c.Settime},       {"Setdate", &c.Setdate},
      {"TimeMode", &c.TimeMode},     {"Timedis", &c.Timedis},       {"SendButton", &c.SendButton},
      {"SendTimes", &c.SendTimes},   {"Hide", &c.Hide},             {"Picture1", &c.Picture1},
  };
  for (const auto& [control_name, control] : named)
    if (control_name == name) return control;
  for (std::size_t i = 0; i < c.RlyMin.size(); ++i) {
    const std::string index = "(" + std::to_string(i) + ")";
    if (name == "RlyMin" + index) return &c.RlyMin[i];
    if (name == "RlySec" + index) return &c.RlySec[i];
  }
  return nullptr;
}

}  // namespace tarvel
