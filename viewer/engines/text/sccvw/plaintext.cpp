// viewer/engines/text/sccvw/plaintext.cpp — plain text, laid out and drawn
// with Qt's text layout.
//
// The layout rules: the page is the text area of the engine's framed page,
// 7.5 by 10 inches, laid out in 1440ths of an inch so that the pages do not
// depend on the pixels they are drawn into. The face is the system's fixed
// pitch face at 10 points, a line every sixth of an inch: 60 lines a page.
// Lines end at LF (a CR before it is dropped); a line too wide for the page
// wraps at a word boundary, or anywhere in a word longer than the line; tabs
// stop every 8 blanks; a form feed starts a new page unless the page is
// still empty. A text of no lines is one empty page.

#include "viewer/engines/text/sccvw/document.h"
#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/file.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace sccvw {
namespace {

constexpr std::uint32_t kTextPageWidth = 10800;    // 7.5 inches
constexpr std::uint32_t kTextPageHeight = 14400;   // 10 inches
constexpr int kLinePitch = 240;                    // a sixth of an inch
constexpr int kLinesPerPage = static_cast<int>(kTextPageHeight) / kLinePitch;
constexpr int kFontSize = 200;                     // 10 points
constexpr int kTabColumns = 8;
// Larger texts are refused rather than laid out for minutes.
constexpr std::uint64_t kLargestText = 64u << 20;
// A NUL byte among the first bytes marks a file that is not text.
constexpr std::size_t kSniffedBytes = 64u << 10;

QFont textFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(kFontSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

QTextOption textOption(const QFont& font, bool wrap)
{
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(kTabColumns * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    return option;
}

// The UTF-8 of a run of bytes as UTF-16, with the byte offset of every
// unit; a byte that starts no valid sequence stands for itself (Latin-1), so
// that every byte keeps a place.
QString decoded(const char* bytes, int length, std::vector<int>* offsets)
{
    QString text;
    text.reserve(length);
    if (offsets)   // a unit for each byte at most
        offsets->reserve(offsets->size() + static_cast<std::size_t>(length) + 1);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (int i = 0; i < length;) {
        const unsigned char c = b[i];
        int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        char32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) {
            if (i + k >= length || (b[i + k] & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        const bool valid = n > 0 && !(n == 2 && code < 0x80) && !(n == 3 && code < 0x800) &&
                           !(n == 4 && (code < 0x10000 || code > 0x10FFFF)) && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            n = 1;
            code = c;
        }
        const int before = static_cast<int>(text.size());
        if (code < 0x10000) {
            text.append(QChar(static_cast<char16_t>(code)));
        } else {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        }
        if (offsets)
            offsets->insert(offsets->end(), static_cast<std::size_t>(text.size() - before), i);
        i += n;
    }
    if (offsets)
        offsets->push_back(length);
    return text;
}

// A run of the text between line ends and form feeds.
struct Segment {
    std::int64_t byteStart = 0;
    int byteLength = 0;
    bool endsAtFeed = false;   // an empty run before a form feed is no line
};

// One line on a page: part of a segment, in the segment's UTF-16 units and
// in the document's bytes.
struct VisualLine {
    int segment = 0;
    int start = 0;
    int length = 0;
    std::int64_t byteStart = 0;
    std::int64_t byteEnd = 0;
    bool endsInPair = false;   // its last unit the first of a UTF-16 pair
};

// Decoded text of some lines of a segment: units from the segment's unit
// unitBase on, offsets[k] the byte of unit k counted from byteBase.
struct Piece {
    QString text;
    std::vector<int> offsets;
    std::int64_t byteBase = 0;
    int unitBase = 0;
};

class PlainTextDocument : public Document {
public:
    explicit PlainTextDocument(std::string text) : text_(std::move(text)), font_(textFont()) { layOut(); }

    std::uint32_t fileId() const override { return kFileIdPlainText; }
    const char* formatName() const override { return "Plain text"; }
    int pageCount() const override { return static_cast<int>(pageStarts_.size()); }
    std::uint32_t pageKind() const override { return kPageKindText; }
    std::uint32_t pageWidth() const override { return kTextPageWidth; }
    std::uint32_t pageHeight() const override { return kTextPageHeight; }

    bool pageText(int index, PageText& text) override
    {
        const auto [first, last] = linesOf(index);
        if (first == last)
            return false;
        const std::int64_t from = lines_[static_cast<std::size_t>(first)].byteStart;
        const std::int64_t to = last < static_cast<int>(lines_.size())
                                    ? lines_[static_cast<std::size_t>(last)].byteStart
                                    : static_cast<std::int64_t>(text_.size());
        text.base = from;
        text.bytes.assign(text_, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        return true;
    }

    void drawPage(int index, const PageArea& area, const std::vector<Highlight>& highlights,
                  QImage& image) override
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(static_cast<double>(area.width) / area.pageWidth,
                      static_cast<double>(area.height) / area.pageHeight);
        painter.setPen(Qt::black);
        const QTextOption option = textOption(font_, false);
        const auto [first, last] = linesOf(index);
        Piece piece;
        for (int i = first, pieceEnd = first; i < last; ++i) {
            if (i == pieceEnd)
                pieceEnd = decodePiece(i, last, piece);
            const VisualLine& line = lines_[static_cast<std::size_t>(i)];
            const QString text = piece.text.mid(line.start - piece.unitBase, line.length);
            QTextLayout layout(text, font_);
            layout.setTextOption(option);
            layout.setFormats(highlightsOn(line, piece, highlights));
            layout.beginLayout();
            QTextLine drawn = layout.createLine();
            if (drawn.isValid()) {
                drawn.setLineWidth(1e6);
                drawn.setPosition(QPointF(0, 0));
            }
            layout.endLayout();
            layout.draw(&painter, QPointF(0, static_cast<double>(i - first) * kLinePitch));
        }
    }

private:
    void layOut()
    {
        std::vector<bool> breakBefore;   // per segment: a form feed started it
        std::size_t at = 0;
        bool feed = false;
        while (at < text_.size()) {
            std::size_t end = text_.find_first_of("\n\f", at);
            if (end == std::string::npos)
                end = text_.size();
            std::size_t length = end - at;
            if (end < text_.size() && text_[end] == '\n' && length > 0 && text_[end - 1] == '\r')
                --length;
            breakBefore.push_back(feed);
            feed = end < text_.size() && text_[end] == '\f';
            segments_.push_back(Segment{static_cast<std::int64_t>(at), static_cast<int>(length), feed});
            at = end + 1;
        }

        const QTextOption option = textOption(font_, true);
        int onPage = 0;
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            if (breakBefore[s] && onPage > 0)
                onPage = kLinesPerPage;
            std::vector<int> offsets;
            const QString text = segmentText(static_cast<int>(s), &offsets);
            std::vector<std::pair<int, int>> parts;
            if (text.isEmpty()) {
                if (!segments_[s].endsAtFeed)
                    parts.emplace_back(0, 0);
            } else {
                QTextLayout layout(text, font_);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(kTextPageWidth);
                    parts.emplace_back(line.textStart(), line.textLength());
                }
                layout.endLayout();
            }
            for (const auto& [start, length] : parts) {
                if (onPage == kLinesPerPage || lines_.empty()) {
                    pageStarts_.push_back(static_cast<int>(lines_.size()));
                    onPage = 0;
                }
                VisualLine line{static_cast<int>(s), start, length, 0, 0};
                line.byteStart = segments_[s].byteStart + offsets[static_cast<std::size_t>(start)];
                line.byteEnd = segments_[s].byteStart + offsets[static_cast<std::size_t>(start + length)];
                line.endsInPair = length > 0 && text.at(start + length - 1).isHighSurrogate();
                lines_.push_back(line);
                ++onPage;
            }
        }
        if (pageStarts_.empty())
            pageStarts_.push_back(0);
    }

    QString segmentText(int segment, std::vector<int>* offsets) const
    {
        const Segment& s = segments_[static_cast<std::size_t>(segment)];
        return decoded(text_.data() + s.byteStart, s.byteLength, offsets);
    }

    // Decodes the lines from first (before last) that share its segment,
    // only their own bytes: a page of a long run costs its lines, not the
    // run. Where the line before them or their last ends inside a UTF-16
    // pair the bytes cannot be cut there, and the whole segment is decoded.
    // Returns the line after them.
    int decodePiece(int first, int last, Piece& piece) const
    {
        const VisualLine& head = lines_[static_cast<std::size_t>(first)];
        int end = first + 1;
        while (end < last && lines_[static_cast<std::size_t>(end)].segment == head.segment)
            ++end;
        const VisualLine& tail = lines_[static_cast<std::size_t>(end - 1)];
        const VisualLine* before = first > 0 ? &lines_[static_cast<std::size_t>(first - 1)] : nullptr;
        const bool cut = tail.endsInPair || (before && before->segment == head.segment && before->endsInPair);
        piece.offsets.clear();
        if (cut) {
            piece.text = segmentText(head.segment, &piece.offsets);
            piece.byteBase = segments_[static_cast<std::size_t>(head.segment)].byteStart;
            piece.unitBase = 0;
        } else {
            piece.text = decoded(text_.data() + head.byteStart, static_cast<int>(tail.byteEnd - head.byteStart), &piece.offsets);
            piece.byteBase = head.byteStart;
            piece.unitBase = head.start;
        }
        return end;
    }

    std::pair<int, int> linesOf(int page) const
    {
        if (page < 0 || page >= pageCount())
            return {0, 0};
        const int first = pageStarts_[static_cast<std::size_t>(page)];
        const int last = page + 1 < pageCount() ? pageStarts_[static_cast<std::size_t>(page + 1)]
                                                : static_cast<int>(lines_.size());
        return {first, last};
    }

    // The highlights on one line, as formats of its UTF-16 units; the
    // piece holds the line.
    QList<QTextLayout::FormatRange> highlightsOn(const VisualLine& line, const Piece& piece,
                                                 const std::vector<Highlight>& highlights) const
    {
        QList<QTextLayout::FormatRange> formats;
        const std::vector<int>& offsets = piece.offsets;
        // The first unit at or after a byte of the document, counted in the line.
        auto unitAt = [&](std::int64_t position) {
            const auto at = std::lower_bound(offsets.begin(), offsets.end(), position - piece.byteBase);
            return static_cast<int>(at - offsets.begin()) + piece.unitBase - line.start;
        };
        for (const Highlight& h : highlights) {
            const std::int64_t from = std::max(h.position, line.byteStart);
            const std::int64_t to = std::min(h.position + h.length, line.byteEnd);
            if (from >= to)
                continue;
            QTextLayout::FormatRange range;
            range.start = unitAt(from);
            range.length = unitAt(to) - range.start;
            range.format.setForeground(colourOf(h.textColour));
            range.format.setBackground(colourOf(h.backColour));
            formats.append(range);
        }
        return formats;
    }

    std::string text_;
    QFont font_;
    std::vector<Segment> segments_;
    std::vector<VisualLine> lines_;
    std::vector<int> pageStarts_;   // index of each page's first line
};

bool readText(const std::string& path, std::string& text, long* answer)
{
    // Only a plain file is read: a folder has no text, and a pipe or device
    // would hold the viewer until someone writes to it.
    std::error_code e;
    plat::FileStatus status;
    if (!std::filesystem::is_regular_file(plat::nativePath(path), e) || plat::fileStatus(path, &status) != 0) {
        *answer = kCannotRead;
        return false;
    }
    if (status.size > kLargestText) {
        *answer = kNotSupported;
        return false;
    }
    std::FILE* f = plat::openFileStream(path, "rb");
    if (!f) {
        *answer = kCannotRead;
        return false;
    }
    text.resize(static_cast<std::size_t>(status.size));
    const std::size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(got);   // a file that shrank meanwhile is taken as it is now
    return true;
}

} // namespace

QColor colourOf(std::uint32_t colorref)
{
    return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                  static_cast<int>((colorref >> 16) & 0xFF));
}

std::unique_ptr<Document> openPlainText(const std::string& path, long* answer)
{
    std::string text;
    if (!readText(path, text, answer))
        return nullptr;
    if (text.find('\0') < kSniffedBytes) {
        *answer = kNotSupported;
        return nullptr;
    }
    return std::make_unique<PlainTextDocument>(std::move(text));
}

} // namespace sccvw
