// imaging/codecs/abic.h — the arithmetic decoder of adaptive bilevel images
// (ABIC): every pixel is one binary decision, "equals its left neighbour or
// not", coded with the adaptive probability of its context of seven earlier
// pixels.
//
// The image is one continuous pixel sequence, line after line, so the
// context template wraps at the line ends; contexts, coder registers and the
// context number run on from line to line.
#pragma once

#include <cstdint>

namespace vexa {

namespace abic {

constexpr int kStates = 30;
constexpr int kContexts = 128;

// Probability estimates (on a 12-bit scale) and the successors after a
// most probable decision that renormalised and after a least probable one.
struct State {
    std::uint16_t qe;
    std::uint8_t nextMps;
    std::uint8_t nextLps;
};
extern const State kStateTable[kStates];

// The context number of the next pixel, before the flips of bits 0 and 1.
constexpr std::uint8_t link(std::uint8_t r)
{
    return static_cast<std::uint8_t>(((r & 0x1E) << 1) | (r & 3) | ((r & 1) << 6));
}

} // namespace abic

class AbicDecoder {
public:
    enum class Result : std::uint8_t { Done, NeedInput, Marker };

    // Widths below 3 have no template: refused.
    bool init(std::uint32_t width);
    // A new image from its first coded byte.
    void start();
    // Decodes one line from input[bitPos / 8 ..held) against the reference
    // changes; writes the line's changes. NeedInput leaves a state that
    // rollback() returns to the start of the line.
    Result decodeLine(const std::uint8_t* input, std::uint32_t held, std::uint64_t& bitPos, const std::uint16_t* ref,
                      std::uint32_t refCount, std::uint16_t* changes, std::uint32_t& count, bool inputEnded);
    void rollback() { live_ = saved_; }

private:
    struct Registers {
        std::uint32_t c = 0;
        std::uint32_t a = 0;
        int ct = 0;            // doublings left before the next byte is due; below 0 while it is late
        bool afterFf = false;  // the last byte taken in was 0xFF
        bool begun = false;    // the first two bytes are in
        std::uint8_t context = 0;
        std::uint8_t state[abic::kContexts] = {};
        std::uint8_t sense[abic::kContexts] = {};   // 0: predicts "equals the left neighbour"
    };

    std::uint32_t width_ = 0;
    Registers live_;
    Registers saved_;
};

} // namespace vexa
