// services/engines/pdf/batchscript.cpp — the scripts of batch sequences, run
// in an embedded JavaScript engine (Duktape) that holds nothing but the
// language itself and the application's objects: no files, no processes, no
// network, a bounded heap and a bounded time.
//
// Duktape reports errors by longjmp, so no C++ object may be alive in a frame
// that the engine can unwind. Every callback into the application is split in
// two: an outer function of plain C that only talks to the engine, and an
// inner one that does the C++ work and catches everything, leaving its result
// in the sandbox for the outer one to hand back.
//
// The time limit is a CPU-time timer of the running thread. Its signal ends
// the script by jumping back to the runner while the engine's own code runs
// (never inside the application's objects or the heap's bookkeeping); the
// heap is then dropped whole, which is why every block of it is kept in the
// sandbox's list.

#include "services/engines/pdf/batch.h"

#include <duktape.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace batch {

namespace {

// Values handed between the script and the application are small; these
// bound what a hostile script can make the application copy.
constexpr int kMaxValueDepth = 16;
constexpr duk_size_t kMaxArrayItems = 65536;

// The signal of the time limit: one of the real-time signals nobody else in
// the suite takes (the service framework takes the first).
int timeLimitSignal() { return SIGRTMIN + 7; }

// Makes the engine's errors read as the application's own: name and message
// are enumerable properties, in that order, so that a catch block that lists
// an error's properties shows both.
constexpr const char* kErrorHook =
    "(function (e) {"
    "  if (e instanceof Error) {"
    "    var name = e.name, message = e.message;"
    "    delete e.message;"
    "    Object.defineProperty(e, 'name', {value: name, writable: true, enumerable: true, configurable: true});"
    "    Object.defineProperty(e, 'message', {value: message, writable: true, enumerable: true, configurable: true});"
    "  }"
    "  return e;"
    "})";

// A block of the script's heap: its header keeps the size (for the limit)
// and the links of the list that lets the runner drop the heap whole.
struct alignas(alignof(std::max_align_t)) Block {
    Block* prev;
    Block* next;
    std::size_t size;
};

std::atomic<unsigned> runSerial{0};

class Sandbox;
thread_local Sandbox* currentSandbox = nullptr;

class Sandbox {
public:
    Sandbox(const Limits& limits, std::vector<std::string>& console) : limits_(limits), console_(console)
    {
        blocks_.prev = blocks_.next = &blocks_;
        blocks_.size = 0;
    }
    ~Sandbox() { dropHeap(); }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string run(const std::string& script, const std::map<std::string, Value>& globals, const Value& self);

    // ---- The engine's callbacks ----
    static void* allocate(void* udata, duk_size_t size);
    static void* reallocate(void* udata, void* ptr, duk_size_t size);
    static void release(void* udata, void* ptr);
    static void fatal(void* udata, const char* message);
    static void onTimeLimit(int, siginfo_t* info, void*);

    static duk_ret_t hostGet(duk_context* ctx);
    static duk_ret_t hostCall(duk_context* ctx);
    static duk_ret_t hostToString(duk_context* ctx);
    static duk_ret_t consolePrintln(duk_context* ctx);

private:
    enum class Outcome { kValue, kError };

    bool prepare(const std::map<std::string, Value>& globals, const Value& self);
    int execute(const std::string& script);
    void dropHeap() noexcept;

    // Conversions; pushing never runs script code, reading never calls a
    // getter or a trap of the script's.
    void push(const Value& value, int depth);
    void pushHost(const std::shared_ptr<Native>& native);
    Value read(duk_idx_t index, int depth);
    Value readOwn(duk_idx_t object, duk_idx_t key, int depth);

    Outcome getInner(duk_context* ctx);
    Outcome callInner(duk_context* ctx);
    Outcome printInner(duk_context* ctx);
    void fail(const std::string& name, const std::string& message) noexcept;
    static duk_ret_t throwPending(duk_context* ctx, Sandbox* box);
    static Sandbox& of(duk_context* ctx);

