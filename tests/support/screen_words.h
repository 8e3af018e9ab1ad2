// tests/support/screen_words.h — the words a walk reads off a picture of
// the screen, where a person's eye finds them: a part of a PNG read by
// tesseract, each word with its box in the picture. Walks click what they
// read (a tree's row, a list's item) instead of a place counted in advance,
// and a word read whole tells that its control is not cut.
#pragma once

#include "tests/support/testing.h"
#include "tests/support/virtual_screen.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qantest {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool inside(const Box& o) const { return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom(); }
    bool meets(const Box& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

inline std::string text(const Box& b)
{
    return std::to_string(b.width) + "x" + std::to_string(b.height) + "+" + std::to_string(b.x) + "+" +
           std::to_string(b.y);
}

// A word the reader found in a picture, where it lies in the picture.
struct Word {
    std::string text;
    Box box;
    int confidence = 0;
};

// A part is read enlarged three times; where the words looked for are not
// read so, the same picture is read once more enlarged four times. The
// reader takes a word of the controls' small face for another now and then
// ("View" read as "Viet" in the designer's toolbar on two loaded cores), and
// takes it so in every picture of the unchanged screen: waiting for another
// picture reads it wrong again, while enlarged otherwise its letters fall on
// other pixels and read as they are.
inline constexpr int kFirstEnlargement = 3, kSecondEnlargement = 4;
// The white margin set around the part: a word at its edge is read whole.
inline constexpr int kReadingMargin = 30;

// The words of a part of a picture, read enlarged on a white margin
// (tesseract), with their places in the whole picture. With a threshold (a
// per cent of white) what is lighter turns white first: the grey frames of
// buttons and tabs, which the reader takes for letters. Negated, light
// letters on a dark band are read (a list's selected row).
inline std::vector<Word> wordsIn(const std::string& picture, const Box& part, int threshold = 0, bool negate = false,
                                 int enlargement = kFirstEnlargement)
{
    const std::string light = (threshold > 0 ? " -threshold " + std::to_string(threshold) + "%" : std::string()) +
                              (negate ? " -negate" : "");
    const std::string margin = std::to_string(kReadingMargin);
    // On a loaded machine the reader now and then gives nothing for a
    // picture it reads at once the next time: an empty reading is read again.
    std::string read;
    for (int attempt = 0; attempt < 3 && read.find("\n5\t") == std::string::npos; ++attempt)
        // One thread each: the reader and the converter otherwise take
        // every core for one small picture, and many walks at once then
        // load the machine past what their waits allow.
        read = commandOutput(VirtualScreen::kLook + "env MAGICK_THREAD_LIMIT=1 convert '" + picture + "' -crop " +
                             text(part) + " +repage -resize " + std::to_string(enlargement * 100) +
                             "% -colorspace Gray" + light + " -bordercolor white -border " + margin +
                             " png:- | "
                             "OMP_THREAD_LIMIT=1 timeout 60 tesseract - - --psm 11 tsv 2>/dev/null");
    // A place in the picture read back to the screen's pixels; an extent
    // rounded up, so that a word's box holds all of it.
    const auto place = [enlargement](const std::string& cell) {
        return (std::atoi(cell.c_str()) - kReadingMargin) / enlargement;
    };
    const auto extent = [enlargement](const std::string& cell) {
        return (std::atoi(cell.c_str()) + enlargement - 1) / enlargement;
    };
    std::vector<Word> words;
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            f.push_back(cell);
        if (f.size() < 12 || f[0] != "5" || f[11].empty())
            continue;
        Word w;
        w.text = f[11];
        w.box = {part.x + place(f[6]), part.y + place(f[7]), extent(f[8]), extent(f[9])};
        w.confidence = std::atoi(f[10].c_str());
        words.push_back(w);
    }
    return words;
}

// The words of a part of a picture as read at the first enlargement, or, when
// `enough` does not hold of them, at the second where it does there (else
// the first reading's). `enough` takes the words read.
template <class Enough>
std::vector<Word> wordsReading(const std::string& picture, const Box& part, const Enough& enough, int threshold = 0,
                               bool negate = false)
{
    std::vector<Word> words = wordsIn(picture, part, threshold, negate);
    if (enough(words))
        return words;
    std::vector<Word> again = wordsIn(picture, part, threshold, negate, kSecondEnlargement);
    return enough(again) ? again : words;
}

inline const Word* wordStarting(const std::vector<Word>& words, const std::string& start)
{
    for (const Word& w : words)
        if (w.text.rfind(start, 0) == 0)
            return &w;
    return nullptr;
}

// The words of a part of a picture where one enlargement or the other reads
// a word starting with each of the starts (a message naming its holder and
// its reason).
inline std::vector<Word> wordsStartingEach(const std::string& picture, const Box& part,
                                           const std::vector<std::string>& starts, int threshold = 0)
{
    return wordsReading(
        picture, part,
        [&](const std::vector<Word>& words) {
            for (const std::string& start : starts)
                if (!wordStarting(words, start))
                    return false;
            return true;
        },
        threshold);
}

// The words' texts in their order, each followed by a blank.
inline std::string spoken(const std::vector<Word>& words)
{
    std::string out;
    for (const Word& w : words)
        out += w.text + " ";
    return out;
}

// The words of a part of a picture where one enlargement or the other reads
// each of the phrases in their texts (spoken).
inline std::vector<Word> wordsSaying(const std::string& picture, const Box& part,
                                     const std::vector<std::string>& phrases, int threshold = 0)
{
    return wordsReading(
        picture, part,
        [&](const std::vector<Word>& words) {
            const std::string said = spoken(words);
            for (const std::string& phrase : phrases)
                if (said.find(phrase) == std::string::npos)
                    return false;
            return true;
        },
        threshold);
}

inline std::string listed(const std::vector<Word>& words)
{
    std::string out;
    for (const Word& w : words)
        out += " " + w.text + "@" + text(w.box);
    return out;
}

} // namespace qantest
