// viewer/dialogs/dispatchdriver.h — the viewer's side of an automation
// object of another program: the object's IDispatch, its members found by
// name and called as methods, their results converted. A call the object
// fails throws DispatchError with the object's code and texts.
#pragma once

#include "platform/com.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace viewer {

using plat::DISPID;
using plat::DISPID_UNKNOWN;

class DispatchError : public std::runtime_error {
public:
    DispatchError(HRESULT code, const std::string& what) : std::runtime_error(what), code_(code) {}
    HRESULT code() const noexcept { return code_; }

private:
    HRESULT code_;
};

class DispatchDriver {
public:
    DispatchDriver() = default;
    virtual ~DispatchDriver() { ReleaseDispatch(); }
    DispatchDriver(const DispatchDriver&) = delete;
    DispatchDriver& operator=(const DispatchDriver&) = delete;

    // Takes the interface; with autoRelease it is released with the driver.
    void AttachDispatch(IDispatch* dispatch, bool autoRelease) noexcept;
    // Releases the interface when the driver owns it, and forgets it.
    void ReleaseDispatch() noexcept;
    // A new object of the ProgID's class, asked for IDispatch. The failure's
    // code when none could be made.
    HRESULT CreateDispatch(const char* progId) noexcept;
    IDispatch* Dispatch() const noexcept { return dispatch_; }

    // The id the object answers for the name (DISPID_UNKNOWN when it knows
    // none); throws DispatchError when there is no object.
    DISPID IdOfName(const char* name) const;
    // Calls the member as a method; arguments in their natural order. The
    // result as the object gave it.
    plat::Variant Invoke(DISPID id, std::vector<plat::Variant> arguments = {}) const;
    // The same, with the result converted (DispatchError when it cannot be).
    bool InvokeBool(DISPID id, std::vector<plat::Variant> arguments = {}) const;
    std::int32_t InvokeLong(DISPID id, std::vector<plat::Variant> arguments = {}) const;
    // An object result, with one reference for the caller; null for none.
    IDispatch* InvokeObject(DISPID id, std::vector<plat::Variant> arguments = {}) const;

private:
    IDispatch* dispatch_ = nullptr;
    bool autoRelease_ = false;
};

// Binds every id of the list still at -1 through the driver.
struct DispatchName {
    const char* name;
    DISPID* id;
};
void bindDispatchNames(const DispatchDriver& driver, const std::vector<DispatchName>& names);

} // namespace viewer
