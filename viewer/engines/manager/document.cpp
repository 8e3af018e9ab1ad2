// viewer/engines/manager/document.cpp — files, documents, engine documents
// and pages: which engine calls each change of the model makes.

#include "viewer/engines/manager/manager.h"

#include <algorithm>

namespace qzimg {

std::vector<std::unique_ptr<CqzImgDoc>>& documentList()
{
    static std::vector<std::unique_ptr<CqzImgDoc>> list;
    return list;
}

// --- Files

CqzImgFile::CqzImgFile(CqzImgServer* owner, CqzImgEngine* e, std::string p)
    : server(owner), engineId(e ? e->id : 0), path(std::move(p))
{
    id = plat::Slot<CqzImgFile>::adopt(this).id();
}

CqzImgFile::~CqzImgFile()
{
    release();
    plat::Slot<CqzImgFile>::fromId(id).release();
}

CqzImgFile* CqzImgFile::fromId(std::uint32_t handle)
{
    CqzImgFile* f = plat::Slot<CqzImgFile>::fromId(handle).get();
    return f && f->valid ? f : nullptr;
}

void CqzImgFile::release()
{
    if (CqzImgEngine* e = engine(); e && engineFile)
        e->deInitFile(engineFile);
    engineFile = 0;
    docs.clear();
    valid = 0;
}

// --- Pages

CqzImgPage::CqzImgPage(CqzImgEngDoc* owner, std::uint16_t docNo, std::uint16_t engNo)
    : docNumber(docNo), engNumber(engNo), engDoc(owner)
{
    settings.fit = 5;
    id = plat::Slot<CqzImgPage>::adopt(this).id();
}

CqzImgPage::~CqzImgPage()
{
    if (enginePage) {
        if (CqzImgEngine* e = engDoc ? engDoc->engine() : nullptr)
            e->deInitPage(enginePage);
        enginePage = 0;
    }
    plat::Slot<CqzImgPage>::fromId(id).release();
}

std::intptr_t CqzImgPage::initPage()
{
    CqzImgEngine* e = engDoc && engDoc->valid ? engDoc->engine() : nullptr;
    if (!e || engDoc->engineDoc == 0) {
        recordError(engDoc ? engDoc->doc->server : nullptr, kErrNoEngineDoc, whereOccurred("CqzImgPage::InitPage"));
        return 0;
    }
    if (initCount > 0) {
        ++initCount;
    } else if (const std::uint32_t page = e->initPage(engDoc->engineDoc, engNumber); page != 0) {
        enginePage = page;
        initCount = 1;
    }
    return enginePage ? id : 0;
}

std::intptr_t CqzImgPage::deInitPage()
{
    CqzImgServer* server = engDoc ? engDoc->doc->server : nullptr;
    CqzImgEngine* e = engDoc && engDoc->valid ? engDoc->engine() : nullptr;
    if (!e) {
        recordError(server, kErrNoEngineDoc, whereOccurred("CqzImgPage::DeInitPage"));
        return 0;
    }
    if (!enginePage) {
        recordError(server, kErrPageNotInit, whereOccurred("CqzImgPage::DeInitPage"));
        return 0;
    }
    if (initCount > 1) {
        --initCount;
        return 1;
    }
    const std::int32_t r = e->deInitPage(enginePage);
    if (r) {
        enginePage = 0;
        initCount = 0;
    }
    return r;
}

std::int32_t CqzImgPage::showPage(QzShowRecord* engineRecord)
{
    CqzImgServer* server = engDoc ? engDoc->doc->server : nullptr;
    CqzImgEngine* e = engDoc && engDoc->valid ? engDoc->engine() : nullptr;
    if (!e) {
        recordError(server, kErrNoEngineDoc, whereOccurred("CqzImgPage::ShowPage"));
        return 0;
    }
    if (!enginePage) {
        recordError(server, kErrPageNotInit, whereOccurred("CqzImgPage::ShowPage"));
        return 0;
    }
    return e->showPage(enginePage, engineRecord);
}

// --- Engine documents

CqzImgEngDoc::CqzImgEngDoc(CqzImgDoc* owner, CqzImgEngine* e, CqzImgFile* file)
    : engineId(e ? e->id : 0), doc(owner), fileId(file ? file->id : 0)
{
}

CqzImgEngDoc::~CqzImgEngDoc()
{
    if (engineDoc) {
        if (CqzImgEngine* e = engine())
            e->deInitDocument(engineDoc);
        engineDoc = 0;
    }
}

// --- Documents

CqzImgDoc::CqzImgDoc(CqzImgServer* owner) : server(owner)
{
    id = plat::Slot<CqzImgDoc>::adopt(this).id();
}

CqzImgDoc::~CqzImgDoc()
{
    releaseAll();
    plat::Slot<CqzImgDoc>::fromId(id).release();
}

CqzImgDoc* CqzImgDoc::fromId(std::uint32_t handle)
{
    CqzImgDoc* d = plat::Slot<CqzImgDoc>::fromId(handle).get();
    if (!d)
        return nullptr;
    for (auto& listed : documentList())
        if (listed.get() == d)
            return d;
    return nullptr;
}

CqzImgEngDoc* CqzImgDoc::engDocOf(const CqzImgFile* file) const
{
    for (auto& ed : engDocs)
        if (ed->fileId == file->id)
            return ed.get();
    return nullptr;
}

CqzImgPage* CqzImgDoc::pageByNumber(int number) const
{
    for (auto it = pages.rbegin(); it != pages.rend(); ++it)
        if ((*it)->docNumber == number)
            return it->get();
    return nullptr;
}

CqzImgPage* CqzImgDoc::addPage(CqzImgEngDoc* engDoc, std::uint16_t docNumber, std::uint16_t engNumber)
{
    try {
        pages.push_back(std::make_unique<CqzImgPage>(engDoc, docNumber, engNumber));
        return pages.back().get();
    } catch (const std::bad_alloc&) {
        recordError(server, kErrNoMemory, whereClass("CqzImgPage", "CqzImgDoc::AddPage"));
        return nullptr;
    }
}

void CqzImgDoc::removePage(CqzImgPage* page)
{
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [&](const std::unique_ptr<CqzImgPage>& p) { return p.get() == page; }),
                pages.end());
}

