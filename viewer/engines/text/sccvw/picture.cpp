// viewer/engines/text/sccvw/picture.cpp — a JPEG picture shown as one page,
// known by its content whatever the file is called (a scan saved as ".tif"
// that is a JPEG inside), read and drawn with Qt's image reader.

#include "viewer/engines/text/sccvw/document.h"
#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/file.h"
#include "platform/tracelog.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace sccvw {
namespace {

// A picture that states no resolution is taken at the screen's 96 dots an
// inch for the size of its page.
constexpr double kAssumedDotsPerInch = 96;

class PictureDocument : public Document {
public:
    explicit PictureDocument(QImage picture) : picture_(std::move(picture))
    {
        const auto twips = [](int dots, int dotsPerMeter) {
            const double perInch = dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : kAssumedDotsPerInch;
            return static_cast<std::uint32_t>(std::lround(dots * 1440.0 / perInch));
        };
        pageWidth_ = twips(picture_.width(), picture_.dotsPerMeterX());
        pageHeight_ = twips(picture_.height(), picture_.dotsPerMeterY());
    }

    std::uint32_t fileId() const override { return kFileIdPaged; }
    const char* formatName() const override { return "JPEG picture"; }
    int pageCount() const override { return 1; }
    std::uint32_t pageKind() const override { return kPageKindFull; }
    std::uint32_t pageWidth() const override { return pageWidth_; }
    std::uint32_t pageHeight() const override { return pageHeight_; }
    bool pageText(int, PageText&) override { return false; }

    // The picture keeps its proportions: as large as the area allows, at its
    // top left corner, as a PDF page is drawn.
    void drawPage(int, const PageArea& area, const std::vector<Highlight>&, QImage& image) override
    {
        if (area.width <= 0 || area.height <= 0)
            return;
        const double scale = std::min(double(area.width) / picture_.width(), double(area.height) / picture_.height());
        const int width = std::max(1, static_cast<int>(std::lround(picture_.width() * scale)));
        const int height = std::max(1, static_cast<int>(std::lround(picture_.height() * scale)));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(0, 0, width, height), picture_);
    }

private:
    QImage picture_;
    std::uint32_t pageWidth_ = 0;
    std::uint32_t pageHeight_ = 0;
};

} // namespace

bool isJpegPicture(const std::string& path)
{
    // Only a plain file is looked into: a pipe would hold the viewer.
    std::error_code e;
    if (!std::filesystem::is_regular_file(plat::nativePath(path), e))
        return false;
    std::FILE* f = plat::openFileStream(path, "rb");
    if (!f)
        return false;
    unsigned char start[3] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    // Every JPEG stream begins with its start-of-image marker and the next
    // marker's 0xFF.
    return got == sizeof start && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

std::unique_ptr<Document> openPicture(const std::string& path, long* answer)
{
    QImageReader reader(QString::fromStdString(plat::nativePath(path)), "jpeg");
    reader.setAutoTransform(true);   // the camera's turn, as every picture viewer shows it
    QImage picture = reader.read();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        libraryLog().logMessage(("the picture " + path + " cannot be read: " + reader.errorString().toStdString()).c_str(),
                                1);
        *answer = kCannotRead;
        return nullptr;
    }
    return std::make_unique<PictureDocument>(std::move(picture));
}

} // namespace sccvw
