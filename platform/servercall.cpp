// platform/servercall.cpp — see servercall.h.

#include "platform/servercall.h"

#include <memory>

namespace plat {
namespace {
thread_local int depth = 0;
thread_local std::string handedOver;   // empty: none
thread_local AfterAnswer* afterAnswer = nullptr;   // the innermost open

void runNow(const std::function<void()>& work) noexcept
{
    try {
        work();
    } catch (...) {
    }
}
}

ServerCommandScope::ServerCommandScope() noexcept { ++depth; }
ServerCommandScope::~ServerCommandScope() { --depth; }
bool insideServerCommand() noexcept { return depth > 0; }

UploadHandOver::UploadHandOver(const char* path) noexcept
{
    try {
        outer_ = handedOver;
        handedOver = path ? path : "";
    } catch (...) {
        handedOver.clear();   // nothing handed over: the store copies
    }
}

UploadHandOver::~UploadHandOver() { handedOver.swap(outer_); }

bool isUploadHandedOver(const char* path) noexcept
{
    return path && *path && !handedOver.empty() && handedOver == path;
}

AfterAnswer::AfterAnswer() noexcept : outer_(afterAnswer) { afterAnswer = this; }

AfterAnswer::~AfterAnswer()
{
    afterAnswer = outer_;
    for (const std::function<void()>& work : work_)
        runNow(work);
}

std::function<void()> AfterAnswer::take()
{
    taken_ = true;
    if (work_.empty())
        return {};
    std::shared_ptr<std::vector<std::function<void()>>> work;
    try {
        work = std::make_shared<std::vector<std::function<void()>>>(std::move(work_));
        work_.clear();
        return [work] {
            for (const std::function<void()>& w : *work)
                runNow(w);
        };
    } catch (...) {
        // No room to hand it on: it runs now, before the answer.
        for (const std::function<void()>& w : work ? *work : work_)
            runNow(w);
        work_.clear();
        return {};
    }
}

void runAfterAnswer(std::function<void()> work) noexcept
{
    if (!work)
        return;
    if (afterAnswer != nullptr && !afterAnswer->taken_) {
        try {
            afterAnswer->work_.push_back(std::move(work));
            return;
        } catch (...) {
            // No room to keep it: it runs now, as without a scope.
        }
    }
    runNow(work);
}

}  // namespace plat
