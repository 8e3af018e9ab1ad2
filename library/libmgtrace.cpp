// library/libmgtrace.cpp — the library manager's trace log.

#include "library/libmgtrace.h"

namespace libmg {

QanTraceLog& trace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanLibMg");   // kept for the life of the process
    return *log;
}

} // namespace libmg
