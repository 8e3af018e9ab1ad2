// client/commands/docwindow.h — the document window of a library (command
// 27): the documents collected from successive commands and, for the
// selected one, its page thumbnail, whole or by tiles of three zoom levels.
// Thumbnails come from the library as compressed ".Dix" sets that expand
// into ".Dib" bitmap files. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "client/commands/dibfile.h"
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
