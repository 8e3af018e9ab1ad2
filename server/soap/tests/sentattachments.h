// server/soap/tests/sentattachments.h — what a receiver gets of a collection
// of sent attachments, for the SOAP support tests.
#pragma once

#include "platform/bytearray.h"
#include "platform/comref.h"
#include "platform/soap/soap.h"
#include "platform/variant.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace soaptest {

// The attachments' bytes in order; files marked for it are removed as
// sending would.
inline std::vector<std::string> sentAttachmentBytes(plat::soap::ISoapSentAttachments* sent)
{
    using namespace plat::soap;
    std::vector<std::string> out;
    LONG count = 0;
    sent->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        plat::ComRef<plat::IUnknown> item;
        sent->get_Item(i, &item.p);
        plat::ComRef<ISoapByteArrayAttachment> bytes;
        plat::ComRef<ISoapFileAttachment> file;
        if (SUCCEEDED(item->QueryInterface(IID_ISoapByteArrayAttachment, bytes.out()))) {
            plat::Variant v;
            bytes->get_Contents(&v);
            const auto b = plat::bytesOf(&v);
            out.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
        } else if (SUCCEEDED(item->QueryInterface(IID_ISoapFileAttachment, file.out()))) {
            plat::Bstr name;
            VARIANT_BOOL remove = VARIANT_FALSE;
            file->get_FileName(name.out());
            file->get_DeleteAfterSending(&remove);
            const std::string path = name.utf8();
            std::ifstream in(path, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            in.close();
            if (remove)
                std::filesystem::remove(path);
        }
    }
    return out;
}

} // namespace soaptest
