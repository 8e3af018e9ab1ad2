// imaging/api/export.h — the root of every object the toolkit hands out, the
// handle check, and the notifiers that carry client callbacks.
//
// Each exported object is entered in the process's table of live objects
// when it is made; its handle is that entry's id, so a handle of an object
// that is gone, or one never handed out, finds nothing. Objects take their
// memory from the toolkit's memory library; `new` yields null when there is
// none, and constructors never throw: they leave a failure in the object's
// pending error.
#pragma once

#include "imaging/api/vexaapi.h"
#include "imaging/foundation/vexaerr.h"

#include <cstddef>
#include <cstdint>

namespace vexa {

class Export {
public:
    explicit Export(std::uint32_t kind);
    virtual ~Export();
    Export(const Export&) = delete;
    Export& operator=(const Export&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory) noexcept;

    std::uint32_t kind() const { return kind_; }
    SimHandle handle() const { return handle_; }

    // True when the object's kind, or one of the kinds above it, is kind.
    static bool isKindOf(const Export* object, std::uint32_t kind);
    static bool kindIsKindOf(std::uint32_t own, std::uint32_t kind);
    // The live object of a handle, or null.
    static Export* fromHandle(SimHandle handle);

private:
    std::uint32_t kind_;
    SimHandle handle_ = 0;
};

// The notifiable exported object, root of the interface's classes.
class ExportNfy : public Export {
public:
    using Export::Export;
    // An event from another object; with flag set the receiver owns data.
    // This default refuses a null data (bad argument) and destroys an owned
    // data as an exported object.
    virtual Error notify(std::uint32_t event, void* data, bool flag);
};

// The client's callback and registration record live with the interface.
using ::SimNotificationRecord;
using ::SimNotifyCallback;

// The data of the two-word events.
struct NotifyPair {
    std::uintptr_t first;
    std::uintptr_t second;
};

class NLStr;
class Resource;
// The data of event 5: a resource to locate by name, and where the one who
// finds it puts the object, which the asker takes over. The slot stays
// inside the toolkit: a client is handed a place for a handle instead.
struct NotifyNameRequest {
    const NLStr* name;
    Resource** outputSlot;
};

class Notifier : public ExportNfy {
public:
    Notifier(std::uint32_t event, SimNotifyCallback callback, std::uintptr_t userData, bool ownsUserData);
    ~Notifier() override;

    std::uint32_t event() const { return event_; }
    std::uintptr_t userData() const { return userData_; }
    // Calls the client for its own event only (another is a bad argument);
    // with flag set it then releases data as object memory.
    Error notify(std::uint32_t event, void* data, bool flag) override;

    // The notifier a registration type stands for: document record types 0,
    // 1, 3 and 5 give events 2, 1, 3 and 5; null for an unknown type.
    static Notifier* fromDocumentRecord(const SimNotificationRecord& record);
    // The page registration's events 4, 5, 6 and 8; null for another.
    static Notifier* forPageEvent(std::uint32_t event, SimNotifyCallback callback, std::uintptr_t userData,
                                  bool ownsUserData);

private:
    Error askClient(const NotifyNameRequest* request) const;

    std::uint32_t event_;
    SimNotifyCallback callback_;
    std::uintptr_t userData_;
    bool ownsUserData_;
};

} // namespace vexa
