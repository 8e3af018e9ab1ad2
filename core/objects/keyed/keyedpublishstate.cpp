// core/objects/keyed/keyedpublishstate.cpp — the keyed text of a publish state.

#include "core/objects/keyed/publishforms.h"

#include <cstring>

namespace {

enum PublishStateTag : LONG {
    kTagValue8 = 440,
    kTagValue12 = 441,
    kTagValue4 = 442,
    kTagValue0 = 443,
    kTagText = 444,
};

} // namespace

HRESULT publishStateWrite(char* text, std::size_t size, const PublishState& state)
{
    if (text && size)
        std::memset(text, 0, size);
    KeyedTextWriter out(text, size);
    out.number(kTagValue8, state.dwValue8);
    out.number(kTagValue12, state.dwValue12);
    out.number(kTagValue4, state.dwValue4);
    out.number(kTagValue0, state.dwValue0);
    out.text(kTagText, state.achText);
    return out.result();
}

void publishStateRead(PublishState& state, std::string_view text)
{
    dataObjForEachField(
        text,
        [&](LONG tag, std::string_view value) {
            switch (tag) {
            case kTagValue8: dataObjStoreNumber(state.dwValue8, value); break;
            case kTagValue12: dataObjStoreNumber(state.dwValue12, value); break;
            case kTagValue4: dataObjStoreNumber(state.dwValue4, value); break;
            case kTagValue0: dataObjStoreNumber(state.dwValue0, value); break;
            case kTagText: dataObjStoreText(state.achText, value); break;
            default: break;
            }
        },
        kPublishStateTextSize);
}
