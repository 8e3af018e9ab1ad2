// A format-module library with three of the four entry points: DsDetermine
// is missing, so the manager must not bind it. The entries do nothing.

#include <cstdint>

extern "C" {
std::uint32_t DsDescribe(void**, std::uint32_t*) { return 0; }
std::uint32_t DsGenerate(void*, const void*, void*, void**) { return 0; }
std::uint32_t DsParse(void*, const void*, void*, std::uint32_t, void**) { return 0; }
}
