// core/util/tests/implodeio.h — whole-buffer wrappers around the kit's
// streaming calls, for the tests, the cross-check and the benchmark.
#pragma once

#include "core/util/implode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace implodeio {

using Bytes = std::vector<std::uint8_t>;

// Source handing out at most `chunk` bytes per call; sink with a size cap so a
// damaged stream cannot run a test out of memory.
struct Pipe {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::size_t chunk = SIZE_MAX;
    Bytes out;
    std::size_t outCap = SIZE_MAX;
};

inline unsigned pipeRead(char* buffer, unsigned* size, void* param)
{
    auto* p = static_cast<Pipe*>(param);
    const std::size_t n = std::min({static_cast<std::size_t>(*size), p->chunk, p->size - p->pos});
    if (n)
        std::memcpy(buffer, p->data + p->pos, n);
    p->pos += n;
    return static_cast<unsigned>(n);
}

inline void pipeWrite(char* buffer, unsigned* size, void* param)
{
    auto* p = static_cast<Pipe*>(param);
    const std::size_t n = std::min(static_cast<std::size_t>(*size), p->outCap - std::min(p->outCap, p->out.size()));
    p->out.insert(p->out.end(), buffer, buffer + n);
}

// Our calls, with work buffers of exactly the least size, so that the address
// sanitizer sees any step outside them, and at an odd address, as nothing
// promises callers' buffers are aligned.
// records: through the entry for records' forms, which must write the same stream.
inline unsigned compress(const Bytes& in, Bytes& out, std::size_t chunk = SIZE_MAX, bool records = false)
{
    std::vector<char> buffer(dcl::kImplodeWorkSize + 1);
    char* const work = buffer.data() + 1;
    Pipe p{in.data(), in.size(), 0, chunk, {}, SIZE_MAX};
    p.out.reserve(in.size() / 2 + 64);
    unsigned type = dcl::kBinary;
    unsigned dict = dcl::kDictionary4096;
    const unsigned rc = records ? dcl::implodeRecords(pipeRead, pipeWrite, work, &p, &type, &dict)
                                : dcl::implode(pipeRead, pipeWrite, work, &p, &type, &dict);
    out = std::move(p.out);
    return rc;
}

inline unsigned expand(const Bytes& in, Bytes& out, std::size_t chunk = SIZE_MAX, std::size_t outCap = SIZE_MAX)
{
    std::vector<char> buffer(dcl::kExplodeWorkSize + 1);
    char* const work = buffer.data() + 1;
    Pipe p{in.data(), in.size(), 0, chunk, {}, outCap};
    const unsigned rc = dcl::explode(pipeRead, pipeWrite, work, &p);
    out = std::move(p.out);
    return rc;
}

// Word salad with the letter, word and line statistics of prose and code.
inline Bytes sampleText(std::size_t n, std::uint32_t seed)
{
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "with", "was", "on", "be",
        "document", "library", "profile", "version", "object", "return", "static", "const", "unsigned",
        "int", "struct", "if", "else", "while", "HRESULT", "DWORD", "(", ")", "{", "}", ";", "=", "==",
        "0", "1", "->", "*", "&", "value", "count", "buffer", "size", "name", "path", "folder", "#define"};
    std::mt19937 gen(seed);
    Bytes out;
    out.reserve(n + 32);
    while (out.size() < n) {
        const char* w = words[gen() % (sizeof words / sizeof *words)];
        out.insert(out.end(), w, w + std::strlen(w));
        const unsigned r = gen() % 16;
        out.push_back(r == 0 ? '\n' : r == 1 ? '\t' : ' ');
    }
    out.resize(n);
    return out;
}

inline Bytes sampleRandom(std::size_t n, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    return out;
}

struct Sample {
    std::string name;
    Bytes data;
};

// Inputs of many sizes and kinds, including the sizes at which the
// compressor's window moves.
inline std::vector<Sample> sampleInputs()
{
    std::vector<Sample> s;
    s.push_back({"empty", {}});
    s.push_back({"one byte", {0x61}});
    s.push_back({"two bytes", {0x00, 0xFF}});
    s.push_back({"three equal bytes", {7, 7, 7}});
    s.push_back({"text 10 KB", sampleText(10000, 1)});
    s.push_back({"text 300 KB", sampleText(300000, 2)});
    s.push_back({"random 70 KB", sampleRandom(70000, 3)});
    s.push_back({"zeros 100 KB", Bytes(100000, 0)});
    s.push_back({"period 2", [] { Bytes b(50001); for (std::size_t i = 0; i < b.size(); ++i) b[i] = i & 1 ? 'a' : 'b'; return b; }()});
    s.push_back({"period 7", [] { Bytes b(20000); for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i % 7 * 31); return b; }()});
    s.push_back({"all byte values", [] { Bytes b(256 * 40); for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 256); return b; }()});
    for (std::size_t n : {4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 8710u, 8711u, 12289u})
        s.push_back({"text " + std::to_string(n), sampleText(n, static_cast<std::uint32_t>(n))});
    Bytes mixed;
    for (std::uint32_t i = 0; mixed.size() < (1u << 20); ++i) {
        const Bytes part = i % 3 == 0 ? sampleText(30000 + i * 17, i)
                         : i % 3 == 1 ? sampleRandom(5000 + i * 31, i)
                                      : Bytes(3000 + i * 13, static_cast<std::uint8_t>(i));
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    mixed.resize(1u << 20);
    s.push_back({"mixed 1 MiB", std::move(mixed)});
    return s;
}

} // namespace implodeio
