// platform/base64.cpp — base64 over OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock. OpenSSL's block decoder reads "=" as a zero digit and
// forgives blanks at the ends, so the text's form is checked here first and
// only whole, checked groups reach it.

#include "platform/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

namespace plat {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr unsigned char kNotInAlphabet = 0xFF;

constexpr std::array<unsigned char, 256> makeReverse()
{
    std::array<unsigned char, 256> table{};
    for (auto& entry : table)
        entry = kNotInAlphabet;
    for (unsigned char i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kReverse = makeReverse();

// OpenSSL counts in int: whole groups at a time, well below its limit.
constexpr std::size_t kPlainChunk = 3u << 20;
constexpr std::size_t kEncodedChunk = kPlainChunk / 3 * 4;
static_assert(kEncodedChunk < INT_MAX);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number of "=" that pad a group: 0, 1 ("xxx=") or 2 ("xx=="); -1 for
// padding out of place.
int paddingOf(const char* group, bool last)
{
    const int pads = group[3] == kPad ? (group[2] == kPad ? 2 : 1) : 0;
    return pads && !last ? -1 : pads;
}

// The text in the standard alphabet, checked; false when it is not base64.
bool standardForm(const char* in, std::size_t n, const unsigned char* reverse, std::string* standard)
{
    if (n % 4 != 0)
        return false;
    standard->resize(n);
    for (std::size_t i = 0; i < n; i += 4) {
        const int pads = paddingOf(in + i, i + 4 == n);
        if (pads < 0)
            return false;
        for (int k = 0; k < 4; ++k) {
            if (k >= 4 - pads) {
                (*standard)[i + k] = kPad;
                continue;
            }
            const unsigned char value = reverse[static_cast<unsigned char>(in[i + k])];
            if (value > 63)
                return false;
            (*standard)[i + k] = kAlphabet[value];
        }
    }
    return true;
}

// Decodes checked standard text.
std::size_t decodeStandard(unsigned char* out, const std::string& text)
{
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size(); at += kEncodedChunk) {
        const std::size_t length = std::min(kEncodedChunk, text.size() - at);
        const int made = EVP_DecodeBlock(out + written, reinterpret_cast<const unsigned char*>(text.data() + at),
                                         static_cast<int>(length));
        if (made < 0)
            return written;   // cannot happen for checked text
        written += static_cast<std::size_t>(made);
    }
    // The block decoder counts the padding as zero bytes.
    const std::size_t pads = text.empty() ? 0 : (text.back() == kPad) + (text.size() > 1 && text[text.size() - 2] == kPad);
    return written - pads;
}

} // namespace

std::size_t base64EncodeTo(char* out, const unsigned char* in, std::size_t n)
{
    // EVP_EncodeBlock ends its text with a NUL nobody asked room for: the
    // groups before the last are coded in place (each NUL lands where the
    // next group goes), the last one through a buffer of its own.
    const std::size_t body = n == 0 ? 0 : (n - 1) / 3 * 3;
    std::size_t written = 0;
    for (std::size_t at = 0; at < body; at += kPlainChunk) {
        const std::size_t length = std::min(kPlainChunk, body - at);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + written), in + at, static_cast<int>(length)));
    }
    if (n > body) {
        unsigned char last[5];
        EVP_EncodeBlock(last, in + body, static_cast<int>(n - body));
        std::copy(last, last + 4, out + written);
        written += 4;
    }
    return written;
}

std::string base64Encode(std::string_view bytes)
{
    std::string text(base64EncodedLength(bytes.size()), '\0');
    base64EncodeTo(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return text;
}

std::string base64EncodeLines(std::string_view bytes, std::size_t lineLength)
{
    const std::string text = base64Encode(bytes);
    if (lineLength == 0)
        return text + "\r\n";
    std::string out;
    out.reserve(text.size() + text.size() / lineLength * 2 + 4);
    std::size_t at = 0;
    for (; at + lineLength <= text.size(); at += lineLength)
        out.append(text, at, lineLength).append("\r\n");
    return out.append(text, at, std::string::npos).append("\r\n");
}

bool base64DecodeTo(unsigned char* out, std::size_t* written, const char* in, std::size_t n,
                    const unsigned char* reverse)
{
    *written = 0;
    std::string standard;
    if (!standardForm(in, n, reverse ? reverse : kReverse.data(), &standard))
        return false;
    *written = decodeStandard(out, standard);
    return true;
}

bool base64Decode(std::string_view text, std::string* bytes, Base64Text rule)
{
    bytes->clear();
    std::string kept;
    if (rule == Base64Text::kStrict) {
        kept.assign(text);
    } else {
        kept.reserve(text.size());
        for (const char c : text)
            if (rule == Base64Text::kSkipBlanks ? !isBlank(c) : kReverse[static_cast<unsigned char>(c)] <= 63)
                kept.push_back(c);
        if (rule == Base64Text::kSkipStrangers) {
            if (kept.size() % 4 == 1)
                kept.pop_back();   // six bits make no byte
            kept.append((4 - kept.size() % 4) % 4, kPad);
        }
    }
    std::string standard;
    if (!standardForm(kept.data(), kept.size(), kReverse.data(), &standard))
        return false;
    bytes->resize(standard.size() / 4 * 3);
    bytes->resize(decodeStandard(reinterpret_cast<unsigned char*>(bytes->data()), standard));
    return true;
}

} // namespace plat
