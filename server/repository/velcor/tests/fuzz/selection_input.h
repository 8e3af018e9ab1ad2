// One input of the groupware store's selection language, as a view, a
// document search or a full-text search hands it over from a client: the
// bytes are the selection. Whatever they are, the reader gives a selection or
// refuses the text with kErrSelection; a selection read is evaluated over a
// document with an item of every kind, and answers the opposite when put
// under NOT and the same between parentheses. The text is also read as a
// calendar date. Any other way out (another exception, a crash, a step
// outside the text) aborts, so libFuzzer and the seed replay of velcor_tests
// (VelcorGroupware.EverySelectionSeedIsReadOrRefused) report it alike.
#pragma once

#include "server/repository/velcor/selection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace selectionfuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& text)
{
    std::fprintf(stderr, "selection: %s: %.200s\n", what, text.c_str());
    std::abort();
}

inline const velcor::DocumentRecord& document()
{
    static const velcor::DocumentRecord doc = [] {
        velcor::DocumentRecord d;
        auto item = [&](const char* name, int type, std::vector<velcor::Value> values) {
            velcor::Item i;
            i.name = name;
            i.type = type;
            i.values = std::move(values);
            d.items.push_back(std::move(i));
        };
        item("Title", velcor::kItemText, {velcor::Value::ofText("Plan \"B\"")});
        item("Names", velcor::kItemText, {velcor::Value::ofText("ann"), velcor::Value::ofText("")});
        item("Size", velcor::kItemNumbers, {velcor::Value::ofNumber(12.5), velcor::Value::ofNumber(-1e308)});
        item("When", velcor::kItemDates, {velcor::Value::ofDate(1.7e9)});
        item("Body", velcor::kItemRichText, {velcor::Value::ofText("rich text")});
        item("Empty", velcor::kItemText, {});
        return d;
    }();
    return doc;
}

// The selection the text reads as; none when it is refused as outside the language.
inline std::optional<velcor::Selection> parsed(const std::string& text)
{
    try {
        return velcor::Selection::parse(text);
    } catch (const velcor::Error& e) {
        if (e.code() != velcor::kErrSelection)
            wrong("refused with another code", text);
        return std::nullopt;
    }
}

// True when the text is a selection.
inline bool readSelection(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    double seconds = 0;
    if (velcor::parseCalendarDate(text, seconds) && !std::isfinite(seconds))
        wrong("a date that is no number", text);
    const std::optional<velcor::Selection> selection = parsed(text);
    if (!selection)
        return false;
    auto words = [](const std::string& phrase) { return phrase.size() % 2 == 0; };
    const bool matches = selection->matches(document(), words);
    // Wrapped, it is nested one level deeper, which may pass the nesting
    // limit: a wrapped text refused is no fault, one read otherwise is.
    if (const auto negated = parsed("NOT (" + text + "\n)"); negated && negated->matches(document(), words) == matches)
        wrong("NOT answers the same", text);
    if (const auto grouped = parsed("(" + text + "\n)"); grouped && grouped->matches(document(), words) != matches)
        wrong("parentheses change the answer", text);
    return true;
}

} // namespace selectionfuzz
