// tests/support/sourcelocation.h — the place in the source a test helper was
// called from, as a default argument takes it.
//
// libstdc++ offers std::source_location only where the compiler has
// __builtin_source_location (g++ 11 on, clang 15 on). clang 14, which builds
// the fuzzers and can build the whole tree, has the older builtins for the
// file, line and function, which a default argument likewise takes at the
// call: where the standard type is missing, a class of the same shape is
// made of them. Helpers take qantest::SourceLocation, so that both compilers
// build the tests and g++ keeps the standard type.
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace qantest {

#if defined(__cpp_lib_source_location)

using SourceLocation = std::source_location;

#else

// In a namespace of its own, so that an argument of this type brings no
// helper of qantest into an unqualified call's lookup, as the standard type
// brings none.
namespace source_place {

class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            std::uint_least32_t line = __builtin_LINE()) noexcept
    {
        SourceLocation where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        return where;
    }

    constexpr SourceLocation() noexcept = default;

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return 0; }

private:
    const char* file_ = "";
    const char* function_ = "";
    std::uint_least32_t line_ = 0;
};

}   // namespace source_place

using source_place::SourceLocation;

#endif

}   // namespace qantest
