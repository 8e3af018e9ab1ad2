// interfaces/vyxdmsresults.h — what a library driver's request gives when
// its server did not answer, as the commands and the desktop read it.
//
// None listens at the address (the request never reached the server), none
// answered in time, or the person cancelled the wait. A server that was not
// reached did nothing; one that was reached but did not answer may have done
// what was asked.
#pragma once

#include "platform/types.h"

inline constexpr HRESULT kServerUnreachable = plat::hresult(0x80044D06);
inline constexpr HRESULT kServerSilent = plat::hresult(0x80044D07);
inline constexpr HRESULT kRequestCancelled = plat::hresult(0x80044D08);

inline constexpr bool serverNotReached(HRESULT hr) noexcept { return hr == kServerUnreachable; }
inline constexpr bool serverDidNotAnswer(HRESULT hr) noexcept
{
    return hr == kServerUnreachable || hr == kServerSilent || hr == kRequestCancelled;
}
