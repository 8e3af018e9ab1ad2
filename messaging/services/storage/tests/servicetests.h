// messaging/services/storage/tests/servicetests.h — what the storage and
// awareness tests share: the bytes written into a buffer as hex, and the
// toolkit's trace log as it stands.
#pragma once

#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/ozmirt.h"
#include "messaging/toolkit/tests/support.h"

#include <fstream>
#include <sstream>
#include <string>

namespace prly::test {

inline std::string narrow(const std::u16string& s) { return OzmiRcString(s).c_str(); }

inline std::string writtenHex(const OzmiNdr& w) { return hex(w.data(), w.offset()); }

inline std::string traceLog()
{
    std::ifstream in(programFolder() + "logs/QanPrly.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace prly::test
