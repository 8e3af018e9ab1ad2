// viewer/engines/modca/bench/engineentries.h — the engine's entry points the
// benchmarks call, looked up by name in the loaded engine as the engine
// manager looks them up, and the engine loaded and started for a run; a
// missing entry point or a failed start ends the run.
#pragma once

#include "viewer/engines/manager/imageeng.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace modcabench {

// F must be spelled exactly as the engine exports the function: the cast from dlsym's untyped
// pointer accepts whatever type it is given, so a wrong signature still compiles and only
// misbehaves when called.
template <class F>
F entry(void* library, const char* name, const char* program)
{
    auto f = reinterpret_cast<F>(::dlsym(library, name));
    if (!f) {
        std::fprintf(stderr, "%s: the engine lacks %s\n", program, name);
        std::exit(1);
    }
    return f;
}

// Holds the library handle without owning it; the pointers stay valid only until the handle is
// closed, which StartedEngine does.
struct EngineEntries {
    EngineEntries(void* library, const char* program)
        : library(library), init(entry<std::uint32_t (*)(std::uint32_t)>(library, "ImageEngInit", program)),
          initDocument(entry<std::uint32_t (*)(std::uint32_t)>(library, "ImageEngInitDocument", program)),
          initFile(entry<std::uint32_t (*)(std::uint32_t, const char*, const char*)>(library, "ImageEngInitFile",
                                                                                      program)),
          addFile(entry<std::int32_t (*)(std::uint32_t, std::uint32_t)>(library, "ImageEngAddFileToDocument", program)),
          pageCount(entry<std::uint32_t (*)(std::uint32_t)>(library, "ImageEngGetNumberOfPages", program)),
          initPage(entry<std::uint32_t (*)(std::uint32_t, std::uint16_t)>(library, "ImageEngInitPage", program)),
          pageSize(entry<QzSizeRecord (*)(std::uint32_t)>(library, "ImageEngGetPageSize", program)),
          resolution(entry<QzSizeRecord (*)(std::uint32_t)>(library, "ImageEngPageResolution", program)),
          toBitmap(entry<std::uint32_t (*)(std::uint32_t, QzRect*, QzSizeRecord)>(library, "ImageEngRectOfPageToBitmap",
                                                                                  program)),
          show(entry<std::int32_t (*)(std::uint32_t, QzShowRecord*)>(library, "ImageEngShowPage", program)),
          deinitPage(entry<std::int32_t (*)(std::uint32_t)>(library, "ImageEngDeInitPage", program)),
          deinitDocument(entry<std::int32_t (*)(std::uint32_t)>(library, "ImageEngDeInitDocument", program)),
          deinitFile(entry<std::int32_t (*)(std::uint32_t)>(library, "ImageEngDeInitFile", program)),
          deinit(entry<std::int32_t (*)(std::uint32_t)>(library, "ImageEngDeInit", program))
    {
    }
    void* library;
    std::uint32_t (*init)(std::uint32_t);
    std::uint32_t (*initDocument)(std::uint32_t);
    std::uint32_t (*initFile)(std::uint32_t, const char*, const char*);
    // Takes the document, then the file. The benchmarks count 1 as success and every other result
    // as failure.
    std::int32_t (*addFile)(std::uint32_t, std::uint32_t);
    std::uint32_t (*pageCount)(std::uint32_t);
    // Pages are numbered from 1, in 16 bits; the thumbnail benchmark takes a returned 0 as
    // failure.
    std::uint32_t (*initPage)(std::uint32_t, std::uint16_t);
    QzSizeRecord (*pageSize)(std::uint32_t);
    // Dots per inch, used to scale pageSize: 1700 pixels at 100 dpi drawn at 200 dpi become 1700 *
    // 200 / 100 = 3400.
    QzSizeRecord (*resolution)(std::uint32_t);
    // The benchmarks pass a null rectangle to draw the whole page into the given size. The result
    // is a slot id, and the caller releases the bitmap from it and deletes it.
    std::uint32_t (*toBitmap)(std::uint32_t, QzRect*, QzSizeRecord);
    std::int32_t (*show)(std::uint32_t, QzShowRecord*);
    std::int32_t (*deinitPage)(std::uint32_t);
    std::int32_t (*deinitDocument)(std::uint32_t);
    std::int32_t (*deinitFile)(std::uint32_t);
    std::int32_t (*deinit)(std::uint32_t);
};

inline void* openEngine(const char* path, const char* program)
{
    // RTLD_NOW binds the functions at load, so an unresolved one fails here and not in a timed
    // round; RTLD_LOCAL keeps the engine's symbols from resolving those of libraries loaded later.
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s: %s\n", program, ::dlerror());
        std::exit(1);
    }
    return library;
}

// The engine's library opened and an instance started, both ended with it.
struct StartedEngine : EngineEntries {
    // The base is built before the instance member, so init already points into the loaded library
    // when it is called here.
    StartedEngine(const char* path, const char* program)
        : EngineEntries(openEngine(path, program), program), instance(init(qzimg::kEngineVersion))
    {
        if (!instance) {
            std::fprintf(stderr, "%s: the engine did not start\n", program);
            // exit does not unwind, so the destructor never passes a zero instance to deinit.
            std::exit(1);
        }
    }
    ~StartedEngine()
    {
        // Must precede dlclose, since deinit's code lives in the library being closed.
        deinit(instance);
        ::dlclose(library);
    }
    // A copy would end the same instance and close the same handle a second time.
    StartedEngine(const StartedEngine&) = delete;
    StartedEngine& operator=(const StartedEngine&) = delete;
    std::uint32_t instance;
};

} // namespace modcabench
