// server/host/passwordline.cpp — the password line of standard input.

#include "server/host/passwordline.h"

#include <algorithm>

namespace qanhost {

PasswordLine readPasswordLine(std::istream& in, std::size_t longest)
{
    PasswordLine line;
    // One character more than the longest may be the CR of a CR LF.
    for (std::istream::int_type c; (c = in.get()) != std::istream::traits_type::eof() && c != '\n';) {
        if (line.password.size() > longest) {
            line.tooLong = true;
            break;
        }
        line.password.push_back(static_cast<char>(c));
    }
    if (!line.tooLong && !line.password.empty() && line.password.back() == '\r')
        line.password.pop_back();
    if (line.password.size() > longest)
        line.tooLong = true;
    if (line.tooLong) {
        std::fill(line.password.begin(), line.password.end(), '\0');
        line.password.clear();
    }
    return line;
}

}  // namespace qanhost
