// viewer/engines/text/thumbnails.cpp — the thumbnail file of an opened file:
// every page pictured at 96 by 124, page 1 in the summary too.

#include "viewer/engines/text/engine.h"

#include "viewer/engines/thumbnails/thumbnailfile.h"

namespace lumotext {
namespace {

// The file exception's cause of a stream that can be neither opened nor
// made: the generic one.
constexpr std::uint32_t kGenericCause = 1;

} // namespace

std::int32_t FileObject::buildThumbnails(const char* target)
{
    const auto picture = [this](std::uint32_t n) -> std::vector<std::uint8_t> {
        PageObject page;
        if (!page.open(this, static_cast<std::uint16_t>(n)))
            return {};
        return page.renderToMetafile(thumbs::kWidth, thumbs::kHeight);
    };
    switch (thumbs::writeThumbnailFile(target, pages, picture)) {
    case thumbs::Built::done:
        return 1;
    case thumbs::Built::noPicture:
        return 0;
    case thumbs::Built::noStream:
        throw FileFailure{kGenericCause};
    default:
        setLastError(kErrOther);
        return 0;
    }
}

} // namespace lumotext
