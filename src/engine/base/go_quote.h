// A text between double quotation marks in the way Go quotes strings: tab, line feed, carriage return, the
// quotation mark and the backslash as two-character escapes, every other control character (below 32, and
// 127) as \x and two lower-case hexadecimal digits, everything else unchanged. Used where a name or an id is
// shown to a reader as a JSON string.
#pragma once

#include <string>
#include <string_view>

namespace quv::text {

enum class DeleteByte { escaped, kept };

// `kept` leaves 127 as it is: the form of configuration strings on a command line, which escape only the
// controls below 32.
std::string goQuote(std::string_view utf8, DeleteByte del = DeleteByte::escaped);

}  // namespace quv::text