    const Limits limits_;
    std::vector<std::string>& console_;
    duk_context* ctx_ = nullptr;
    Block blocks_;
    std::size_t used_ = 0;
    std::vector<std::shared_ptr<Native>> natives_;
    std::map<void*, std::size_t> hostObjects_;   // proxy → natives_ index

    // What an inner callback leaves for its outer one.
    std::string errorName_, errorMessage_;

    // The time limit.
    sigjmp_buf escape_{};
    unsigned serial_ = 0;
    volatile sig_atomic_t inScript_ = 0;      // the engine's own code runs
    volatile sig_atomic_t inAllocator_ = 0;
    volatile sig_atomic_t expired_ = 0;
    volatile sig_atomic_t jumpReason_ = 0;   // why the runner was jumped back to: 1 time, 2 the engine failed
    const char* fatal_ = nullptr;
};

// ---- Heap ----

void* Sandbox::allocate(void* udata, duk_size_t size)
{
    auto* box = static_cast<Sandbox*>(udata);
    if (size == 0)
        return nullptr;
    if (box->inScript_ && box->used_ + size > box->limits_.heapBytes)
        return nullptr;   // the engine raises a RangeError the script can catch
    box->inAllocator_ = 1;
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block) {
        block->size = size;
        block->prev = &box->blocks_;
        block->next = box->blocks_.next;
        box->blocks_.next->prev = block;
        box->blocks_.next = block;
        box->used_ += size;
    }
    box->inAllocator_ = 0;
    return block ? block + 1 : nullptr;
}

void* Sandbox::reallocate(void* udata, void* ptr, duk_size_t size)
{
    auto* box = static_cast<Sandbox*>(udata);
    if (!ptr)
        return allocate(udata, size);
    if (size == 0) {
        release(udata, ptr);
        return nullptr;
    }
    Block* block = static_cast<Block*>(ptr) - 1;
    if (box->inScript_ && size > block->size && box->used_ - block->size + size > box->limits_.heapBytes)
        return nullptr;
    box->inAllocator_ = 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    const std::size_t oldSize = block->size;
    Block* moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
    const bool resized = moved != nullptr;
    if (resized) {
        box->used_ = box->used_ - oldSize + size;
        moved->size = size;
    } else {
        moved = block;   // still the caller's, unchanged
    }
    moved->prev = &box->blocks_;
    moved->next = box->blocks_.next;
    box->blocks_.next->prev = moved;
    box->blocks_.next = moved;
    box->inAllocator_ = 0;
    return resized ? moved + 1 : nullptr;
}

void Sandbox::release(void* udata, void* ptr)
{
    if (!ptr)
        return;
    auto* box = static_cast<Sandbox*>(udata);
    box->inAllocator_ = 1;
    Block* block = static_cast<Block*>(ptr) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    box->used_ -= block->size;
    std::free(block);
    box->inAllocator_ = 0;
}

void Sandbox::dropHeap() noexcept
{
    for (Block* b = blocks_.next; b != &blocks_;) {
        Block* next = b->next;
        std::free(b);
        b = next;
    }
    blocks_.prev = blocks_.next = &blocks_;
    used_ = 0;
    ctx_ = nullptr;
}

void Sandbox::fatal(void* udata, const char* message)
{
    // The engine cannot go on; the runner drops its heap.
    auto* box = static_cast<Sandbox*>(udata);
    box->fatal_ = message ? message : "the script engine failed";
    box->jumpReason_ = 2;
    siglongjmp(box->escape_, 1);
}

void Sandbox::onTimeLimit(int, siginfo_t* info, void*)
{
    Sandbox* box = currentSandbox;
    if (!box || static_cast<unsigned>(info->si_value.sival_int) != box->serial_)
        return;   // a late tick of a run that has ended
    box->expired_ = 1;
    if (box->inScript_ && !box->inAllocator_) {
        box->jumpReason_ = 1;
        siglongjmp(box->escape_, 1);
    }
    // Otherwise the next tick, once the engine's own code runs again.
}

