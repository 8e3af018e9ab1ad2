// imaging/model/mopipe.cpp — what every metaobject pipe shares.

#include "imaging/model/mopipe.h"

namespace vexa {

Error MOPipe::nextType(std::uint32_t& type)
{
    type = 0;
    Metaobj* next = nullptr;
    const Error e = getNext(next);
    if (!isError(e) && next)
        type = next->queryType();
    delete next;
    return e;
}

} // namespace vexa
