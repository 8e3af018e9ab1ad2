// imaging/api/export.cpp — exported objects, handles and notifiers.

#include "imaging/api/export.h"

#include "imaging/foundation/str.h"
#include "imaging/model/resource.h"
#include "platform/slot.h"

#undef VEXA_UNIT
#define VEXA_UNIT "export"

namespace vexa {

namespace {

constexpr const char* kNotifierUnit = "simtevnt";
constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

constexpr plat::slots::Tag kExportTag = plat::slots::tagOf<Export>();

std::uint32_t parentOf(std::uint32_t kind)
{
    switch (kind) {
    case kSimKindPage: return kSimKindResource;
    case kSimKindImage:
    case kSimKindPresText:
    case kSimKindResourceRef:
    case kSimKindGraphic: return kSimKindPresObject;
    case kSimKindPresObject: return kSimKindResource;
    case kSimKindFileSource:
    case kSimKindBufferSource:
    case kSimKindOtherByteSource: return kSimKindByteSource;
    case kSimKindBufferSourceWithCompletion: return kSimKindBufferSource;
    case kSimKindByteSource: return kSimKindSource;
    default: return kNoParent;
    }
}

bool isAbstract(std::uint32_t kind)
{
    return kind == kSimKindPresObject || kind == kSimKindResource || kind == kSimKindSource;
}

} // namespace

Export::Export(std::uint32_t kind) : kind_(kind)
{
    if (isAbstract(kind))
        VEXA_ERROR(kErrBadValue);
    handle_ = plat::slots::add(this, kExportTag);
}

Export::~Export()
{
    if (handle_)
        plat::slots::remove(handle_, kExportTag);
}

void* Export::operator new(std::size_t size) noexcept
{
    return vexamem_ObjectMemoryAt(static_cast<std::uint32_t>(size), __LINE__, VEXA_UNIT);
}

void Export::operator delete(void* memory) noexcept { vexamem_Release(memory); }

bool Export::kindIsKindOf(std::uint32_t own, std::uint32_t kind)
{
    for (std::uint32_t k = own; k != kNoParent; k = parentOf(k)) {
        if (k == kind)
            return true;
    }
    return false;
}

bool Export::isKindOf(const Export* object, std::uint32_t kind) { return object && kindIsKindOf(object->kind_, kind); }

Export* Export::fromHandle(SimHandle handle)
{
    return handle ? static_cast<Export*>(plat::slots::lookup(handle, kExportTag)) : nullptr;
}

Error ExportNfy::notify(std::uint32_t, void* data, bool flag)
{
    if (!data)
        return VEXA_ERROR(kErrBadArgument);
    if (flag)
        delete static_cast<Export*>(data);
    return 0;
}

// Notifiers.

Notifier::Notifier(std::uint32_t event, SimNotifyCallback callback, std::uintptr_t userData, bool ownsUserData)
    : ExportNfy(kSimKindNotifier), event_(event), callback_(callback), userData_(userData), ownsUserData_(ownsUserData)
{
}

Notifier::~Notifier()
{
    if (ownsUserData_ && userData_) {
        void* block = reinterpret_cast<void*>(userData_);
        vexamem_Free(&block, __LINE__, kNotifierUnit);
    }
}

Error Notifier::notify(std::uint32_t event, void* data, bool flag)
{
    if (event != event_)
        return makeError(kErrBadArgument, kNotifierUnit, __LINE__);
    Error answered = 0;
    if (event_ == 5) {
        answered = askClient(static_cast<const NotifyNameRequest*>(data));
    } else {
        // The model tells of its objects; the client knows them by their
        // handles (event 1's second value is the closing record's own).
        const auto* pair = static_cast<const NotifyPair*>(data);
        auto handleOf = [](std::uintptr_t object) -> std::uintptr_t {
            return object ? reinterpret_cast<const Export*>(object)->handle() : 0;
        };
        if (callback_ && pair)
            callback_(handleOf(pair->first), event_ == 1 ? pair->second : handleOf(pair->second), userData_);
        else if (callback_)
            callback_(0, 0, userData_);
    }
    if (event_ == 1 && flag) {
        makeError(kErrBadValue, kNotifierUnit, __LINE__);   // the closing record is never the receiver's
        return 0;
    }
    if (flag && data)
        vexamem_Release(data);
    return answered;
}

// The client answers a lookup with a handle in a place of its own; only a
// live, free-standing page or presentation object reaches the model's slot,
// so a stale, made-up or foreign answer is never followed. A free-standing
// object is taken over: once a reference holds it, it has an owner and the
// same handle answered again is refused.
Error Notifier::askClient(const NotifyNameRequest* request) const
{
    SIMNLSNAME name{"", 0, 850};
    if (request && request->name)
        name = SIMNLSNAME{request->name->text(), request->name->length(), request->name->codePage()};
    // Pointer-sized, as clients write their answer there.
    std::uintptr_t answer = 0;
    if (callback_)
        callback_(reinterpret_cast<std::uintptr_t>(&name), request ? reinterpret_cast<std::uintptr_t>(&answer) : 0,
                  userData_);
    if (answer == 0)
        return 0;
    Export* object = answer <= UINT32_MAX ? Export::fromHandle(static_cast<SimHandle>(answer)) : nullptr;
    if (!Export::isKindOf(object, kSimKindResource))
        return makeError(kErrBadArgument, kNotifierUnit, __LINE__);
    auto* found = dynamic_cast<Resource*>(object);
    if (!found || found->queryOwner())
        return makeError(kErrBadArgument, kNotifierUnit, __LINE__);
    if (request->outputSlot && !*request->outputSlot)
        *request->outputSlot = found;
    else
        delete found;
    return 0;
}

Notifier* Notifier::fromDocumentRecord(const SimNotificationRecord& record)
{
    std::uint32_t event;
    switch (record.type) {
    case 0: event = 2; break;
    case 1: event = 1; break;
    case 3: event = 3; break;
    case 5: event = 5; break;
    default: return nullptr;
    }
    return new Notifier(event, record.callback, record.userData, record.freeUserData != 0);
}

Notifier* Notifier::forPageEvent(std::uint32_t event, SimNotifyCallback callback, std::uintptr_t userData,
                                 bool ownsUserData)
{
    if (event != 4 && event != 5 && event != 6 && event != 8)
        return nullptr;
    return new Notifier(event, callback, userData, ownsUserData);
}

} // namespace vexa
