// designer/areas/library/editorsupport.cpp — the records, sessions, texts,
// property lists, list columns and number fields of the area's editors.

#include "designer/areas/library/editorsupport.h"

#include "designer/areas/library/cfglbarea.h"

#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "library/libmg.h"
#include "platform/langlib.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/asciitext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cfglb {
namespace {

constexpr int kPixelsPerCharacter = 7;
constexpr int kColumnPadding = 16;

std::string fixedText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

int widthFor(std::size_t characters) { return static_cast<int>(characters) * kPixelsPerCharacter + kColumnPadding; }

} // namespace

EditedRecord::EditedRecord(ClientLib* lib, CfgNode* node, LONG kind, LONG mode)
{
    if (!lib || FAILED(vyxdmobj_ObjectAllocInitialize(&record_, lib->session.hdr.libType, kind, nullptr))) {
        record_ = nullptr;
        return;
    }
    vyxcfgutil_cfgobjGetAdminArea(record_->hdr.achName2, node);
    if (mode != kModeNew && node) {
        vyxutil_utlSafeStrcpy(record_->hdr.achName, sizeof record_->hdr.achName, node->header.achName);
        if (mode == kModeCopy)
            oldName_ = node->header.achName;
    }
}

EditedRecord::~EditedRecord()
{
    if (record_)
        vyxdmobj_ObjectAllocFree(&record_);
}

ActiveLibrary::ActiveLibrary(ClientLib* lib) : lib_(lib)
{
    activated_ = lib_ && !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
}

ActiveLibrary::~ActiveLibrary()
{
    if (activated_)
        vyxlibmg_libraryObjectRelease(lib_);
}

std::string editorString(UINT id, const char* fallback)
{
    std::string text;
    return plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text) == 0 && !text.empty()
               ? text
               : std::string(fallback);
}

std::string editorTitle(UINT base, LONG mode, const char* fallback)
{
    const UINT offset = mode == kModeCopy ? 1 : mode == kModeModify ? 2 : mode == kModeView ? 3 : 0;
    return editorString(base + offset, fallback);
}

std::string replicationTimeText(LONG time)
{
    char when[128] = {};
    if (time)
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 1, 1, time);
    return when;
}

std::vector<PropertyName> libraryProperties(ClientLib* lib, plat::HWND window)
{
    std::vector<PropertyName> properties;
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib, 0, window))) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < count; ++i) {
            PropertyName p{fixedText(entries[i].achName, sizeof entries[i].achName),
                           fixedText(entries[i].achDisplayName, sizeof entries[i].achDisplayName)};
            if (p.display.empty())
                p.display = p.name;
            if (!p.name.empty())
                properties.push_back(std::move(p));
        }
    }
    vyxdmobj_NameListFree(&names);
    return properties;
}

std::string propertyDisplayName(const std::vector<PropertyName>& properties, const std::string& name)
{
    for (const PropertyName& p : properties)
        if (plat::equalsIgnoringCase(p.name, name))
            return p.display;
    return {};
}

void sizeColumnsToHeaders(plat::Control* list)
{
    for (int column = 0; list && column < list->columnCount(); ++column)
        list->setColumnWidth(column, widthFor(list->column(column)->text.size()));
}

void widenColumnsToContents(plat::Control* list)
{
    for (int column = 0; list && column < list->columnCount(); ++column) {
        std::size_t widest = list->column(column)->text.size();
        for (int row = 0; row < list->itemCount(); ++row)
            widest = std::max(widest, list->itemText(row, column).size());
        if (widthFor(widest) > list->column(column)->width)
            list->setColumnWidth(column, widthFor(widest));
    }
}

bool clampNumberField(plat::Control* edit, plat::Control* spin)
{
    if (!edit || !spin)
        return false;
    const std::string typed = edit->text();
    const long long value = std::strtoll(typed.c_str(), nullptr, 10);
    const long long clamped = std::clamp<long long>(value, spin->rangeLow(), spin->rangeHigh());
    spin->setValue(static_cast<int>(clamped));
    const std::string shown = std::to_string(clamped);
    if (shown == typed)
        return false;
    edit->setText(shown);
    return true;
}

} // namespace cfglb
