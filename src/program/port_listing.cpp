/*
 * Lists the serial devices that Qt Serial Port finds and pairs each with the ComN the settings map
 * onto it. It serves two callers. print_serial_ports reads the settings file on its own, without
 * writing, and prints the listing to standard output. serial_ports_of and give_device_to_port work
 * on the running ProgramParts: they read and change its settings store, then select the port in
 * the panel.
 */
#include "program/port_listing.h"

#include <QSerialPortInfo>
#include <cstdio>

#include "core/failure.h"
#include "os/file_durability.h"
#include "program/program_parts.h"

namespace tarvel {

std::vector<SerialDeviceFacts> serial_devices_found() {
  std::vector<SerialDeviceFacts> found;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    found.push_back({info.systemLocation().toStdString(), info.description().toStdString(),
                     info.manufacturer().toStdString(), info.serialNumber().toStdString()});
  }
  return found;
}

int print_serial_ports(const ProgramOptions& options) {
  const std::string path = settings_path_of(options);
  // Read as it is, without the store's repairs: a listing changes nothing.
  SmallFileRead file = read_small_regular_file(path, IniFileStore::kMaxFileBytes);
  // A file that is missing, unreadable or too large gives an empty document, so the listing still
  // prints with no mappings read from the file.
  const IniDocument settings =
      file.outcome == SmallFileRead::Outcome::read ? IniDocument(std::move(file.bytes)).readable_part() : IniDocument();
  const auto ports = list_serial_ports(serial_devices_found(), options.device_root,
                                       [&settings](int number) { return device_for_port(settings, number); });
  const std::string text = listing_text(ports, path);
  std::fputs(text.c_str(), stdout);
  // The exit status is 1 when standard output cannot be flushed, as when it is a closed pipe.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::vector<ListedPort> serial_ports_of(ProgramParts& parts) {
  return list_serial_ports(serial_devices_found(), parts.options.device_root,
                           [&parts](int number) { return parts.settings_file.device_for_port(number); });
}

std::string give_device_to_port(ProgramParts& parts, int number, const ListedPort& port) {
  std::string problem;
  try {
    parts.settings_file.map_port(number, port.name_to_store());
  } catch (const Failure& failure) {
    // In effect for this run all the same.
    problem = "Com" + std::to_string(number) + " stands for " + port.name_to_store() +
              " until Tarvel ends, but that could not be saved: " + failure.description();
  }
  // This runs whether or not the save worked, so the port opens for this run either way. The index
  // is number minus one, so Com3 selects list index 2.
  parts.panel.controls.CommSel.set_list_index(number - 1);
  return problem;
}

}  // namespace tarvel
