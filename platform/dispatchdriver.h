// platform/dispatchdriver.h — the client's side of another program's
// automation object: its IDispatch, its members found by name (each id looked
// up once and kept) and called as methods, their results converted. A call
// the object fails throws DispatchError with the object's code and text.
//
//     class Server : public plat::DispatchDriver {
//     public:
//         bool Ready() { return call(readyId_, "Ready", plat::VT_BOOL).boolVal != 0; }
//     private:
//         plat::DISPID readyId_ = plat::DISPID_UNKNOWN;
//     };
#pragma once

#include "platform/export.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

// A call that failed: the object's own code (the call's result when the
// object gave none) and its description (a text of ours when it gave none).
class QAN_EXPORT DispatchError : public std::runtime_error {
public:
    DispatchError(HRESULT code, const std::string& what) : std::runtime_error(what), code_(code) {}
    HRESULT code() const noexcept { return code_; }

private:
    HRESULT code_;
};

class QAN_EXPORT DispatchDriver {
public:
    DispatchDriver() noexcept = default;
    // Takes the interface; with autoRelease it is released with the driver.
    DispatchDriver(IDispatch* dispatch, bool autoRelease) noexcept : dispatch_(dispatch), autoRelease_(autoRelease) {}
    virtual ~DispatchDriver() { ReleaseDispatch(); }
    DispatchDriver(const DispatchDriver&) = delete;
    DispatchDriver& operator=(const DispatchDriver&) = delete;

    // Takes the interface in place of the one held (released when owned).
    void AttachDispatch(IDispatch* dispatch, bool autoRelease) noexcept;
    // Releases the interface when the driver owns it, and forgets it.
    void ReleaseDispatch() noexcept;
    // A new object of the ProgID's class, asked for IDispatch and owned by
    // the driver. The failure's code when none could be made.
    HRESULT CreateDispatch(const char* progId) noexcept;
    IDispatch* Dispatch() const noexcept { return dispatch_; }
    bool autoRelease() const noexcept { return autoRelease_; }

    // The id the object answers for the name (DISPID_UNKNOWN when it knows
    // none); DispatchError when there is no object.
    DISPID IdOfName(const char* name) const;
    // Looks the name's id up into cache while that is DISPID_UNKNOWN, so a
    // member the object did not know is asked for again next time.
    void bind(DISPID& cache, const char* name) const;

    // Calls the member as a method; arguments in their natural order. The
    // result as the object gave it.
    Variant Invoke(DISPID id, std::vector<Variant> arguments = {}) const;
    // The same, with the result converted (DispatchError when it cannot be).
    bool InvokeBool(DISPID id, std::vector<Variant> arguments = {}) const;
    std::int32_t InvokeLong(DISPID id, std::vector<Variant> arguments = {}) const;
    // An object result, with one reference for the caller; null for none.
    IDispatch* InvokeObject(DISPID id, std::vector<Variant> arguments = {}) const;

protected:
    // Calls the member by name as a method with the arguments in order (a
    // by-reference one comes back as the object left it), binding its id
    // into cache first; the result as resultType (VT_EMPTY: none asked;
    // VT_DISPATCH: an empty result is a null object).
    Variant call(DISPID& cache, const char* name, VARTYPE resultType, std::initializer_list<VARIANT*> arguments = {});
    void setAutoReleaseFlag(bool autoRelease) noexcept { autoRelease_ = autoRelease; }
    // Hands the pointer over: this driver will release nothing.
    void giveUp() noexcept { autoRelease_ = false; }

    LCID locale_ = 0;

private:
    // Invokes with the arguments already last first; throws DispatchError
    // naming the member (or its id when name is null).
    void invoke(DISPID id, const char* name, VARIANT* lastFirst, UINT count, VARIANT* result) const;

    IDispatch* dispatch_ = nullptr;
    bool autoRelease_ = false;
};

// Dispatch ids not yet looked up.
template <std::size_t N>
constexpr std::array<DISPID, N> unknownIds()
{
    std::array<DISPID, N> ids{};
    ids.fill(DISPID_UNKNOWN);
    return ids;
}

// Binds every id of the list still at DISPID_UNKNOWN through the driver.
struct DispatchName {
    const char* name;
    DISPID* id;
};
QAN_EXPORT void bindDispatchNames(const DispatchDriver& driver, const std::vector<DispatchName>& names);

} // namespace plat