CqzImgEngDoc* CqzImgDoc::addFile(CqzImgFile* file, CqzImgEngine* engine, std::uint16_t firstPage)
{
    std::unique_ptr<CqzImgEngDoc> ed;
    try {
        ed = std::make_unique<CqzImgEngDoc>(this, engine, file);
    } catch (const std::bad_alloc&) {
        recordError(server, kErrNoMemory, whereClass("CqzImgEngDoc", "CqzImgDoc::AddEngDoc"));
        return nullptr;
    }
    ed->engineDoc = engine->initDocument();
    if (!ed->engineDoc)
        return nullptr;
    if (!engine->addFileToDocument(ed->engineDoc, file->engineFile))
        return nullptr;   // the engine document goes with ed
    const std::uint32_t count = engine->numberOfPages(ed->engineDoc);
    if ((count & 0xFFFFu) == 0)
        return nullptr;
    ed->pageCount = static_cast<std::uint16_t>(count);
    ed->valid = 1;
    CqzImgEngDoc* added = ed.get();
    engDocs.push_back(std::move(ed));
    for (std::uint16_t i = 1; i <= added->pageCount; ++i) {
        const auto number = static_cast<std::uint16_t>(firstPage ? firstPage + i - 1 : pages.size() + 1);
        if (!addPage(added, number, i)) {
            for (auto it = pages.begin(); it != pages.end();)
                it = (*it)->engDoc == added ? pages.erase(it) : it + 1;
            engDocs.pop_back();
            return nullptr;
        }
    }
    file->docs.push_back(this);
    return added;
}

void CqzImgDoc::releaseEngDoc(CqzImgEngDoc* ed)
{
    for (auto it = pages.begin(); it != pages.end();)
        it = (*it)->engDoc == ed ? pages.erase(it) : it + 1;
    engDocs.erase(std::remove_if(engDocs.begin(), engDocs.end(),
                                 [&](const std::unique_ptr<CqzImgEngDoc>& e) { return e.get() == ed; }),
                  engDocs.end());
}

bool CqzImgDoc::removeFile(CqzImgFile* file)
{
    CqzImgEngDoc* ed = engDocOf(file);
    if (!ed)
        return false;
    releaseEngDoc(ed);
    file->docs.erase(std::remove(file->docs.begin(), file->docs.end(), this), file->docs.end());
    return true;
}

void CqzImgDoc::releaseAll()
{
    while (!engDocs.empty())
        releaseEngDoc(engDocs.back().get());
    if (!server)
        return;
    for (auto& f : server->files)
        f->docs.erase(std::remove(f->docs.begin(), f->docs.end(), this), f->docs.end());
}

} // namespace qzimg
