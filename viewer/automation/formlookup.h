// viewer/automation/formlookup.h — which file holds a form a document names:
// answers kept from earlier lookups, the forms application that registered
// itself, or the window the viewer is embedded in, asked through a block of
// shared memory.
#pragma once

#include "platform/unknown.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace viewer::automation {

// The message the embedding window is asked with (the first user message
// plus 32); its first parameter is the number in the block's name.
inline constexpr std::uint32_t kFormRequestMessage = 0x0400 + 32;

// The request block "GetFormMemory<number>": 260 bytes of POSIX shared
// memory (/dev/shm, mode 0600), the form name on the request and the form
// file name on the answer, each zero-terminated from the first byte.
class FormRequestBlock {
public:
    static constexpr std::size_t kSize = 260;

    FormRequestBlock() = default;
    ~FormRequestBlock();
    FormRequestBlock(const FormRequestBlock&) = delete;
    FormRequestBlock& operator=(const FormRequestBlock&) = delete;

    // The asking side: a new block under a fresh number (made exclusively;
    // removed again when this goes). False when none can be made.
    bool create();
    // The answering side: the block of that number, which must be this
    // user's own and of the block's size.
    bool open(long number);

    long number() const noexcept { return number_; }
    // Writes a text with its terminator; false (block unchanged) for one
    // that does not fit with it or holds a zero character.
    bool put(std::string_view text) noexcept;
    // The text from the first byte; empty when no terminator lies within
    // the block (the other side wrote past its end).
    std::string text() const;

    static std::string nameOf(long number);

private:
    void close() noexcept;
    char* data_ = nullptr;
    long number_ = -1;
    bool owner_ = false;
};

// The form lookup of the viewer: one per application, used on its
// user-interface thread.
class FormLookup {
public:
    // Sends the request message synchronously to the embedding window with
    // the block's number; non-zero when it wrote an answer into the block.
    using ParentRequest = std::function<long(long number)>;

    FormLookup() = default;
    ~FormLookup();
    FormLookup(const FormLookup&) = delete;
    FormLookup& operator=(const FormLookup&) = delete;

    // The forms application and the dispatch id of its lookup method (one
    // string argument, the form name; a string result). The lookup keeps a
    // reference; null detaches.
    void setFormsApplication(plat::IDispatch* application, plat::DISPID method);
    // The embedding window, or an empty function when there is none.
    void setParent(ParentRequest request) { parent_ = std::move(request); }
    // Where the lookup's trace lines go (the viewer's trace).
    void setTrace(std::function<void(std::string_view)> trace) { trace_ = std::move(trace); }

    // The file of the form; empty when no source knows it.
    std::string GetForm(const std::string& name);
    // Lets the pool go (at shut-down); the forms application too.
    void clear();

    std::size_t pooled() const noexcept { return pool_.size(); }

private:
    std::string askFormsApplication(const std::string& name);
    std::string askParent(const std::string& name);

    std::map<std::string, std::string> pool_;
    plat::IDispatch* application_ = nullptr;
    plat::DISPID method_ = -1;
    ParentRequest parent_;
    std::function<void(std::string_view)> trace_;
};

} // namespace viewer::automation
