/*
 * Builds the entries, each a text and a number, of the panel's drop-down lists, and fill_lists
 * loads them into the controls.
 */
#include "panel/lists.h"

#include <cstdio>
#include <string>

#include "core/control_panel.h"

namespace tarvel {

std::vector<ListEntry> comm_sel_entries() {
  std::vector<ListEntry> entries;
  // Com1 to Com24, each carrying its own port number as its value.
  for (int port = 1; port <= 24; ++port) entries.push_back({"Com" + std::to_string(port), port});
  return entries;
}

std::vector<ListEntry> time_zone_entries() {
  // Ten entries carry a region name, with the blanks exactly as shown.
  static const char* const kTexts[49] = {"-12",
                                         "-11.5",
                                         "-11",
                                         "-10.5",
                                         "-10      (Hawaii)",
                                         "-9.5",
                                         "-9",
                                         "-8.5",
                                         "-8        (Pacific)",
                                         "-7.5",
                                         "-7        (Mountain)",
                                         "-6.5",
                                         "-6        (Central)",
                                         "-5.5",
                                         "-5        (Eastern)",
                                         "-4.5",
                                         "-4        (Atlantic)",
                                         "-3.5",
                                         "-3",
                                         "-2.5",
                                         "-2",
                                         "-1.5",
                                         "-1",
                                         "-0.5",
                                         "0         (UTC)",
                                         "+0.5",
                                         "+1",
                                         "+1.5",
                                         "+2",
                                         "+2.5",
                                         "+3",
                                         "+3.5",
                                         "+4",
                                         "+4.5",
                                         "+5",
                                         "+5.5",
                                         "+6",
                                         "+6.5",
                                         "+7",
                                         "+7.5",
                                         "+8       (W. Australia)",
                                         "+8.5",
                                         "+9",
                                         "+9.5    (C. Australia)",
                                         "+10     (E. Australia)",
                                         "+10.5",
                                         "+11",
                                         "+11.5",
                                         "+12"};
  std::vector<ListEntry> entries;
  // The value is the index minus 24, which counts half hours. "-12" at index 0 carries -24, "0
  // (UTC)" at index 24 carries 0, and "+12" at index 48 carries 24.
  for (int k = 0; k < 49; ++k) entries.push_back({kTexts[k], k - 24});
  return entries;
}

// The receiver types carry 0, 1 and 2 in list order.
std::vector<ListEntry> version_entries() { return {{"6 Channel", 0}, {"8 Channel", 1}, {"12 Channel", 2}}; }

std::vector<ListEntry> time_mode_entries() { return {{"GPS", 0}, {"UTC", 0}}; }

std::vector<ListEntry> relay_entries() {
  std::vector<ListEntry> entries;
  for (int k = 0; k < 60; ++k) {
    char text[12];  // room for any int: the compiler cannot see that k stays below 60
    // Two digits with a leading zero, so 5 gives "05"; the value keeps the plain number.
    std::snprintf(text, sizeof text, "%02d", k);
    entries.push_back({text, k});
  }
  return entries;
}

void fill_lists(Controls& controls) {
  controls.CommSel.set_entries(comm_sel_entries());
  controls.TimeZone.set_entries(time_zone_entries());
  controls.Version.set_entries(version_entries());
  controls.TimeMode.set_entries(time_mode_entries());
  // The starting text is set after the entries; it is the same "Combo1" caption the control table
  // gives TimeMode.
  controls.TimeMode.set_text("Combo1");
  // Each of the four MIN and four SEC lists gets its own list of minutes or seconds from 00 to 59.
  for (auto& list : controls.RlyMin) list.set_entries(relay_entries());
  for (auto& list : controls.RlySec) list.set_entries(relay_entries());
}

}  // namespace tarvel
