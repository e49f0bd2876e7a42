#pragma once
// Outside texts (what the master clock sent, what a settings file holds) as
// messages quote them: in double quotes, with every control character made
// visible ("\x1b", "\x0d", DEL and the 8-bit controls too), so that what came
// in can neither steer a terminal nor break a message's lines.
#include <string>
#include <string_view>

namespace tarvel {

std::string quoted(std::string_view text);

}  // namespace tarvel
