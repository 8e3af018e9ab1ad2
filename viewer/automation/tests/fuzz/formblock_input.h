// viewer/automation/tests/fuzz/formblock_input.h — one input of the form
// lookup's request block: the embedding window answers with the bytes (up
// to the block's 260), and the answer goes through the viewer's form lookup
// into an engine's path buffer of the size the first byte gives.
#pragma once

#include "viewer/app/locateform.h"
#include "viewer/automation/formlookup.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace formblockfuzz {

// What the embedding window writes: the bytes over the block's start.
inline long answerWith(long number, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::shm_open(viewer::automation::FormRequestBlock::nameOf(number).c_str(), O_RDWR, 0);
    if (fd < 0)
        return 0;
    void* block = ::mmap(nullptr, viewer::automation::FormRequestBlock::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (block == MAP_FAILED)
        return 0;
    std::memcpy(block, data, std::min(size, viewer::automation::FormRequestBlock::kSize));
    ::munmap(block, viewer::automation::FormRequestBlock::kSize);
    return 1;
}

inline void lookUp(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::uint32_t pathSize = 1u + data[0] % 300u;
    ++data, --size;
    viewer::automation::FormLookup lookup;
    lookup.setParent([&](long number) { return answerWith(number, data, size); });
    const std::string answer = lookup.GetForm("INVOICE");
    if (answer.size() >= viewer::automation::FormRequestBlock::kSize || answer.find('\0') != std::string::npos)
        std::abort();
    lookup.clear();
    lookup.setParent([&](long number) { return answerWith(number, data, size); });
    viewer::setApplicationFormLookup([&](const std::string& name) { return lookup.GetForm(name); });
    std::string path(pathSize + 8, '\x7F');
    const std::int32_t found = viewer::LocateForm("INVOICE", path.data(), pathSize);
    viewer::setApplicationFormLookup({});
    const std::size_t length = ::strnlen(path.data(), pathSize);
    if (length == pathSize || path[pathSize] != '\x7F' || (found && path.compare(0, length, answer) != 0) ||
        (!found && length != 0))
        std::abort();
}

// Valid answers: a file name with its terminator into a large buffer, and a
// block filled to its end without one into a small buffer.
inline std::vector<std::vector<std::uint8_t>> seeds()
{
    std::string whole(1, char(250));
    whole += "/srv/forms/invoice.ovl";
    whole += '\0';
    std::string full(1, char(40));
    full += std::string(259, 'f');
    return {{whole.begin(), whole.end()}, {full.begin(), full.end()}};
}

} // namespace formblockfuzz
