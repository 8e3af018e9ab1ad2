// integration/office/tests/fuzz/mailreaders_fuzzer.cpp — the mail host's
// message, vCard and vCalendar readers and the attachment-name cleaner on any
// bytes.

#include "integration/office/mailhost/mailformats.h"
#include "integration/office/outlook/attachname.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mailhost::readAll(bytes);
    const std::string name = outlook::cleanAttachmentName(bytes);
    // A cleaned name never leaves its folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        std::abort();
    return 0;
}
