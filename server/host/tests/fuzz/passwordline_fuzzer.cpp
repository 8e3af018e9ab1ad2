// passwordline_fuzzer — libFuzzer's entry for the password line that
// qanserver --add-user and --set-password read from standard input. The
// line read is the input's first line without its line end, or refused as
// too long, and no more of the input is taken than the longest password and
// its line end. Seeds: tests/data/passwordline-seeds/.

#include "server/host/passwordline.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace {

[[noreturn]] void wrong(const char* what)
{
    std::fprintf(stderr, "password line: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::istringstream in{std::string(input)};
    const qanhost::PasswordLine line = qanhost::readPasswordLine(in);
    std::string_view first = input.substr(0, input.find('\n'));
    if (first.ends_with('\r'))
        first.remove_suffix(1);
    const bool tooLong = first.size() > qanhost::kLongestPassword;
    if (line.tooLong != tooLong)
        wrong("a line taken or refused for its length wrongly");
    if (line.password != (tooLong ? std::string_view() : first))
        wrong("the password is not the first line");
    in.clear();
    const auto taken = static_cast<std::size_t>(in.tellg());
    if (taken > qanhost::kLongestPassword + 2)
        wrong("more of the input taken than a password and its line end");
    return 0;
}
