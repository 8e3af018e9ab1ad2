// viewer/engines/manager/errors.cpp — the error list: one record per live
// server and a default one for errors that belong to no valid server.

#include "viewer/engines/manager/manager.h"

#include <algorithm>
#include <cstring>

namespace qzimg {

namespace {

constexpr unsigned kNoRecordText = 20017;
constexpr unsigned kEngineGoneText = 20018;
constexpr unsigned kOutOfMemoryText = 204;
constexpr unsigned kErrorTextBase = 100;
constexpr unsigned kNoEngineAcceptsText = 144;   // error 27's text has a number of its own
constexpr std::size_t kEngineTextSize = 2048;

struct ErrorList {
    ErrorRecord fallback;
    std::vector<std::unique_ptr<ErrorRecord>> records;
    std::string ownText;   // texts 20017 and 20018
};

ErrorList& errorList()
{
    static ErrorList list;
    return list;
}

} // namespace

ErrorRecord* errorRecordOf(const CqzImgServer* server)
{
    ErrorList& list = errorList();
    if (!server || !server->valid)
        return &list.fallback;
    for (auto& r : list.records)
        if (r->server == server->id)
            return r.get();
    return nullptr;
}

void addErrorRecord(CqzImgServer* server)
{
    auto r = std::make_unique<ErrorRecord>();
    r->server = server->id;
    errorList().records.push_back(std::move(r));
}

void removeErrorRecord(CqzImgServer* server)
{
    auto& records = errorList().records;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const std::unique_ptr<ErrorRecord>& r) { return r->server == server->id; }),
                  records.end());
}

void recordError(const CqzImgServer* server, std::uint16_t n, std::string_view where, std::uint16_t detail)
{
    ErrorRecord* r = errorRecordOf(server);
    if (!r || r->locked)
        return;
    r->code = managerError(n);
    r->detail = (n != 0 && detail == 0) ? 1 : detail;
    if (!where.empty()) {
        auto it = std::find_if(r->where.begin(), r->where.end(), [&](const auto& w) { return w.first == n; });
        if (it == r->where.end())
            it = r->where.insert(r->where.end(), {n, std::string()});
        it->second = std::string(where);
    }
    if (server)
        r->server = server->id;
}

void recordEngineError(const CqzImgEngine* engine, std::uint32_t code, std::uint16_t detail)
{
    ErrorRecord* r = errorRecordOf(engine->server);
    if (!r || r->locked)
        return;
    r->code = static_cast<std::int32_t>(code);
    r->detail = detail;
    r->engine = engine->id;
}

void clearError(const CqzImgServer* server)
{
    if (ErrorRecord* r = errorRecordOf(server); r && !r->locked) {
        r->code = 0;
        r->detail = 0;
    }
}

const char* errorText(const CqzImgServer* server, std::int32_t code)
{
    ErrorRecord* r = errorRecordOf(server);
    ErrorList& list = errorList();
    if (!r || code == -1) {
        list.ownText = rs(kNoRecordText);
        return list.ownText.c_str();
    }
    if (code == 0) {
        r->text.clear();
        return r->text.c_str();
    }
    const auto value = static_cast<std::uint32_t>(code);
    if ((value & 0xFFFFu) == 0) {
        const auto n = static_cast<std::uint16_t>(value >> 16);
        std::string text = rs(n == kErrNoEngineAccepts ? kNoEngineAcceptsText : kErrorTextBase + n);
        if (text.empty())
            text = "Unknown error: Cannot load resource string.";
        for (const auto& w : r->where)
            if (w.first == n)
                text += "\r\n\r\n" + w.second;
        r->text = std::move(text);
        return r->text.c_str();
    }
    CqzImgEngine* engine = CqzImgEngine::fromId(r->engine);
    if (!engine || !engine->valid) {
        list.ownText = rs(kEngineGoneText);
        return list.ownText.c_str();
    }
    try {
        r->text = engine->errorString(value);
    } catch (const std::bad_alloc&) {
        r->text = rs(kOutOfMemoryText);
    }
    return r->text.c_str();
}

ErrorLock::ErrorLock(const CqzImgServer* server) : record_(errorRecordOf(server)), was_(record_ && record_->locked)
{
    if (record_)
        record_->locked = true;
}

ErrorLock::~ErrorLock()
{
    if (record_)
        record_->locked = was_;
}

std::string whereIn(std::string_view name)
{
    return "in \"" + std::string(name) + "\"";
}

std::string whereOccurred(std::string_view name)
{
    return "(occurred in \"" + std::string(name) + "\")";
}

std::string whereClass(std::string_view cls, std::string_view name)
{
    return "Class: \"" + std::string(cls) + "\" (in \"" + std::string(name) + "\")";
}

std::string CqzImgEngine::errorString(std::uint32_t code)
{
    auto f = fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>(epGetErrorString);
    std::string buffer(kEngineTextSize, '\0');
    if (f)
        f(code, buffer.data(), static_cast<std::uint16_t>(kEngineTextSize));
    buffer[kEngineTextSize - 1] = '\0';
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

} // namespace qzimg
