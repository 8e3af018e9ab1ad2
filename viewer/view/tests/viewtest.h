// viewer/view/tests/viewtest.h — the engines the page view's tests read
// pages with: the MO:DCA engine for TIFF files, and two copies of the engine
// manager's test engine: ".fka" files have 100 x 80 pages and no
// capabilities, ".fkb" files no page that opens, ".fkc" files pages that
// cannot be painted.
#pragma once

#include "viewer/document/docapp.h"
#include "viewer/view/viewview.h"

#include "platform/profile.h"
#include "tests/support/testing.h"
#include "viewer/document/tests/engines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace viewtest {

inline void startEngines()
{
    namespace fs = std::filesystem;
    const fs::path engines = qantest::dataHome() / "engines";
    fs::create_directories(engines);
    for (const char* name : {"bare", "broken", "blank"})
        fs::copy_file(QAN_FAKE_ENGINE, engines / (std::string(name) + ".ENG"), fs::copy_options::overwrite_existing);
    std::ofstream(engines / "bare.ENG.script") << "accept=.fka\ncaps=\nsize=100,80\n";
    std::ofstream(engines / "broken.ENG.script") << "accept=.fkb\nfail=InitPage\n";
    std::ofstream(engines / "blank.ENG.script") << "accept=.fkc\nsize=100,80\nfail=ShowPage\n";
    const std::string bare = (engines / "bare.ENG").string(), broken = (engines / "broken.ENG").string(),
                      blank = (engines / "blank.ENG").string();
    qantest::startDocumentEngines({QAN_ORVBR_ENGINE, bare, broken, blank});
}

// A TIFF file of copies of the test page.
inline std::string tiffOf(const std::filesystem::path& path, int pages)
{
    std::string command = "tiffcp";
    for (int i = 0; i < pages; ++i)
        command += std::string(" ") + QAN_TIFF_PAGE + ",0";
    command += " " + path.string() + " 2>&1";
    EXPECT_EQ(qantest::commandOutput(command), "");
    return path.string();
}

// A document with one page view of w x h pixels, as a frame holds them.
struct Pane {
    viewer::CViewDoc doc;
    std::shared_ptr<viewer::CViewView> view;
    Pane(const std::string& path, int w, int h)
    {
        view = std::make_shared<viewer::CViewView>(&doc);
        EXPECT_TRUE(view->create());
        view->move({0, 0, w, h});
        doc.AddView(view);
        added = doc.AddFileToDocument(path.c_str(), nullptr);
        view->OnInitialUpdate();   // the document lets the page go; the new view opens page 1
    }
    ~Pane() { view->ClosePage(); }
    bool added = false;
};

} // namespace viewtest
