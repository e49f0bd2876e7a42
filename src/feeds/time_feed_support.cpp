#include "feeds/time_feed_support.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

namespace tarvel {

bool trusted_owner(uid_t uid) {
  if (uid == 0 || uid == ::geteuid()) return true;
  // Debian's chronyd runs as _chrony, Fedora's as chrony; ntpd and ntpsec
  // as ntp or ntpsec.
  for (const char* name : {"_chrony", "chrony", "ntp", "ntpsec"}) {
    const passwd* account = ::getpwnam(name);
    if (account != nullptr && account->pw_uid == uid) return true;
  }
  return false;
}

std::string account_of(uid_t uid) {
  const passwd* account = ::getpwuid(uid);
  const std::string number = "uid " + std::to_string(uid);
  return account != nullptr ? "user " + std::string(account->pw_name) + " (" + number + ")" : number;
}

std::string running_account() { return account_of(::geteuid()); }

std::string mode_text(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

}  // namespace tarvel