// ---- Running ----

Sandbox& Sandbox::of(duk_context* ctx)
{
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return *static_cast<Sandbox*>(functions.udata);
}

void Sandbox::fail(const std::string& name, const std::string& message) noexcept
{
    try {
        errorName_ = name;
        errorMessage_ = message;
    } catch (...) {
        errorName_.clear();
        errorMessage_.clear();
    }
}

duk_ret_t Sandbox::throwPending(duk_context* ctx, Sandbox* box)
{
    static constexpr struct {
        const char* name;
        duk_errcode_t code;
    } kStandard[] = {{"TypeError", DUK_ERR_TYPE_ERROR},   {"RangeError", DUK_ERR_RANGE_ERROR},
                     {"SyntaxError", DUK_ERR_SYNTAX_ERROR}, {"ReferenceError", DUK_ERR_REFERENCE_ERROR},
                     {"EvalError", DUK_ERR_EVAL_ERROR},   {"URIError", DUK_ERR_URI_ERROR}};
    duk_errcode_t code = DUK_ERR_ERROR;
    for (const auto& s : kStandard)
        if (box->errorName_ == s.name)
            code = s.code;
    duk_push_error_object(ctx, code, "%s", box->errorMessage_.c_str());
    if (!box->errorName_.empty() && code == DUK_ERR_ERROR && box->errorName_ != "Error") {
        duk_push_string(ctx, box->errorName_.c_str());
        duk_put_prop_string(ctx, -2, "name");
    }
    return duk_throw(ctx);
}

duk_ret_t Sandbox::hostGet(duk_context* ctx)
{
    Sandbox& box = of(ctx);
    box.inScript_ = 0;
    const Outcome outcome = box.getInner(ctx);
    box.inScript_ = 1;
    if (outcome == Outcome::kError)
        return throwPending(ctx, &box);
    return 1;
}

duk_ret_t Sandbox::hostCall(duk_context* ctx)
{
    Sandbox& box = of(ctx);
    box.inScript_ = 0;
    const Outcome outcome = box.callInner(ctx);
    box.inScript_ = 1;
    if (outcome == Outcome::kError)
        return throwPending(ctx, &box);
    return 1;
}

duk_ret_t Sandbox::hostToString(duk_context* ctx)
{
    duk_push_string(ctx, "[object]");
    return 1;
}

duk_ret_t Sandbox::consolePrintln(duk_context* ctx)
{
    duk_to_string(ctx, 0);   // may run the script's own toString: before the application takes over
    Sandbox& box = of(ctx);
    box.inScript_ = 0;
    const Outcome outcome = box.printInner(ctx);
    box.inScript_ = 1;
    if (outcome == Outcome::kError)
        return throwPending(ctx, &box);
    duk_push_undefined(ctx);
    return 1;
}

// A property of one of the application's objects (a proxy's "get" trap:
// target, key, receiver): its value, or a method that calls the object.
Sandbox::Outcome Sandbox::getInner(duk_context* ctx)
{
    try {
        if (duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
            duk_push_undefined(ctx);
            return Outcome::kValue;
        }
        const std::string name = duk_get_string(ctx, 1);
        duk_get_prop_string(ctx, 0, DUK_HIDDEN_SYMBOL("native"));
        const auto index = static_cast<std::size_t>(duk_get_uint(ctx, -1));
        duk_pop(ctx);
        if (index >= natives_.size()) {
            duk_push_undefined(ctx);
            return Outcome::kValue;
        }
        if (name == "toString") {
            duk_push_c_function(ctx, hostToString, 0);
            return Outcome::kValue;
        }
        if (name == "valueOf") {
            duk_push_undefined(ctx);
            return Outcome::kValue;
        }
        const Value value = natives_[index]->get(name);
        if (value.kind != Value::Undefined) {
            push(value, 0);
            return Outcome::kValue;
        }
        duk_push_c_function(ctx, hostCall, DUK_VARARGS);
        duk_push_uint(ctx, static_cast<duk_uint_t>(index));
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("native"));
        duk_push_lstring(ctx, name.data(), name.size());
        duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("method"));
        return Outcome::kValue;
    } catch (const ScriptError& e) {
        fail(e.error.member("name") ? e.error.member("name")->toString() : "Error",
             e.error.member("message") ? e.error.member("message")->toString() : e.what());
    } catch (const std::exception& e) {
        fail("Error", e.what());
    } catch (...) {
        fail("Error", "the application's object failed");
    }
    return Outcome::kError;
}

