// imaging/raster/tests/recordingdc.h — a text context that records every
// drawing call before the real one draws it, so that tests judge where text
// goes by the calls, in the text's own grid, and pixels only where they must.
#pragma once

#include "platform/textdc.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vexa::test {

// For text calls only x and y are set. A line uses x2, y2 as its end point, and a fill uses them
// as right and bottom edges, not as a size.
struct DrawCall {
    std::string what;   // "text", "ext", "glyphs", "line", "fill"
    int x = 0, y = 0, x2 = 0, y2 = 0;
    std::string bytes;
    // Filled for "text" and "ext" only; the other kinds leave it empty.
    std::vector<int> starts;   // logical x of every byte's character
};

struct Recording {
    std::vector<DrawCall> calls;
    std::vector<plat::TextFont> fonts;        // as asked for
    // Grows with each non-null selection, while fonts grows with each creation, so the two lists
    // do not match by index.
    std::vector<std::string> families;        // the family each selected font was matched to
    // Gets one entry for each entry in calls, lines and fills included, so the same index fits
    // both.
    std::vector<int> extras;                  // character extra set before each text call
};

// As an inline function with a local static it gives the same object in each source file that
// includes this header.
inline Recording& recording()
{
    static Recording r;
    return r;
}

class RecordingDC final : public plat::TextDC {
public:
    explicit RecordingDC(std::unique_ptr<plat::TextDC> real) : real_(std::move(real))
    {
        const int now = ++live();
        int seen = mostAlive().load();
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
        // this count is stored or another thread has stored one at least as high.
        while (now > seen && !mostAlive().compare_exchange_weak(seen, now)) {
        }
    }
    ~RecordingDC() override { --live(); }
    // How many contexts live at once, and the most that ever did.
    static std::atomic<int>& live()
    {
        static std::atomic<int> n{0};
        return n;
    }
    // Only ever rises; a new TextRecorder does not reset it.
    static std::atomic<int>& mostAlive()
    {
        static std::atomic<int> n{0};
        return n;
    }

    bool createBitmap(int w, int h) override { return real_->createBitmap(w, h); }
    void setExtents(int ww, int wh, int vw, int vh) override { real_->setExtents(ww, wh, vw, vh); }
    plat::TextFontId createFont(const plat::TextFont& f) override
    {
        recording().fonts.push_back(f);
        return real_->createFont(f);
    }
    plat::TextFontId selectFont(plat::TextFontId f) override
    {
        // The real selection has to come first, or fontFamily would report the font that was
        // selected before.
        const plat::TextFontId before = real_->selectFont(f);
        if (f)
            recording().families.push_back(real_->fontFamily());
        return before;
    }
    void deleteFont(plat::TextFontId f) override { real_->deleteFont(f); }
    std::string fontFamily() override { return real_->fontFamily(); }
    void setCharacterExtra(int extra) override
    {
        // Kept here as well because record() stores it with each call.
        extra_ = extra;
        real_->setCharacterExtra(extra);
    }
    void setJustification(int extra, int breaks) override { real_->setJustification(extra, breaks); }
    bool textOut(int x, int y, const char* text, int count) override
    {
        DrawCall c{"text", x, y, 0, 0, std::string(text, std::size_t(count)), {}};
        for (int i = 0; i < count; ++i) {
            // The start of a byte is x plus the width of the text before it, measured by the real
            // context; byte 0 has nothing before it and starts at x.
            int w = 0, h = 0;
            real_->textExtent(text, i, w, h);
            c.starts.push_back(x + w);
        }
        record(std::move(c));
        return real_->textOut(x, y, text, count);
    }
    bool extTextOut(int x, int y, const char* text, int count, const int* advances) override
    {
        // Here the starts come from the caller's advances, not from measuring: x = 10 with
        // advances 5 and 7 gives 10 and 15. The last advance moves no recorded start, but the
        // array must hold count values.
        DrawCall c{"ext", x, y, 0, 0, std::string(text, std::size_t(count)), {}};
        int at = x;
        for (int i = 0; i < count; ++i) {
            c.starts.push_back(at);
            at += advances[i];
        }
        record(std::move(c));
        return real_->extTextOut(x, y, text, count, advances);
    }
    bool glyphPlacement(const char* text, int count, std::vector<std::uint16_t>& glyphs) override
    {
        return real_->glyphPlacement(text, count, glyphs);
    }
    bool glyphsOut(int x, int y, const std::uint16_t* glyphs, int count) override
    {
        // The letters only stand for the number of glyphs; the indices themselves are not kept.
        record(DrawCall{"glyphs", x, y, 0, 0, std::string(std::size_t(count), 'g'), {}});
        return real_->glyphsOut(x, y, glyphs, count);
    }
    bool textExtent(const char* text, int count, int& width, int& height) override
    {
        return real_->textExtent(text, count, width, height);
    }
    bool charWidths(int first, int last, int* widths) override { return real_->charWidths(first, last, widths); }
    void line(int x1, int y1, int x2, int y2) override
    {
        record(DrawCall{"line", x1, y1, x2, y2, {}, {}});
        real_->line(x1, y1, x2, y2);
    }
    void fillRect(int l, int t, int r, int b) override
    {
        record(DrawCall{"fill", l, t, r, b, {}, {}});
        real_->fillRect(l, t, r, b);
    }
    bool bits(void* buffer, std::uint32_t bytes) override { return real_->bits(buffer, bytes); }

    static std::unique_ptr<plat::TextDC> make()
    {
        // Passes a failed creation on as null, so no wrapper ever holds a null context and the
        // live count is not raised.
        std::unique_ptr<plat::TextDC> real = plat::createQtTextDC();
        if (!real)
            return nullptr;
        return std::make_unique<RecordingDC>(std::move(real));
    }

private:
    // Called before the real drawing, so a call that then fails is recorded too. Both lists are
    // extended together to keep their indices equal.
    void record(DrawCall c)
    {
        recording().calls.push_back(std::move(c));
        recording().extras.push_back(extra_);
    }

    std::unique_ptr<plat::TextDC> real_;
    int extra_ = 0;
};

// Records while it lives; what was recorded before is cleared.
class TextRecorder {
public:
    TextRecorder()
    {
        // Clears the shared recording, so a second recorder made while another lives also wipes
        // what the first one had.
        recording() = Recording();
        previous_ = plat::setTextDCMaker(&RecordingDC::make);
    }
    // Puts the earlier maker back but leaves the recording readable until the next recorder
    // starts.
    ~TextRecorder() { plat::setTextDCMaker(previous_); }
    // A copy would restore the maker a second time, perhaps over one set in the meantime.
    TextRecorder(const TextRecorder&) = delete;
    TextRecorder& operator=(const TextRecorder&) = delete;
    // Refers to the live list, which keeps growing as text is drawn; texts() returns copies
    // instead.
    const std::vector<DrawCall>& calls() const { return recording().calls; }
    // The text calls only.
    std::vector<DrawCall> texts() const
    {
        std::vector<DrawCall> out;
        for (const DrawCall& c : recording().calls)
            if (c.what == "text" || c.what == "ext" || c.what == "glyphs")
                out.push_back(c);
        return out;
    }

private:
    plat::TextDCMaker previous_ = nullptr;
};

} // namespace vexa::test
