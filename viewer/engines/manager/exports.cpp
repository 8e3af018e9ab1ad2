// viewer/engines/manager/exports.cpp — the manager's exports: handle
// resolution, start-up and shut-down, errors, and the Get, Set and Do entries.

#include "platform/window.h"
#include "viewer/engines/manager/manager.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace qzimg;

namespace {

constexpr std::uint32_t kVersion = 0x10000;

// qzImgInit calls in progress. A call from another thread waits, handling
// its own window messages, until the one in progress has finished; a call
// made from inside a start-up on the same thread (from a message handled by
// its boxes or its dialog) could never see that one finish, so it goes on.
std::atomic<int> gStartUps{0};
thread_local int tStartUpsHere = 0;

template <class F>
auto guarded(F&& body, decltype(body()) failure) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

std::uint16_t badHandleError(const char* function)
{
    if (std::strcmp(function, "qzImgGet") == 0)
        return kErrBadHandleGet;
    if (std::strcmp(function, "qzImgSet") == 0)
        return kErrBadHandleSet;
    return kErrBadHandleDo;
}

// The handle resolved to its server, or the bad-handle error recorded.
bool resolveOrRecord(QZIMG_HANDLE handle, std::uint16_t badHandle, Resolved* r)
{
    *r = resolveHandle(handle);
    if (!r->server)
        recordError(nullptr, badHandle);
    return r->server != nullptr;
}

template <class Dispatch>
std::intptr_t request(const char* function, QZIMG_HANDLE handle, std::uint32_t code, std::intptr_t arg, void* data,
                      Dispatch dispatch)
{
    Resolved r;
    if (!resolveOrRecord(handle, badHandleError(function), &r))
        return 0;
    clearError(r.server);
    return dispatch(r, code, arg, data);
}

} // namespace

extern "C" QAN_EXPORT QZIMG_HANDLE qzImgInit(std::uint32_t version, std::int32_t quiet)
{
    return guarded(
        [&]() -> QZIMG_HANDLE {
            if (version != 0 && version != kVersion) {
                recordError(nullptr, kErrVersion);
                return 0;
            }
            if (tStartUpsHere == 0) {
                for (int idle = 0; !gStartUps.compare_exchange_weak(idle, 1); idle = 0) {
                    plat::pumpMessages();
                    plat::waitForMessages(5);
                }
            } else {
                ++gStartUps;
            }
            ++tStartUpsHere;
            struct Done {
                ~Done()
                {
                    --tStartUpsHere;
                    --gStartUps;
                }
            } done;
            auto server = std::make_unique<CqzImgServer>();
            if (!server->startUp(quiet != 0) || !server->valid)
                return 0;
            addErrorRecord(server.get());
            return server.release()->id;
        },
        0);
}

extern "C" QAN_EXPORT std::int32_t qzImgDeInit(QZIMG_HANDLE handle)
{
    return guarded(
        [&]() -> std::int32_t {
            Resolved r;
            if (!resolveOrRecord(handle, kErrBadHandleDeInit, &r))
                return 0;
            removeErrorRecord(r.server);
            delete r.server;
            return 1;
        },
        0);
}

extern "C" QAN_EXPORT std::int32_t qzImgGetLastError(QZIMG_HANDLE handle, std::uint16_t* detail)
{
    return guarded(
        [&]() -> std::int32_t {
            const ErrorRecord* record = errorRecordOf(resolveHandle(handle).server);
            if (!record)
                return -1;
            if (detail)
                *detail = record->detail;
            return record->code;
        },
        -1);
}

extern "C" QAN_EXPORT const char* qzImgGetErrorString(QZIMG_HANDLE handle, std::int32_t code)
{
    return guarded([&]() -> const char* { return errorText(resolveHandle(handle).server, code); }, "");
}

extern "C" QAN_EXPORT std::int32_t qzImgGetEngineTitle(QZIMG_HANDLE handle, std::uint16_t engine, char* buffer,
                                                       std::uint32_t* length)
{
    return guarded(
        [&]() -> std::int32_t {
            Resolved r;
            if (!resolveOrRecord(handle, kErrBadHandleGet, &r))
                return 0;
            // The caller's size bounds the copy; without one there is nothing to copy into.
            if (!length) {
                recordError(r.server, kErrBadPointer);
                return 0;
            }
            const std::uint32_t room = *length;
            const auto title = reinterpret_cast<const char*>(
                dispatchGet(r, QZIMG_GET_ENGINE_TITLE, engine, nullptr));
            if (!title)
                return 0;
            const std::uint32_t need = static_cast<std::uint32_t>(std::strlen(title)) + 1;
            *length = need;
            if (!buffer)
                return 1;
            if (room < need) {
                recordError(r.server, kErrBadPointer);
                return 0;
            }
            std::memcpy(buffer, title, need);
            return 1;
        },
        0);
}

extern "C" QAN_EXPORT std::int32_t qzImgRegFormCallback(QZIMG_HANDLE handle, QzFormCallback callback)
{
    return guarded(
        [&]() -> std::int32_t {
            Resolved r;
            if (!resolveOrRecord(handle, kErrBadHandleDeInit, &r))
                return 0;
            for (auto& e : r.server->engines)
                e->regFormCallback(callback);
            return 1;
        },
        0);
}

extern "C" QAN_EXPORT std::intptr_t qzImgGet(QZIMG_HANDLE handle, std::uint32_t code, std::intptr_t index, void* data)
{
    return guarded([&] { return request("qzImgGet", handle, code, index, data, dispatchGet); }, std::intptr_t{0});
}

extern "C" QAN_EXPORT std::int32_t qzImgSet(QZIMG_HANDLE handle, std::uint32_t code, std::intptr_t value, void* data)
{
    return static_cast<std::int32_t>(
        guarded([&] { return request("qzImgSet", handle, code, value, data, dispatchSet); }, std::intptr_t{0}));
}

extern "C" QAN_EXPORT std::intptr_t qzImgDo(QZIMG_HANDLE handle, std::uint32_t code, std::intptr_t value, void* data)
{
    return guarded([&] { return request("qzImgDo", handle, code, value, data, dispatchDo); }, std::intptr_t{0});
}

extern "C" QAN_EXPORT std::intptr_t qzImgGetOpenFileFilter(QZIMG_HANDLE handle, char* buffer, std::uint16_t size)
{
    return guarded(
        [&]() -> std::intptr_t {
            plat::Slot<char> slot = plat::Slot<char>::adopt(buffer);
            QzTextRecord record{size, slot.id()};
            const std::intptr_t result = qzImgGet(handle, QZDSP_GET_OPENFILE_FILTER, 0, &record);
            slot.release();
            return result;
        },
        0);
}

extern "C" QAN_EXPORT std::int16_t qzImgSelectFileTypes(QZIMG_HANDLE handle, std::uint32_t parent, char* buffer,
                                                        std::uint16_t size, std::int32_t extensionsOnly,
                                                        std::int32_t centre)
{
    return guarded(
        [&]() -> std::int16_t {
            if (qzImgGetOpenFileFilter(handle, buffer, size) == 0)
                return -1;
            return static_cast<std::int16_t>(
                runFileTypesDialog(buffer, size, extensionsOnly != 0, centre != 0, parent));
        },
        std::int16_t{-1});
}