Sandbox::Outcome Sandbox::callInner(duk_context* ctx)
{
    try {
        const duk_idx_t count = duk_get_top(ctx);
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("native"));
        const auto index = static_cast<std::size_t>(duk_get_uint(ctx, -1));
        duk_get_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("method"));
        const std::string method = duk_get_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
        duk_pop_3(ctx);
        if (index >= natives_.size()) {
            fail("TypeError", method + " is not a function");
            return Outcome::kError;
        }
        std::vector<Value> args;
        for (duk_idx_t i = 0; i < count; ++i)
            args.push_back(read(i, 0));
        const Value result = natives_[index]->call(method, args);
        push(result, 0);
        return Outcome::kValue;
    } catch (const ScriptError& e) {
        fail(e.error.member("name") ? e.error.member("name")->toString() : "Error",
             e.error.member("message") ? e.error.member("message")->toString() : e.what());
    } catch (const std::exception& e) {
        fail("Error", e.what());
    } catch (...) {
        fail("Error", "the application's object failed");
    }
    return Outcome::kError;
}

Sandbox::Outcome Sandbox::printInner(duk_context* ctx)
{
    try {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, 0, &length);
        console_.emplace_back(text ? text : "", text ? length : 0);
        return Outcome::kValue;
    } catch (const std::exception& e) {
        fail("Error", e.what());
    }
    return Outcome::kError;
}

void Sandbox::pushHost(const std::shared_ptr<Native>& native)
{
    natives_.push_back(native);
    duk_push_object(ctx_);   // the target, marked with the object's place
    duk_push_uint(ctx_, static_cast<duk_uint_t>(natives_.size() - 1));
    duk_put_prop_string(ctx_, -2, DUK_HIDDEN_SYMBOL("native"));
    duk_push_object(ctx_);   // the handler
    duk_push_c_function(ctx_, hostGet, 3);
    duk_put_prop_string(ctx_, -2, "get");
    duk_push_proxy(ctx_, 0);
    hostObjects_[duk_get_heapptr(ctx_, -1)] = natives_.size() - 1;
    // Kept reachable, so that its address is never another object's.
    duk_push_global_stash(ctx_);
    duk_dup(ctx_, -2);
    duk_put_prop_index(ctx_, -2, static_cast<duk_uarridx_t>(natives_.size() - 1));
    duk_pop(ctx_);
}

void Sandbox::push(const Value& value, int depth)
{
    if (depth > kMaxValueDepth) {
        duk_push_undefined(ctx_);
        return;
    }
    switch (value.kind) {
    case Value::Undefined: duk_push_undefined(ctx_); return;
    case Value::Null: duk_push_null(ctx_); return;
    case Value::Boolean: duk_push_boolean(ctx_, value.boolean); return;
    case Value::Number: duk_push_number(ctx_, value.number); return;
    case Value::String: duk_push_lstring(ctx_, value.text.data(), value.text.size()); return;
    case Value::Array:
        duk_push_array(ctx_);
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            duk_push_uint(ctx_, static_cast<duk_uint_t>(i));
            push(value.items[i], depth + 1);
            duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_ATTR_WEC);
        }
        return;
    case Value::Object:
        duk_push_object(ctx_);
        for (const auto& [key, member] : value.members) {
            duk_push_lstring(ctx_, key.data(), key.size());
            push(member, depth + 1);
            duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_ATTR_WEC);
        }
        return;
    case Value::Host:
        if (value.host)
            pushHost(value.host);
        else
            duk_push_null(ctx_);
        return;
    }
    duk_push_undefined(ctx_);
}

