// integration/groupware/client/notefile.h — the whole-note file of the
// groupware client stand-in (".Vnd"): a document's items, their values, its
// rich text and, for a whole document, the bytes of its embedded files.
//
// Layout (integers little-endian):
//   "QANVND1\r\n"                         9 bytes
//   u32 item count
//   per item: u16 name length, name; u32 type (1 rich text, 768 numbers,
//             1024 dates, 1280 text); u8 summary; u32 value count, per value
//             u8 kind (0 text, 1 number, 2 date) and u32 length + text, or an
//             8-byte IEEE double (dates: seconds since 1970);
//             u32 file count, per file u16 source length, source, u8 has
//             bytes, then u64 length + bytes when it has them
// The reader takes nothing on trust: every count and length is checked
// against the bytes left and the limits below.
#pragma once

#include "integration/groupware/client/velcorcall.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

enum class NoteValueKind : std::uint8_t { Text = 0, Number = 1, Date = 2 };

struct NoteValue {
    NoteValueKind kind = NoteValueKind::Text;
    std::string text;
    double number = 0;   // dates: seconds since 1970
};

struct NoteFile {
    std::string source;
    bool hasBytes = false;
    std::string bytes;
};

struct NoteItem {
    std::string name;
    std::uint32_t type = 1280;
    bool summary = false;
    std::vector<NoteValue> values;   // rich text: its text pieces
    std::vector<NoteFile> files;     // rich text only
};

struct Note {
    std::vector<NoteItem> items;
};

inline constexpr std::uint32_t kRichTextType = 1;
inline constexpr std::size_t kMaxNoteItems = 4096;
inline constexpr std::size_t kMaxNoteValues = 65536;

std::string writeNote(const Note& note);
// The note, or nothing when the bytes are no whole-note file.
std::optional<Note> readNote(std::string_view bytes);

// A store document as a note (the files' bytes only when whole), and a note
// put into a new store document of the database (saved).
Note noteOfDocument(const Connection& c, const Ref& document, bool whole);
Ref documentOfNote(const Connection& c, const Ref& database, const Note& note);

// The text of a rich-text item as RTF (the "Microsoft RTF" export).
std::string rtfOfText(std::string_view text);

}  // namespace kesto
