#pragma once
// Outside texts (what the master clock sent, what a settings file holds) as
// messages quote them: in double quotes, with every control character made
// visible ("\x1b", "\x0d", DEL and the 8-bit controls too), so that what came
// in can neither steer a terminal nor break a message's lines. Letters
// written in UTF-8 ("/dev/serial/by-id/...-ü") stay as they are; a byte
// that is not part of well-formed UTF-8 is shown as "\xe9", so that every
// message is valid UTF-8 (the journal keeps it as text).
#include <string>
#include <string_view>

namespace tarvel {

std::string quoted(std::string_view text);
// The same text with its control characters made visible, without the
// quotes: for a name that reads as part of a sentence, such as a device's
// path in "Com1 (/dev/ttyS0)".
std::string visible(std::string_view text);
// A text as the controls and the settings hold it (8-bit, Latin-1: "18\xe9"
// is "18é"), quoted the same way.
std::string quoted_latin1(std::string_view text);

}  // namespace tarvel
