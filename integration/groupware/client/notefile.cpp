// integration/groupware/client/notefile.cpp — the whole-note file.

#include "integration/groupware/client/notefile.h"

#include "platform/file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace kesto {
namespace {

constexpr std::string_view kMagic = "QANVND1\r\n";

void putU16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putU64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putShort(std::string& out, const std::string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
    putU16(out, static_cast<std::uint16_t>(n));
    out.append(text, 0, n);
}

class Reader {
public:
    explicit Reader(std::string_view b) : bytes_(b) {}
    bool take(std::size_t n, std::string_view* out)
    {
        if (n > bytes_.size() - at_)
            return false;
        *out = bytes_.substr(at_, n);
        at_ += n;
        return true;
    }
    bool u8(std::uint8_t* v)
    {
        std::string_view s;
        if (!take(1, &s))
            return false;
        *v = static_cast<std::uint8_t>(s[0]);
        return true;
    }
    template <class T, int N>
    bool uint(T* v)
    {
        std::string_view s;
        if (!take(N, &s))
            return false;
        T r = 0;
        for (int i = N - 1; i >= 0; --i)
            r = static_cast<T>((r << 8) | static_cast<unsigned char>(s[static_cast<std::size_t>(i)]));
        *v = r;
        return true;
    }
    bool text16(std::string* out)
    {
        std::uint16_t n = 0;
        std::string_view s;
        if (!uint<std::uint16_t, 2>(&n) || !take(n, &s))
            return false;
        out->assign(s);
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

template <class... V>
std::vector<Variant> args(V&&... v)
{
    std::vector<Variant> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

// A file a note's embedded file passes through, in the user's own
// temporary folder: in one every user shares, others could read the file's
// bytes while it lies there, or put a link under its name first.
std::filesystem::path scratchFile()
{
    static std::mt19937_64 random{std::random_device{}()};
    return plat::tempFolder() + "kesto-" + std::to_string(random()) + ".part";
}

}  // namespace

std::string writeNote(const Note& note)
{
    std::string out(kMagic);
    putU32(out, static_cast<std::uint32_t>(note.items.size()));
    for (const NoteItem& item : note.items) {
        putShort(out, item.name);
        putU32(out, item.type);
        out.push_back(item.summary ? 1 : 0);
        putU32(out, static_cast<std::uint32_t>(item.values.size()));
        for (const NoteValue& v : item.values) {
            out.push_back(static_cast<char>(v.kind));
            if (v.kind == NoteValueKind::Text) {
                putU32(out, static_cast<std::uint32_t>(v.text.size()));
                out += v.text;
            } else {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &v.number, sizeof bits);
                putU64(out, bits);
            }
        }
        putU32(out, static_cast<std::uint32_t>(item.files.size()));
        for (const NoteFile& f : item.files) {
            putShort(out, f.source);
            out.push_back(f.hasBytes ? 1 : 0);
            if (f.hasBytes) {
                putU64(out, f.bytes.size());
                out += f.bytes;
            }
        }
    }
    return out;
}

std::optional<Note> readNote(std::string_view bytes)
{
    if (bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    Reader r(bytes.substr(kMagic.size()));
    std::uint32_t count = 0;
    if (!r.uint<std::uint32_t, 4>(&count) || count > kMaxNoteItems)
        return std::nullopt;
    Note note;
    std::size_t values = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        NoteItem item;
        std::uint8_t summary = 0;
        std::uint32_t n = 0;
        if (!r.text16(&item.name) || item.name.empty() || !r.uint<std::uint32_t, 4>(&item.type) || !r.u8(&summary) ||
            !r.uint<std::uint32_t, 4>(&n) || summary > 1)
            return std::nullopt;
        item.summary = summary != 0;
        values += n;
        // A value takes at least five bytes, so a count beyond what is left is a lie.
        if (values > kMaxNoteValues || n > r.left() / 5)
            return std::nullopt;
        for (std::uint32_t k = 0; k < n; ++k) {
            NoteValue v;
            std::uint8_t kind = 0;
            if (!r.u8(&kind) || kind > 2)
                return std::nullopt;
            v.kind = static_cast<NoteValueKind>(kind);
            if (v.kind == NoteValueKind::Text) {
                std::uint32_t len = 0;
                std::string_view s;
                if (!r.uint<std::uint32_t, 4>(&len) || !r.take(len, &s))
                    return std::nullopt;
                v.text.assign(s);
            } else {
                std::uint64_t bits = 0;
                if (!r.uint<std::uint64_t, 8>(&bits))
                    return std::nullopt;
                std::memcpy(&v.number, &bits, sizeof bits);
            }
            item.values.push_back(std::move(v));
        }
        std::uint32_t files = 0;
        if (!r.uint<std::uint32_t, 4>(&files) || files > r.left() / 3)
            return std::nullopt;
        if (files != 0 && item.type != kRichTextType)
            return std::nullopt;
        for (std::uint32_t k = 0; k < files; ++k) {
            NoteFile f;
            std::uint8_t has = 0;
            if (!r.text16(&f.source) || f.source.empty() || !r.u8(&has) || has > 1)
                return std::nullopt;
            f.hasBytes = has == 1;
            if (f.hasBytes) {
                std::uint64_t len = 0;
                std::string_view s;
                if (!r.uint<std::uint64_t, 8>(&len) || len > r.left() || !r.take(static_cast<std::size_t>(len), &s))
                    return std::nullopt;
                f.bytes.assign(s);
            }
            item.files.push_back(std::move(f));
        }
        note.items.push_back(std::move(item));
    }
    if (r.left() != 0)
        return std::nullopt;
    return note;
}

Note noteOfDocument(const Connection& c, const Ref& document, bool whole)
{
    Note note;
    for (const Ref& item : elementsOf(callObject(document, "getItems"))) {
        NoteItem n;
        n.name = callText(item, "getName");
        n.type = static_cast<std::uint32_t>(callNumber(item, "getType"));
        n.summary = call(item, "isSummary").boolVal != 0;
        if (n.type == kRichTextType) {
            n.values.push_back({NoteValueKind::Text, callText(item, "getValueString"), 0});
            for (const Ref& file : elementsOf(callObject(item, "getEmbeddedObjects"))) {
                NoteFile f;
                f.source = callText(file, "getSource");
                if (whole) {
                    const auto scratch = scratchFile();
                    call(file, "extractFile", args(Variant::ofText(scratch.string())));
                    std::ifstream in(scratch, std::ios::binary);
                    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                    f.hasBytes = true;
                    std::error_code ec;
                    std::filesystem::remove(scratch, ec);
                }
                n.files.push_back(std::move(f));
            }
        } else {
            for (const Ref& value : elementsOf(callObject(item, "getValues"))) {
                Variant v = call(c.bridge, "objectToVariant", args(objectVariant(value)));
                if (v.vt == VT_DATE)
                    n.values.push_back({NoteValueKind::Date, {}, v.date});
                else if (v.vt == VT_BSTR)
                    n.values.push_back({NoteValueKind::Text, textOf(v), 0});
                else
                    n.values.push_back({NoteValueKind::Number, {}, callNumber(value, "doubleValue")});
            }
        }
        note.items.push_back(std::move(n));
    }
    return note;
}

Ref documentOfNote(const Connection& c, const Ref& database, const Note& note)
{
    Ref doc = callObject(database, "createDocument");
    std::vector<std::filesystem::path> scratch;
    for (const NoteItem& item : note.items) {
        if (item.type == kRichTextType) {
            Ref rt = callObject(doc, "createRichTextItem", args(Variant::ofText(item.name)));
            for (const NoteValue& v : item.values)
                call(rt, "appendText", args(Variant::ofText(v.text)));
            for (const NoteFile& f : item.files) {
                if (!f.hasBytes)
                    continue;
                scratch.push_back(scratchFile());
                std::ofstream(scratch.back(), std::ios::binary) << f.bytes;
                call(rt, "embedObject", args(Variant::ofI4(1454), Variant::ofText(""),
                                             Variant::ofText(scratch.back().string()), Variant::ofText(f.source)));
            }
            continue;
        }
        Ref values = callObject(c.bridge, "newVector");
        for (const NoteValue& v : item.values) {
            Variant e;
            if (v.kind == NoteValueKind::Text)
                e = Variant::ofText(v.text);
            else if (v.kind == NoteValueKind::Number)
                e = Variant::ofR8(v.number);
            else {
                e.vt = VT_DATE;
                e.date = v.number;
            }
            call(values, "addElement", args(std::move(e)));
        }
        call(doc, "replaceItemValue", args(Variant::ofText(item.name), objectVariant(values)));
    }
    call(doc, "save", args(Variant::ofBool(true), Variant::ofBool(false)));
    for (const auto& p : scratch) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
    }
    return doc;
}

std::string rtfOfText(std::string_view text)
{
    std::string out = "{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs20 ";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\r') {
            ++i;
        } else if (c == '\n') {
            out += "\\par\n";
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // One UTF-8 sequence as a Unicode escape (RTF takes signed 16-bit numbers).
            const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            std::uint32_t cp = len == 1 ? '?' : c & (0x7F >> len);
            for (int k = 1; k < len && i + static_cast<std::size_t>(k) < text.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
            i += static_cast<std::size_t>(len);
            if (cp > 0xFFFF)
                cp = '?';
            // Readers without Unicode take the fallback: the Latin-1 byte where there is one.
            char fallback[8] = "?";
            if (cp <= 0xFF)
                std::snprintf(fallback, sizeof fallback, "\\'%02x", static_cast<unsigned>(cp));
            out += "\\u" + std::to_string(static_cast<std::int16_t>(cp)) + fallback;
        }
    }
    return out + "}\n";
}

}  // namespace kesto
