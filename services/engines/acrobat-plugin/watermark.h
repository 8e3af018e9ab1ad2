// services/engines/acrobat-plugin/watermark.h — where a text watermark lies
// on a page, in the application's 16.16 fixed-point page geometry, and the
// drawing of the watermark records into a document.
#pragma once

#include "platform/export.h"
#include "services/engines/acrobat-plugin/adobeapi.h"

#include <cstdint>
#include <string>

class QPDF;

namespace watermark {

using Fixed = std::int32_t;   // 1.0 = 0x10000
Fixed toFixed(double value);
double fromFixed(Fixed value);

struct Box {   // fixed point, as the page's box
    Fixed left, top, right, bottom;
};

// The text matrix a, b, c, d, e, f (points) for a text of width w and height
// h points at size 1 × fontSize.
struct Matrix {
    double a, b, c, d, e, f;
};
Matrix textMatrix(const Box& box, double x, double y, int angleDegrees, int fontSize, double textWidth,
                  double textHeight);

struct Rgb {
    double red, green, blue;
};
Rgb colorOf(std::int32_t color);   // 0x00BBGGRR, each channel through fixed point

// The 0-based pages a record stamps on a document of pageCount pages.
struct PageSpan {
    int first, last;   // both included; first > last: none
};
PageSpan pagesOf(const adobeapi::WatermarkRecord& record, int pageCount);

// Draws the records (up to the one whose last flag is set, at most five) on
// the document's pages, each placed by the box of page boxPage. An error
// text for a record that could not be drawn; empty when all were.
std::string draw(QPDF& pdf, int boxPage, const adobeapi::WatermarkRecord* records, int count,
                 std::string* firstError);

// The module that draws a watermark's page (watermarkpage.cpp).
constexpr const char* kDrawingModule = "QanPdfStamp";

} // namespace watermark

// Draws one page of width x height points holding the record's text, as a
// PDF in memory (bytes); 0 with error when it could not be drawn. In the
// drawing module.
QAN_EXPORT_C int qanpdfstamp_drawPage(double width, double height, const adobeapi::WatermarkRecord* record,
                                      std::string* bytes, std::string* error);
