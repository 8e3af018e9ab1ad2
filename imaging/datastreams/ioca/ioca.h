// imaging/datastreams/ioca/ioca.h — the IOCA image-segment parser: the
// self-defining parameters of one image segment become an image metaobject
// whose source delivers the image's encoded data, joined from all its data
// parameters; the pixels are decoded later through its encoding.
#pragma once

#include <cstdint>

namespace vexa {

class ByteSrc;
class MOPipe;

// Takes the source (also when it fails); null when out of memory. mode 1
// marks bilevel data whose set bits are dark (a stand-alone segment, or a
// document of an interchange set); strict refuses every departure.
MOPipe* createIocaParser(ByteSrc* source, std::uint32_t strict, std::uint32_t mode);

} // namespace vexa
