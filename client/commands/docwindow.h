// client/commands/docwindow.h — the document window of a library (command
// 27): the documents collected from successive commands and, for the
// selected one, its page thumbnail, whole or by tiles of three zoom levels.
// Thumbnails come from the library as compressed ".Dix" sets that expand
// into ".Dib" bitmap files. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "platform/imagelist.h"

#include <array>
#include <string>
#include <vector>

namespace clcmd {

inline constexpr UINT kDocWindowDialog = 7000;
inline constexpr int kDocWindowList = 7001;
inline constexpr int kDocWindowClear = 7002;
inline constexpr int kDocWindowVersion = 7003;
inline constexpr int kDocWindowAdd = 7004;
inline constexpr int kDocWindowPreview = 7005;
inline constexpr int kDocWindowNoThumbnail = 7006;
inline constexpr int kDocWindowVersionLabel = 7007;
inline constexpr int kDocWindowVersionNumber = 7008;
inline constexpr int kDocWindowVersionSpin = 7009;
inline constexpr int kDocWindowWholePage = 7015;
inline constexpr int kDocWindowFirstTile = 7016;   // level 1: 7016-7019, 2: 7020-7028, 3: 7029-7044
inline constexpr UINT kDocWindowAddDocuments = 1144;   // WM_USER + 120: lParam a DocId list
inline constexpr UINT kDocWindowDestroy = 1145;        // WM_USER + 121

// A device-independent bitmap read from a ".Dib" (BMP) file: the 40-byte
// information header with up to 256 colours, and the pixel bits. Every
// length of the file is checked against what the file holds.
class VyxDib {
public:
    static constexpr std::size_t kInfoBlockSize = 1064;   // 40-byte header and 256 colours
    // False (and the holder emptied) for a file that is no bitmap this reads.
    bool read(const std::string& path);
    // The same for the bytes of a file.
    bool read(const BYTE* data, std::size_t size);
    void release();
    bool empty() const noexcept { return bits_.empty(); }
    int width() const noexcept;    // low 16 bits, as the caller is given them
    int height() const noexcept;
    const std::array<BYTE, kInfoBlockSize>& info() const noexcept { return info_; }
    // The picture as RGB pixels; empty when the bits do not hold it.
    plat::Image image() const;

private:
    std::array<BYTE, kInfoBlockSize> info_{};
    std::vector<BYTE> bits_;
};

// The size a bitmap is drawn at within the largest width and height, its
// aspect kept.
struct DibDrawSize {
    int width;
    int height;
};
DibDrawSize dibDrawSize(int bitmapWidth, int bitmapHeight, int largestWidth, int largestHeight) noexcept;

// The button of a thumbnail: level 0 (the whole page) or 1 to 3, tile 1 to
// 4, 9 or 16; 0 for none.
int thumbnailButton(int level, int tile) noexcept;

class DocWindow : public plat::Dialog {
public:
    DocWindow(const ClientLib* lib, const DmCmd* cmd);
    ~DocWindow() override;

    // Adds the documents not shown yet, fetching their thumbnails in batches.
    HRESULT addDocuments(const utlVyxList* docs);
    // Expands every ".Dix" set of the thumbnail folder into it and deletes it.
    void expandThumbnails();
    const std::string& thumbnailFolder() const noexcept { return folder_; }
    std::vector<std::string> shownItems() const;
    int zoomLevel() const noexcept { return level_; }
    int tile() const noexcept { return tile_; }
    const std::string& previewPath() const noexcept { return previewPath_; }
    const VyxDib& dib() const noexcept { return dib_; }
    void showThumbnail(int level, int tile);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onClose() override;
    void onDestroy() override;
    void onSize(int width, int height) override;

private:
    void layout();
    void fetchThumbnails(utlVyxList* batch);
    void selectDocument(int row);
    void showBitmap(const std::string& path);
    std::string thumbnailPath(const DocId& doc, int level, int tile) const;
    void clear();
    void addFromDesktop();
    bool hasDocument(const DocId& doc) const;

    ClientLib lib_{};
    std::vector<BYTE> cmd_;
    std::string menuName_;
    std::string libraryName_;
    std::vector<DocId> docs_;
    std::string folder_;
    VyxDib dib_;
    std::string previewPath_;
    int level_ = -1;
    int tile_ = -1;
    std::array<bool, 17> available_{};
    int previewWidth_ = 300;
    int previewHeight_ = 200;
    plat::ImageListHandle previewImages_{};
    bool filling_ = false;
};

} // namespace clcmd

// Command 27: the library's document window, opened or given the documents.
QAN_EXPORT_C HRESULT vyxdocwndcmd_cmdDocWindow(utlVyxList* docs, DmCmd* cmd, HWND parent, ClientLib* lib);
// The library's document window (the title names it); empty when none is open.
QAN_EXPORT_C HRESULT vyxdocwndcmd_findLibraryWindow(HWND* window, const char* library);
QAN_EXPORT_C HRESULT vyxdocwndcmd_closeLibraryWindow(const char* library);
