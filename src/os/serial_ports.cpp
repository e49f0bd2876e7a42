/*
 * Builds the serial-port listing by merging three sources into one map keyed on each device's
 * resolved real path: the facts an enumerator hands in, the links under <root>/serial/by-id, and
 * the devices that the lookup gives for Com1 to Com24. Because every source is resolved first, a
 * device reached through a link and through its own name ends up as one entry. Once the sources
 * are merged, each entry is tested for read-write access and for a lock file, and the list comes
 * out in device-path order. why_device_cannot_be_opened uses the user and group helpers to turn a
 * refused access into a reason and a fix, and listing_text renders the list for printing.
 */
#include "os/serial_ports.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "os/error_text.h"
#include "os/port_lock.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Follows every link to the real path. It gives the empty string when the path is missing or
// cannot be resolved, and each caller skips that, so a dangling by-id link or a ComN naming no
// device drops out of the listing.
std::string resolved(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

std::string group_name(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  // A gid with no group entry still reads in messages, as "gid 20".
  return entry ? entry->gr_name : "gid " + std::to_string(gid);
}

std::string user_name(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry ? entry->pw_name : "uid " + std::to_string(uid);
}

bool in_process_groups(gid_t gid) {
  // The effective gid is tested first because getgroups may leave it out of the supplementary
  // list.
  if (::getegid() == gid) return true;
  // Size 0 only asks for the count; the second call fills the vector, and only the `got` entries
  // it wrote are searched.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the user's account is in the group, as the group file says (a
// login after "adduser" brings the process into it).
bool account_in_group(uid_t uid, gid_t gid) {
  const passwd* account = ::getpwuid(uid);
  if (account == nullptr) return false;
  const std::string name = account->pw_name;
  const gid_t primary = account->pw_gid;
  // When 64 slots are too few, getgrouplist fails and sets `count` to the number needed, so the
  // second call gets exactly that room. After a success, `count` holds the number of entries
  // written.
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) return false;
  }
  return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

std::string lock_text(const std::string& device) {
  const std::string file = port_lock_file(device);
  // An empty name means no lock file applies to this device, so there is nothing to report.
  if (file.empty()) return {};
  const PortLock lock = read_port_lock(file);
  // For example "pid 812, user <name>", or just "pid 812" when the lock names no user.
  const std::string whose = "pid " + std::to_string(lock.pid) + (lock.user.empty() ? "" : ", user " + lock.user);
  switch (lock.holder) {
    case PortLock::Holder::none:
      return {};
    case PortLock::Holder::running:
      return "held by " + (lock.command.empty() ? std::string("another program") : lock.command) + " (" + whose +
             "): " + file;
    case PortLock::Holder::gone:
      return "left by " + whose + ", which no longer runs: " + file + " (Tarvel removes it when it opens the port)";
    case PortLock::Holder::unnamed:
      return "held by a lock file that names no program: " + file;
    case PortLock::Holder::not_a_file:
      return "kept closed by " + lock.kind + " that stands for its lock file: " + file;
    case PortLock::Holder::too_big:
      return "kept closed by a file of " + std::to_string(lock.size) + " bytes, far longer than a lock file: " + file;
  }
  // Reached only for a holder value outside the listed cases.
  return {};
}

// One merged device in the map; each source fills in the parts it knows.
struct Entry {
  ListedPort port;
  bool found = false;
};

}  // namespace

std::string why_device_cannot_be_opened(const std::string& device) {
  // Read and write are tested together; passing both means there is nothing to explain.
  if (::access(device.c_str(), R_OK | W_OK) == 0) return {};
  // errno is saved at once because the stat and name lookups below can overwrite it.
  const int error = errno;
  struct stat info {};
  // Errors other than a refusal, such as a missing device, are reported as their own text.
  if (error != EACCES && error != EPERM) return error_text(error);
  if (::stat(device.c_str(), &info) != 0) return error_text(errno);
  const std::string group = group_name(info.st_gid);
  // The group counts only if it may both read and write and is not gid 0. Otherwise only the owner
  // can open the device, so joining a group would not help.
  const bool group_may = (info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP) && info.st_gid != 0;
  if (!group_may) {
    return "permission denied: only " + user_name(info.st_uid) +
           " may open it (its group may not); ask the administrator to let the group dialout use it";
  }
  const std::string user = user_name(::geteuid());
  // The group file lists the account, but this process lacks the group, so the membership was
  // added after the session began.
  if (!in_process_groups(info.st_gid) && account_in_group(::geteuid(), info.st_gid)) {
    return "permission denied: " + user + " is in the group " + group +
           ", which may use it, but this session started before that: log out and in again";
  }
  return "permission denied: only the group " + group + " may use it. Fix: sudo adduser " + user + " " + group +
         ", then log out and in again";
}

