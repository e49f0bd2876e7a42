/*
 * Finds whether the locale's date format puts the day or the month first, going by the first day
 * or month conversion met; the month first when none is found or the locale cannot be had.
 */
#include "os/date_conventions.h"

#include <langinfo.h>
#include <locale.h>

namespace tarvel {

DayMonthOrder order_of_date_format(std::string_view format) {
  for (std::size_t k = 0; k + 1 < format.size(); ++k) {
    if (format[k] != '%') continue;
    std::size_t at = k + 1;
    // Flags, a width and the E and O modifiers come before the conversion.
    while (at < format.size() && std::string_view("-_0^#123456789EO").find(format[at]) != std::string_view::npos) ++at;
    if (at == format.size()) break;
    switch (format[at]) {
      case 'd':
      case 'e':
        return DayMonthOrder::day_first;
      case 'm':
      case 'b':
      case 'B':
      case 'h':
      case 'D':  // %m/%d/%y
      case 'F':  // %Y-%m-%d
        return DayMonthOrder::month_first;
      default:
        break;
    }
    // Skips past the conversion, so "%%d" reads as a literal percent and a d, not as a day.
    k = at;
  }
  return DayMonthOrder::month_first;
}

DayMonthOrder date_conventions_order() {
  const locale_t conventions = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (conventions == static_cast<locale_t>(nullptr)) return DayMonthOrder::month_first;
  const DayMonthOrder order = order_of_date_format(nl_langinfo_l(D_FMT, conventions));
  // The format text belongs to the locale, so it is read before the locale is freed.
  freelocale(conventions);
  return order;
}

}  // namespace tarvel
