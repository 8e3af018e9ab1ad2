// integration/office/tests/officemenus.h — where a test office shows a menu
// of its menu bars, or an entry of that menu, as a person finds them.
#pragma once

#include "integration/office/tests/officeprocess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include <array>
#include <sstream>
#include <string>

namespace qantest {

// Left, top, width and height of the menu (or its entry) on the screen, from
// what the office tells accessibility tools (where.py), all 0 when not
// shown. A look that the office keeps waiting (a question open in it) ends
// after 20 seconds with nothing; one that ends by a signal is a fault of the
// look, told as such.
inline std::array<int, 4> whereInTheOffice(int port, const std::string& menu, const std::string& entry = {})
{
    int status = 0;
    std::istringstream numbers(run("timeout 20 /usr/bin/python3 " QAN_OFFICE_TEST_DATA "/where.py " +
                                       std::to_string(port) + " '" + menu + "' '" + entry + "'",
                                   &status));
    // timeout passes on the look's end by a signal as 128 and the signal.
    const int signal = WIFEXITED(status) && WEXITSTATUS(status) > 128 ? WEXITSTATUS(status) - 128 : 0;
    EXPECT_TRUE(signal != SIGSEGV && signal != SIGBUS && signal != SIGABRT)
        << "the look at the office's menu " << menu << " ended by signal " << signal;
    std::array<int, 4> out{};
    char comma = 0;
    numbers >> out[0] >> comma >> out[1] >> comma >> out[2] >> comma >> out[3];
    return out;
}

} // namespace qantest
