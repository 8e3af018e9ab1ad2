// platform/connpoint.h — outgoing interfaces: an object offers a connection
// point per event interface, callers advise their sinks on it and get a
// cookie back, and the object raises each event by calling Invoke on every
// sink, in the order they were advised, with the arguments last first.
//
// A ConnectionPoint lives inside the object that offers it and counts its
// references on that object, so a sink's holder keeps the object alive.
// Sinks are held (one reference each) until they are unadvised or the point
// goes. Any thread may advise, unadvise and raise; raising calls the sinks
// on the raising thread, outside the point's lock, so a sink may unadvise
// itself or others while it is called.
//
// Enumerating connections or points is not offered (E_NOTIMPL).
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace plat {

inline constexpr HRESULT CONNECT_E_NOCONNECTION = hresult(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hresult(0x80040202);

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct QAN_EXPORT IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // A sink that offers the point's interface (or IDispatch); its cookie.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct QAN_EXPORT IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    // The point of the event interface iid; CONNECT_E_NOCONNECTION for none.
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

inline constexpr IID IID_IConnectionPoint = guidLiteral("{B196B286-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPointContainer = guidLiteral("{B196B284-BAB4-101A-B69C-00AA00341D07}");

class QAN_EXPORT ConnectionPoint final : public IConnectionPoint {
public:
    // owner: the object the point belongs to (its IUnknown counts for the
    // point) and, as container, what GetConnectionPointContainer hands out.
    ConnectionPoint(REFIID events, IUnknown* owner, IConnectionPointContainer* container) noexcept;
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    // Calls member on every sink in advise order; args are given in the
    // member's order (first argument first) and copied for each sink. A
    // sink's failure does not stop the walk. The number of sinks called.
    std::size_t raise(DISPID member, const VARIANT* args = nullptr, UINT count = 0) noexcept;
    std::size_t sinkCount() const;
    // Lets every sink go (the owner's teardown).
    void unadviseAll() noexcept;

private:
    struct Sink {
        DWORD cookie;
        IDispatch* dispatch;
    };
    IID events_;
    IUnknown* owner_;
    IConnectionPointContainer* container_;
    mutable std::mutex lock_;
    std::vector<Sink> sinks_;
    DWORD nextCookie_ = 1;
};

} // namespace plat
