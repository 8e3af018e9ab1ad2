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

// The words of a part of a picture, read enlarged three times on a white
// margin (tesseract), with their places in the whole picture. With a
// threshold (a per cent of white) what is lighter turns white first: the
// grey frames of buttons and tabs, which the reader takes for letters.
// Negated, light letters on a dark band are read (a list's selected row).
inline std::vector<Word> wordsIn(const std::string& picture, const Box& part, int threshold = 0, bool negate = false)
{
    const std::string light = (threshold > 0 ? " -threshold " + std::to_string(threshold) + "%" : std::string()) +
                              (negate ? " -negate" : "");
    // On a loaded machine the reader now and then gives nothing for a
    // picture it reads at once the next time: an empty reading is read again.
    std::string read;
    for (int attempt = 0; attempt < 3 && read.find("\n5\t") == std::string::npos; ++attempt)
        // One thread each: the reader and the converter otherwise take
        // every core for one small picture, and many walks at once then
        // load the machine past what their waits allow.
        read = commandOutput(VirtualScreen::kLook + "env MAGICK_THREAD_LIMIT=1 convert '" + picture + "' -crop " +
                             text(part) + " +repage -resize 300% -colorspace Gray" + light +
                             " -bordercolor white -border 30 png:- | "
                             "OMP_THREAD_LIMIT=1 timeout 60 tesseract - - --psm 11 tsv 2>/dev/null");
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
        w.box = {part.x + (std::atoi(f[6].c_str()) - 30) / 3, part.y + (std::atoi(f[7].c_str()) - 30) / 3,
                 (std::atoi(f[8].c_str()) + 2) / 3, (std::atoi(f[9].c_str()) + 2) / 3};
        w.confidence = std::atoi(f[10].c_str());
        words.push_back(w);
    }
    return words;
}

inline const Word* wordStarting(const std::vector<Word>& words, const std::string& start)
{
    for (const Word& w : words)
        if (w.text.rfind(start, 0) == 0)
            return &w;
    return nullptr;
}

inline std::string listed(const std::vector<Word>& words)
{
    std::string out;
    for (const Word& w : words)
        out += " " + w.text + "@" + text(w.box);
    return out;
}

} // namespace qantest
