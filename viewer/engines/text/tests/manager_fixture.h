// The text engine under the engine manager, as the viewer has it: the engine
// list names it, and its files are opened, counted and drawn through the
// manager.
#pragma once

#include "viewer/engines/text/tests/text_fixture.h"

#include "viewer/engines/manager/lumoieng.h"

#include "platform/gdisurface.h"
#include "platform/profile.h"
#include "platform/slot.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace texttest {

namespace gdi = plat::gdi;
using namespace qzimg;

// Writes an engine list that names the text engine alone, starts the manager on it and gives tests
// open, drawn and close. The handles of the current document and file are kept in the fixture, so
// a second open() without close() loses the first pair. TearDown ends the manager but does not
// close documents; that is left to the test.
class TextUnderTheManager : public ::testing::Test {
protected:
    virtual std::optional<std::string> viewerFolder() const { return std::string(QAN_FAKE_VIEWER_DIR); }

    void SetUp() override
    {
        vadi_.emplace("VADI", viewerFolder());
        ASSERT_EQ(plat::profileWriteStrings({{"QZIMG", "EnginesTotal", "1"},
                                             {"QZIMG", "EnginesToLoad", "1"},
                                             {"QZIMG", "Engine_1", "1"},
                                             {"Engine_1", "FileName", QAN_LUMOTEXT_ENGINE}},
                                            kList),
                  0u);
        ASSERT_EQ(qzImgInitResource("ENU"), 1);
        server_ = qzImgInit(0, 1);
        ASSERT_NE(server_, 0u);
        // Has to follow qzImgInit: useViewerOf looks the library up with RTLD_NOLOAD and fails if
        // nothing has loaded it yet.
        texttest::useViewerOf(viewerFolder());
        folder_ = qantest::freshFolder();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion stopped SetUp, and then there may be no server.
        if (server_)
            qzImgDeInit(server_);
        std::filesystem::remove(plat::profilePath(kList));
    }

    // Opens the file into a new document: its page count, or 0.
    std::int32_t open(const std::string& path, const char* words = nullptr)
    {
        doc_ = static_cast<QZIMG_HANDLE>(qzImgDo(server_, QZDSP_DO_INIT_DOCUMENT, 0, nullptr));
        file_ = static_cast<std::uint32_t>(qzImgDo(server_, QZIMG_DO_INIT_FILE, reinterpret_cast<std::intptr_t>(words),
                                                   const_cast<char*>(path.c_str())));
        // The new document stays open on this path and the next; the caller has to release it.
        if (!file_)
            return 0;
        if (!qzImgSet(doc_, QZDSP_SET_DOC_ADDFILE, 0, reinterpret_cast<void*>(std::uintptr_t{file_})))
            return 0;
        return static_cast<std::int32_t>(qzImgGet(doc_, QZDSP_GET_NUM_PAGES, 0, nullptr));
    }
    void close()
    {
        // The document goes first, since it still refers to the file.
        qzImgDo(doc_, QZDSP_DO_DEINIT_DOCUMENT, 0, nullptr);
        qzImgDo(file_, QZIMG_DO_DEINIT_FILE, 0, nullptr);
    }
    // Page n drawn whole into a bitmap of its own size.
    std::unique_ptr<gdi::Dc> drawn(std::uint16_t n, std::int32_t width, std::int32_t height)
    {
        const auto page = static_cast<QZIMG_HANDLE>(qzImgDo(doc_, QZDSP_DO_INIT_PAGE, n, nullptr));
        EXPECT_NE(page, 0u);
        QzRect whole{0, 0, width, height};
        const auto id = static_cast<std::uint32_t>(qzImgDo(page, QZDSP_DO_PAGE_RECT_TO_BITMAP, 0, &whole));
        qzImgDo(page, QZDSP_DO_DEINIT_PAGE, 0, nullptr);
        // The call answers a slot id, not a pointer. Releasing the slot hands the bitmap to
        // bitmap_, and the reset deletes the one from the previous call, so a Dc returned earlier
        // must not be read any more.
        bitmap_.reset(plat::Slot<gdi::Bitmap>::fromId(id).release());
        if (!bitmap_)
            return nullptr;
        std::unique_ptr<gdi::Dc> dc(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
        // The Dc borrows the bitmap; the fixture goes on owning it.
        dc->select(bitmap_.get());
        return dc;
    }

    static constexpr const char* kList = "VUZozaro.ini";
    std::optional<qantest::ScopedEnvironment> vadi_;
    QZIMG_HANDLE server_ = 0, doc_ = 0;
    std::uint32_t file_ = 0;
    std::filesystem::path folder_;
    std::unique_ptr<gdi::Bitmap, void (*)(gdi::Bitmap*)> bitmap_{nullptr, gdi::deleteObject};
};

} // namespace texttest
