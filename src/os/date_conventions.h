#pragma once
// The order in which the user's date conventions (the locale's LC_TIME)
// write day and month: the last resort for reading a master clock's date
// that reads both ways.
#include <string_view>

#include "core/calendar.h"

namespace tarvel {

// The order of a date format of the C library (nl_langinfo(D_FMT)):
// "%m/%d/%y" and "%Y-%m-%d" write the month first, "%d.%m.%Y" and
// "%d %b %Y" the day; a format that names neither writes the month first.
DayMonthOrder order_of_date_format(std::string_view format);

// The order of the user's LC_TIME, as LC_ALL, LC_TIME and LANG choose it;
// the month first when the locale cannot be had.
DayMonthOrder date_conventions_order();

}  // namespace tarvel
