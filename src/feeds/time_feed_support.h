#pragma once
// What the feeds to the time service share: who may own what a feed writes
// into, and how a refusal names an account and a mode.
#include <sys/types.h>

#include <string>

namespace tarvel {

// Whether a socket or segment owned (or made) by `uid` is one only the time
// service and Tarvel may hand out: root's, the user's Tarvel runs as, or the
// time service's own account ("_chrony", "chrony", "ntp", "ntpsec"), which
// counts as root's since the daemon runs as it.
bool trusted_owner(uid_t uid);

// "user tarvel (uid 61802)", or "uid 61802" for a number without an account.
std::string account_of(uid_t uid);
// The account Tarvel runs as, for the advice in a Failure.
std::string running_account();

// "0660": the permission bits of a mode, as chmod and ipcs take them.
std::string mode_text(unsigned mode);

// What a refusal sends the user to read: a section of the man page, which an
// installed Tarvel has.
inline constexpr char kManSection[] = "TIME SERVICE";
inline std::string trust_advice() { return std::string("as ") + kManSection + " in \"man tarvel\" shows"; }

}  // namespace tarvel
