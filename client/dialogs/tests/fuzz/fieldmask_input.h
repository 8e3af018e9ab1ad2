// One input of the text fields' input masks and of the list editor's
// multi-value texts: the bytes up to the first line break are a mask, as an
// attribute's definition in a library gives it; the rest is a text, as a
// person types or pastes it. Whatever they are: the template has one
// character a mask position; a refusal names a character of the text; the
// caret lands on a typing position or nowhere; and the values split from the
// text, joined and split again, are the same values. A breach aborts, so
// libFuzzer and the seed replay of client_dialogs_tests
// (InputMasks.EverySeedKeepsTheMasksPromises) report it alike.
#pragma once

#include "client/dialogs/fieldmask.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fieldmaskfuzz {

inline void must(bool holds, int line = __builtin_LINE())
{
    if (!holds) {
        std::fprintf(stderr, "fieldmask_input.h:%d: a promise broken\n", line);
        std::abort();
    }
}

inline void readMaskAndText(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\n');
    const std::string mask = bytes.substr(0, cut);
    const std::string text = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);

    const std::vector<cldlg::MaskPosition> positions = cldlg::parseMask(mask);
    must(positions.size() <= mask.size());
    const std::string shown = cldlg::maskTemplate(mask);
    must(shown.size() == positions.size());
    bool typing = false;
    for (const cldlg::MaskPosition& p : positions)
        typing = typing || p.kind != 0;
    must(cldlg::templateHasPositions(mask) == typing);

    std::size_t at = static_cast<std::size_t>(-1);
    const cldlg::MaskRefusal refusal = cldlg::checkMaskText(mask, text, &at);
    if (refusal != cldlg::MaskRefusal::kAccepted) {
        must(at < text.size());
        must(cldlg::checkMaskCharacter(positions, at, static_cast<unsigned char>(text[at])) == refusal);
    }
    const int n = static_cast<int>(positions.size());
    for (const int from : {-1, 0, n / 2, n - 1, n, n + 5})
        for (const int direction : {1, -1}) {
            const int caret = cldlg::maskCaretPosition(positions, from, direction);
            must(caret == -1 ? !typing : caret >= 0 && caret < n && positions[static_cast<std::size_t>(caret)].kind != 0);
        }

    const std::vector<std::string> values = cldlg::splitMultiValue(text);
    for (const std::string& v : values)
        must(!v.empty());
    must(cldlg::splitMultiValue(cldlg::joinMultiValue(values)) == values);
}

} // namespace fieldmaskfuzz
