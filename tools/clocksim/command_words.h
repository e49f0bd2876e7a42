#pragma once
// What a receiver command of the configuration batch says, in words:
//   "Ab" ff 05 00                -> "time zone -5:00"
//   "Ay" 23 c3 46 00             -> "offset +400 ms (600000000 ns)"
//   "Gb" 01 01 07 d5 00 00 00 ff 05 00
//        -> "set date 01-01-2005, set time 00:00:00, time zone -5:00"
// Values that Tarvel never sends are named as such rather than guessed at.
#include <string>
#include <string_view>

namespace tarvel::clocksim {

// `payload` holds the payload bytes of the id (as many as payload_length()
// gives). An id not in use gives "".
std::string receiver_command_words(std::string_view id, std::string_view payload);

}  // namespace tarvel::clocksim