// The value of an own data property (key at index key): accessors read as
// undefined, so that no script code runs while the application reads.
Value Sandbox::readOwn(duk_idx_t object, duk_idx_t key, int depth)
{
    duk_dup(ctx_, key);
    duk_get_prop_desc(ctx_, object, 0);
    Value v;
    if (duk_is_object(ctx_, -1)) {
        duk_get_prop_string(ctx_, -1, "value");
        v = read(duk_get_top_index(ctx_), depth);
        duk_pop(ctx_);
    }
    duk_pop(ctx_);
    return v;
}

Value Sandbox::read(duk_idx_t index, int depth)
{
    index = duk_normalize_index(ctx_, index);
    switch (duk_get_type(ctx_, index)) {
    case DUK_TYPE_NULL: return Value::null();
    case DUK_TYPE_BOOLEAN: return Value::of(static_cast<bool>(duk_get_boolean(ctx_, index)));
    case DUK_TYPE_NUMBER: return Value::of(static_cast<double>(duk_get_number(ctx_, index)));
    case DUK_TYPE_STRING: {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx_, index, &length);
        return Value::of(std::string(text, length));
    }
    case DUK_TYPE_OBJECT: break;
    default: return {};
    }
    if (auto host = hostObjects_.find(duk_get_heapptr(ctx_, index)); host != hostObjects_.end())
        return Value::of(natives_[host->second]);
    if (depth >= kMaxValueDepth || duk_is_function(ctx_, index))
        return {};
    Value v;
    if (duk_is_array(ctx_, index)) {
        v.kind = Value::Array;
        duk_push_string(ctx_, "length");
        const Value count = readOwn(index, duk_get_top_index(ctx_), depth);
        duk_pop(ctx_);
        const duk_size_t length = count.kind == Value::Number && count.number > 0
                                      ? static_cast<duk_size_t>(std::min<double>(count.number, kMaxArrayItems))
                                      : 0;
        for (duk_size_t i = 0; i < length; ++i) {
            duk_push_uint(ctx_, static_cast<duk_uint_t>(i));
            v.items.push_back(readOwn(index, duk_get_top_index(ctx_), depth + 1));
            duk_pop(ctx_);
        }
        return v;
    }
    v.kind = Value::Object;
    duk_enum(ctx_, index, DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_NO_PROXY_BEHAVIOR);
    while (v.members.size() < kMaxArrayItems && duk_next(ctx_, -1, 0)) {
        duk_size_t length = 0;
        const char* key = duk_get_lstring(ctx_, -1, &length);
        std::string name(key ? key : "", key ? length : 0);
        v.members.emplace_back(std::move(name), readOwn(index, duk_get_top_index(ctx_), depth + 1));
        duk_pop(ctx_);
    }
    duk_pop(ctx_);
    return v;
}

bool Sandbox::prepare(const std::map<std::string, Value>& globals, const Value& self)
{
    // The engine's own object (garbage collection, byte buffers, the error
    // hooks) is not the script's business once the hook is in place.
    duk_push_global_object(ctx_);
    duk_get_prop_string(ctx_, -1, "Duktape");
    duk_push_string(ctx_, kErrorHook);
    if (duk_peval(ctx_) != 0)
        return false;
    duk_put_prop_string(ctx_, -2, "errCreate");
    duk_pop(ctx_);
    duk_del_prop_string(ctx_, -1, "Duktape");
    duk_pop(ctx_);

    if (!globals.count("console")) {
        duk_push_object(ctx_);
        duk_push_c_function(ctx_, consolePrintln, 1);
        duk_put_prop_string(ctx_, -2, "println");
        duk_put_global_string(ctx_, "console");
    }
    for (const auto& [name, value] : globals) {
        push(value, 0);
        duk_put_global_lstring(ctx_, name.data(), name.size());
    }
    push(self, 0);   // stays on the stack for execute
    return true;
}