std::vector<ListedPort> list_serial_ports(const std::vector<SerialDeviceFacts>& found, const std::string& device_root,
                                          const PortLookup& device_for_port) {
  std::map<std::string, Entry> by_device;
  for (const SerialDeviceFacts& facts : found) {
    const std::string device = resolved(facts.device);
    if (device.empty()) continue;
    // operator[] creates the entry the first time a device is seen.
    Entry& entry = by_device[device];
    entry.found = true;
    entry.port.description = facts.description;
    entry.port.manufacturer = facts.manufacturer;
    entry.port.serial_number = facts.serial_number;
  }
  // The lasting names, in the order of their names so that one device with
  // two of them always shows the same.
  std::error_code ec;
  std::vector<fs::path> links;
  // When by-id is missing, `ec` is set and the loop sees no entries instead of throwing.
  for (const auto& link : fs::directory_iterator(device_root + "/serial/by-id", ec)) links.push_back(link.path());
  std::sort(links.begin(), links.end());
  for (const fs::path& link : links) {
    const std::string device = resolved(link.string());
    if (device.empty()) continue;
    Entry& entry = by_device[device];
    // Links are sorted, so the first one in name order wins when a device has several.
    if (entry.port.lasting_name.empty()) entry.port.lasting_name = link.string();
  }
  // The mapped ones that are there; a ComN on a device that is not there
  // (the default /dev/ttyS<N-1> of a PC without it) lists nothing.
  for (int number = 1; number <= kPortNumbers; ++number) {
    const std::string name = device_for_port(number);
    const std::string device = resolved(name);
    if (device.empty()) continue;
    // The default name of a port that nothing maps is listed only when the
    // system found that device.
    const auto known = by_device.find(device);
    // For example, Com3 left at its default /dev/ttyS2 is dropped unless the enumerator or a by-id
    // link already named that device. A ComN mapped to any other existing name is always listed.
    if (known == by_device.end() && name == "/dev/ttyS" + std::to_string(number - 1)) continue;
    // The loop counts upward, so each device's numbers stay in ascending order.
    by_device[device].port.com_numbers.push_back(number);
  }
  std::vector<ListedPort> ports;
  // std::map visits devices in path order, which gives the listing a fixed order.
  for (auto& [device, entry] : by_device) {
    ListedPort port = std::move(entry.port);
    port.device = device;
    port.access_problem = why_device_cannot_be_opened(device);
    port.lock = lock_text(device);
    ports.push_back(std::move(port));
  }
  return ports;
}

std::string com_names(const std::vector<int>& numbers) {
  // A device that no ComN maps shows "none", so the Tarvel port row always prints.
  if (numbers.empty()) return "none";
  std::string text;
  for (const int number : numbers) {
    if (!text.empty()) text += ", ";
    text += "Com";
    text += std::to_string(number);
  }
  return text;
}

std::string listing_text(const std::vector<ListedPort>& ports, const std::string& settings) {
  std::string text;
  if (ports.empty()) {
    text = "No serial device found.\n";
  } else {
    text = "Serial devices (ComN as " + settings + " maps them):\n";
  }
  // Rows with empty values are left out. The port, access and lock rows never pass an empty value,
  // so they always print.
  const auto row = [&text](const char* label, const std::string& value) {
    if (!value.empty()) text += std::string("  ") + label + value + "\n";
  };
  for (const ListedPort& port : ports) {
    text += "\n" + port.device + "\n";
    row("lasting name:  ", port.lasting_name);
    row("description:   ", port.description);
    row("maker:         ", port.manufacturer);
    row("serial number: ", port.serial_number);
    row("Tarvel port:   ", com_names(port.com_numbers));
    row("access:        ", port.access_problem.empty() ? "this user may open it" : port.access_problem);
    row("lock file:     ", port.lock.empty() ? "none holds it" : port.lock);
  }
  text +=
      "\nTo give a device to a ComN, choose \"Serial ports\u2026\" in the menu of Tarvel's tray icon, or write\n"
      "[Ports] ComN=<lasting name> into " +
      settings + " while Tarvel is closed (man tarvel, SERIAL PORTS).\n";
  return text;
}

}  // namespace tarvel