// Compiles and calls the script with the "this" left by prepare; 0 when it
// ran to its end, else its error is left on the stack.
int Sandbox::execute(const std::string& script)
{
    if (duk_pcompile_lstring(ctx_, 0, script.data(), script.size()) != 0)
        return 1;
    duk_swap_top(ctx_, -2);   // function, this
    return duk_pcall_method(ctx_, 0) == DUK_EXEC_SUCCESS ? 0 : 1;
}

std::string Sandbox::run(const std::string& script, const std::map<std::string, Value>& globals, const Value& self)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = onTimeLimit;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(timeLimitSignal(), &action, nullptr);
    });

    ctx_ = duk_create_heap(allocate, reallocate, release, this, fatal);
    if (!ctx_)
        return "RangeError: the script engine cannot start";
    serial_ = ++runSerial;
    currentSandbox = this;

    sigset_t timeSignal, previousMask;
    sigemptyset(&timeSignal);
    sigaddset(&timeSignal, timeLimitSignal());
    pthread_sigmask(SIG_UNBLOCK, &timeSignal, &previousMask);   // threads of services block signals

    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = timeLimitSignal();
    event.sigev_value.sival_int = static_cast<int>(serial_);
    event._sigev_un._tid = static_cast<pid_t>(gettid());
    timer_t timer{};
    const bool timed = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer) == 0;
    if (timed) {
        itimerspec limit{};
        limit.it_value.tv_sec = static_cast<time_t>(limits_.cpuMilliseconds / 1000);
        limit.it_value.tv_nsec = static_cast<long>(limits_.cpuMilliseconds % 1000) * 1000000L;
        if (limit.it_value.tv_sec == 0 && limit.it_value.tv_nsec == 0)
            limit.it_value.tv_nsec = 1000000L;
        limit.it_interval.tv_nsec = 20 * 1000000L;   // again, until the engine's own code is there to stop
        timer_settime(timer, 0, &limit, nullptr);
    }

    volatile int status = 0;
    volatile bool ready = false;
    jumpReason_ = 0;
    if (sigsetjmp(escape_, 1) == 0) {
        ready = prepare(globals, self);
        if (ready) {
            inScript_ = 1;
            status = execute(script);
        }
    }
    inScript_ = 0;
    const int ended = jumpReason_;   // 0: ran; 1: time limit; 2: the engine failed
    if (timed)
        timer_delete(timer);
    currentSandbox = nullptr;
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    std::string uncaught;
    if (ended == 1) {
        uncaught = "RangeError: the script ran longer than " + std::to_string(limits_.cpuMilliseconds) + " ms";
    } else if (ended == 2) {
        uncaught = std::string("Error: ") + (fatal_ ? fatal_ : "the script engine failed");
    } else if (!ready) {
        uncaught = "Error: the script engine cannot be prepared";
    } else if (status != 0) {
        duk_size_t length = 0;
        const char* text = duk_safe_to_lstring(ctx_, -1, &length);
        uncaught.assign(text ? text : "", text ? length : 0);
        if (uncaught.empty())
            uncaught = "Error";   // a thrown empty text still ends the script with an error
    }
    if (ended == 0)
        duk_destroy_heap(ctx_);
    dropHeap();   // after a jump the heap's blocks are all that is left of it
    return uncaught;
}

} // namespace

std::string run(const std::string& script, const std::map<std::string, Value>& globals, const Value& self,
                std::vector<std::string>& console, const Limits& limits)
{
    try {
        Sandbox box(limits, console);
        return box.run(script, globals, self);
    } catch (const std::exception& e) {
        return std::string("Error: ") + e.what();
    } catch (...) {
        return "Error: the script failed";
    }
}

} // namespace batch
