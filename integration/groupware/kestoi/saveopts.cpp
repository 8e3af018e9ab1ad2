// integration/groupware/kestoi/saveopts.cpp — form mappings, save options,
// attachments and the save options dialog.

#include "integration/groupware/kestoi/saveopts.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/util/formatmsg.h"
#include "core/util/msg/dmmsg.h"
#include "platform/bstr.h"
#include "platform/messagebox.h"

#include <algorithm>
#include <cstring>

namespace kestoi {
namespace {

// Resource ids and compared values used below. kAttachmentType and kRichTextType are strings
// because the Type properties are read as text through getText and compared as text.
constexpr UINT kFormItemName = 18036;
constexpr UINT kNoMappingText = 14118;
constexpr UINT kOptionsFailed = 14163;
constexpr UINT kEmptyNameText = 14170;
constexpr UINT kSendTitleSeveral = 14186, kSendTitle = 14187, kSaveTitleSeveral = 14185;
constexpr const char* kPointerFileExtension = ".Vml";
constexpr const char* kAttachmentType = "1454";
constexpr const char* kRichTextType = "1";

}  // namespace


// An omitted optional argument reaches an Automation method as VT_ERROR and an unset one as
// VT_EMPTY, so both count as not given. A VT_NULL value still counts as given.
bool isGiven(const VARIANT& v) { return v.vt != VT_EMPTY && v.vt != VT_ERROR; }

// Takes over the attachment list together with the COM references its entries hold. The references
// held so far are released first, which is why self-assignment has to be ruled out: it would empty
// the list it is about to keep.
SaveOptions& SaveOptions::operator=(SaveOptions&& o) noexcept
{
    if (this != &o) {
        releaseAttachments();
        flags = o.flags;
        nameText = std::move(o.nameText);
        furtherText = std::move(o.furtherText);
        mappingName = std::move(o.mappingName);
        library = std::move(o.library);
        attachments = std::move(o.attachments);
        // Entries hold raw pointers with one counted reference each, so the source must end up
        // with none. An entry left on both sides would be released twice.
        o.attachments.clear();
    }
    return *this;
}

// Gives back the reference getItemAttachments took for each entry. Clearing the list afterwards
// makes a second call harmless.
void SaveOptions::releaseAttachments()
{
    for (AttachmentEntry& a : attachments)
        if (a.object)
            a.object->Release();
    attachments.clear();
}

// Copies one configured mapping out of the record's fixed-size text fields. The index is used as
// it comes; getSaveOpts keeps it below kFormMappingCount.
FormMapping formMapping(const AppIntegrationCfg& cfg, std::size_t index)
{
    const AppIntSettingsA& s = cfg.area.settings.settingsA[index];
    FormMapping m;
    m.flags1 = s.dwFlags;
    m.flags2 = s.dwFlags2;
    m.name = fieldText(s.achText1, sizeof s.achText1);
    // The form names run on into the two bytes after their field (259 in all).
    m.formNames = fieldText(s.achText2, sizeof s.achText2 + sizeof s.pad1);
    m.nameText = fieldText(s.achText3, sizeof s.achText3);
    m.furtherText = fieldText(s.achText4, sizeof s.achText4);
    return m;
}

// Packs the two configuration words into the one flags word that field() and setField() work on.
// For example flags1 = 0x801 and flags2 = 2 give 0x4 from bit 0, 0x8000 from bit 11 and 0x4000
// from the second word, together 0xC004.
DWORD flagsOfMapping(const FormMapping& m)
{
    // Bits 0-10 of the first word give bits 2-12, bits 11-24 give 15-28; the
    // second word's bits 0-1 give 13-14. Bit 0 (apply to all) starts clear.
    return ((m.flags1 & 0x7FF) << 2) | (((m.flags1 >> 11) & 0x3FFF) << 15) | ((m.flags2 & 0x3) << 13);
}

// An open question about deleting or the save type needs the dialog in any case. Open questions
// about format, naming or the whole document count only while kPromptDetails is not zero.
bool dialogNeeded(DWORD flags)
{
    return field(flags, kDeleteAfter) == kAsk || field(flags, kSaveType) == kAsk ||
           (field(flags, kPromptDetails) != 0 &&
            (field(flags, kFormat) == kAsk || field(flags, kNaming) == kAsk || field(flags, kWholeDocument) == kAsk));
}

// Appends the file attachments of one rich text item to the options and keeps those already there,
// so getDocAttachments can call it for item after item. On failure the entries added so far stay
// in the list with their references.
HRESULT getItemAttachments(SaveOptions& options, IDispatch* richText)
{
    plat::Variant objects;
    HRESULT hr = getProperty(richText, "EmbeddedObjects", &objects);
    if (FAILED(hr))
        return hr;
    const std::vector<plat::Variant> list = arrayElements(objects);
    if (list.empty())
        return S_OK;
    std::string itemName;
    if (FAILED(hr = getText(richText, "Name", &itemName, 255)))
        return hr;
    // Room for the whole list is made up front, so no push_back below has to reallocate after a
    // reference has been taken.
    options.attachments.reserve(options.attachments.size() + list.size());
    for (const plat::Variant& o : list) {
        if (o.vt != VT_DISPATCH || o.pdispVal == nullptr)
            continue;
        std::string type, source;
        if (FAILED(hr = getText(o.pdispVal, "Type", &type, 31)))
            return hr;
        if (type != kAttachmentType)
            continue;
        if (FAILED(hr = getText(o.pdispVal, "Source", &source, 259)))
            return hr;
        // Pointer files are never saved.
        const std::size_t dot = source.find('.');
        if (dot != std::string::npos && sameTextIgnoringCase(source.substr(dot), kPointerFileExtension))
            continue;
        AttachmentEntry entry;
        entry.source = source;
        entry.itemName = itemName;
        entry.object = o.pdispVal;
        // The variant in the list drops its own reference when the list goes, so the entry needs
        // one of its own. releaseAttachments gives it back.
        entry.object->AddRef();
        options.attachments.push_back(std::move(entry));
    }
    return S_OK;
}

// Rebuilds the attachment list for one document, either from the single named item or from every
// rich text item. The options may come from an earlier document, as with kept answers in
// getSaveOpts.
HRESULT getDocAttachments(SaveOptions& options, IDispatch* document, const VARIANT& fieldName)
{
    // Done before the save type is tested, so that a document-only save also ends with an empty
    // list instead of a previous document's attachments.
    options.releaseAttachments();
    if (field(options.flags, kSaveType) == kSaveDocumentOnly)
        return S_OK;
    HRESULT hr = S_OK;
    if (isGiven(fieldName)) {
        Dispatch item;
        std::vector<plat::Variant> a;
        plat::Variant name;
        // The argument vector is handed over to callObject, so it gets a copy and the caller's
        // constant value stays untouched.
        plat::VariantCopy(&name, &fieldName);
        a.push_back(std::move(name));
        if (FAILED(hr = callObject(document, "GetFirstItem", &item, std::move(a))))
            return hr;
        std::string type;
        if (FAILED(hr = getText(item.get(), "Type", &type, 31)))
            return hr;
        // A named item of another type is no error; the document then simply has no attachments to
        // save.
        return type == kRichTextType ? getItemAttachments(options, item.get()) : S_OK;
    }
    plat::Variant items;
    if (FAILED(hr = getProperty(document, "Items", &items)))
        return hr;
    for (const plat::Variant& i : arrayElements(items)) {
        if (i.vt != VT_DISPATCH || i.pdispVal == nullptr)
            continue;
        std::string type;
        if (FAILED(hr = getText(i.pdispVal, "Type", &type, 31)))
            return hr;
        if (type == kRichTextType && FAILED(hr = getItemAttachments(options, i.pdispVal)))
            return hr;
    }
    return S_OK;
}

// Finds the options for one document and returns their place in the array. S_OK with an index
// means go on; S_OK with cancelled set and index -1 means no mapping fits or the user cancelled
// the dialog. The failures returned here have already been shown to the user.
HRESULT getSaveOpts(int* index, OptionsArray& options, const AppIntegrationCfg& cfg, IDispatch* document, int mode,
                    HWND window, const VARIANT& fieldName, bool several, bool fieldGiven, bool* cancelled)
{
    *index = -1;
    *cancelled = false;
    SaveOptions local;
    char formName[256] = {};
    // A failed read is treated as an empty form name, so the search still runs and the user gets
    // the no-mapping message if nothing covers it.
    if (FAILED(getItemValue(formName, sizeof formName, rscText(kFormItemName, 63).c_str(), document)))
        formName[0] = '\0';

    const FormMapping* mapping = nullptr;
    FormMapping found;
    // The first mapping in configuration order that covers the form wins, so the order of the
    // mappings matters when form names overlap. The match is moved to found because m ends with
    // each pass.
    for (std::size_t i = 0; i < kFormMappingCount && !mapping; ++i) {
        FormMapping m = formMapping(cfg, i);
        if (mappingCoversForm(m.formNames, formName)) {
            found = std::move(m);
            mapping = &found;
        }
    }
    if (mapping == nullptr) {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), 0, kSaveOptionsDialog, kNoMappingText, formName);
        *cancelled = true;
        return S_OK;
    }
    local.mappingName = mapping->name;
    setField(local.flags, kItemKind, mapping->flags1 & 0xF);

    std::size_t slot = 0;
    std::size_t walked = 0;
    // Answers kept with apply to all form an unbroken run from slot 0. The walk stops at the first
    // slot without a mapping name or without that flag, and that slot is free for reuse. With slot
    // 0 kept and slot 1 answered for one document only, the next document with a different mapping
    // overwrites slot 1.
    for (; walked < kFormMappingCount && !options[walked].mappingName.empty() && field(options[walked].flags, kApplyToAll);
         ++walked) {
        if (sameTextIgnoringCase(options[walked].mappingName, local.mappingName)) {
            // Kept answers are used without asking again, but attachments belong to a document and
            // have to be read anew from this one.
            const HRESULT hr = getDocAttachments(options[walked], document, fieldName);
            if (FAILED(hr)) {
                showError(window, hr, kOptionsFailed);
                return hr;
            }
            *index = static_cast<int>(walked);
            return S_OK;
        }
    }
    // If every slot is kept and none matches, slot 0 is given up for the new answers.
    slot = walked == kFormMappingCount ? 0 : walked;

    local.flags = flagsOfMapping(*mapping);
    local.nameText = mapping->nameText;
    local.furtherText = mapping->furtherText;
    // Has to come before the dialog, which lists these attachments for selection.
    if (const HRESULT hr = getDocAttachments(local, document, fieldName); FAILED(hr)) {
        showError(window, hr, kOptionsFailed);
        return hr;
    }
    // The dialog works on local, so a cancelled dialog leaves the options array as it was.
    if (dialogNeeded(local.flags)) {
        SaveOptionsDialog dialog(mode, several, fieldGiven, local);
        if (dialog.doModal(plat::activeWindow()) != kOptionsOk) {
            local.releaseAttachments();
            *cancelled = true;
            return S_OK;
        }
    }
    // The assignment releases the attachments of the slot's former options and takes over the
    // references held by local.
    options[slot] = std::move(local);
    *index = static_cast<int>(slot);
    return S_OK;
}

// ---- The dialog ------------------------------------------------------------------------

namespace {

using plat::ControlKind;
namespace st = plat::style;

// Rows stand 30 apart and a one-row control is 24 high, which leaves a gap of 6. The field column
// ends at 170 + 250 = 420.
constexpr int kLeft = 12, kField = 170, kFieldWidth = 250, kRowHeight = 30, kTop = 12, kLineHeight = 24;

// Built once on first use and shared by later dialogs. It carries no positions; those come from
// kPlaces.
const plat::DialogTemplate& optionsTemplate()
{
    static const plat::DialogTemplate t{
        kSaveOptionsDialog,
        "Save Options",
        {
            {kRowMarker1, ControlKind::kStatic, ""},
            {kRowMarker2, ControlKind::kStatic, ""},
            {kSaveBeforeSendCheck, ControlKind::kCheckBox, "Save the mail in the library before sending"},
            {kPromptCheck, ControlKind::kCheckBox, "Ask for the details"},
            {kDeleteCheck, ControlKind::kCheckBox, "Delete the document after saving"},
            {kSaveTypeLabel, ControlKind::kStatic, "Save:"},
            {kSaveTypeCombo, ControlKind::kCombo},
            {kFormatLabel, ControlKind::kStatic, "Format:"},
            {kFormatCombo, ControlKind::kCombo},
            {kNameLabel, ControlKind::kStatic, "Name:"},
            {kNameEdit, ControlKind::kEdit},
            {kWholeCheck, ControlKind::kCheckBox, "Save the whole document"},
            {kSentLabel, ControlKind::kStatic, "Attachments of the mail:"},
            {kSentCombo, ControlKind::kCombo},
            {kApplyAllCheck, ControlKind::kCheckBox, "Apply to all remaining documents"},
            {kAttachLabel, ControlKind::kStatic, "Attachments to save:"},
            {kAttachList, ControlKind::kListBox, "", st::kMultiSelect},
            {kSelectAll, ControlKind::kButton, "Select All"},
            {kDeselectAll, ControlKind::kButton, "Deselect All"},
            {kOptionsOk, ControlKind::kButton, "OK", st::kDefaultButton},
            {kOptionsCancel, ControlKind::kButton, "Cancel"},
        },
        kSaveOptionsDialog};
    return t;
}

// Where each control stands in the template before the rows are laid out.
struct Place {
    int id;
    int row;   // in rows from the top
    int left;
    int width;
    int rows;   // height in rows
};
// layOut reads back the placement of each control it moves, so a control added to the template
// needs an entry here too. The buttons in row 14 are the lowest, and the design height of 15 rows
// in layOut depends on that.
constexpr Place kPlaces[] = {
    {kRowMarker1, 0, kLeft, 10, 1},
    {kRowMarker2, 1, kLeft, 10, 1},
    {kSaveBeforeSendCheck, 0, kLeft, kField + kFieldWidth - kLeft, 1},
    {kPromptCheck, 1, kLeft, kField + kFieldWidth - kLeft, 1},
    {kDeleteCheck, 2, kLeft, kField + kFieldWidth - kLeft, 1},
    {kSaveTypeLabel, 3, kLeft, kField - kLeft - 8, 1},
    {kSaveTypeCombo, 3, kField, kFieldWidth, 1},
    {kFormatLabel, 4, kLeft, kField - kLeft - 8, 1},
    {kFormatCombo, 4, kField, kFieldWidth, 1},
    {kNameLabel, 5, kLeft, kField - kLeft - 8, 1},
    {kNameEdit, 5, kField, kFieldWidth, 1},
    {kWholeCheck, 6, kLeft, kField + kFieldWidth - kLeft, 1},
    {kSentLabel, 7, kLeft, kField - kLeft - 8, 1},
    {kSentCombo, 7, kField, kFieldWidth, 1},
    {kApplyAllCheck, 8, kLeft, kField + kFieldWidth - kLeft, 1},
    {kAttachLabel, 9, kLeft, kField + kFieldWidth - kLeft, 1},
    {kAttachList, 10, kLeft, 290, 4},
    {kSelectAll, 10, 310, kField + kFieldWidth - 310, 1},
    {kDeselectAll, 11, 310, kField + kFieldWidth - 310, 1},
    {kOptionsOk, 14, kField + kFieldWidth - 210, 100, 1},
    {kOptionsCancel, 14, kField + kFieldWidth - 100, 100, 1},
};

int rowTop(int row) { return kTop + row * kRowHeight; }

// The value is stored as the item's data, so selections are read and set by value and entries can
// be left out without shifting the meaning of the others.
struct ComboItem {
    UINT textId;
    DWORD value;
};

}  // namespace

SaveOptionsDialog::SaveOptionsDialog(int mode, bool several, bool fieldGiven, SaveOptions& options)
    : Dialog(optionsTemplate(), resources()), mode_(mode), several_(several), fieldGiven_(fieldGiven), options_(options)
{
    setPlacesControls(true);
}

// The order matters: layOut records which questions are shown, fillContents sets the selections,
// and the two apply steps enable controls according to both. Centring comes last because layOut
// changes the window size.
bool SaveOptionsDialog::onInitDialog()
{
    char title[512] = {};
    const bool send = mode_ == kModeSend;
    // A plain save of one document keeps the title from the template.
    if (several_ || send)
        vyxutil_utlRscFormatMsg(title, sizeof title, resources(), send ? (several_ ? kSendTitleSeveral : kSendTitle)
                                                                       : kSaveTitleSeveral,
                                options_.mappingName.c_str());
    if (title[0])
        setTitle(title);
    layOut();
    fillContents();
    applySaveType();
    // Only when the question is on screen may its check box switch the rows below on or off.
    // Otherwise a hidden box would decide about them.
    if (mode_ == kModeSend && std::find(asked_.begin(), asked_.end(), kSaveBeforeSendCheck) != asked_.end())
        applySaveBeforeSend();
    centerOn(owner());
    return true;
}

// Puts every control at its design place and hides it, then shows just the open questions, closed
// up from the top. Each control moved into view is noted in asked_, from which ok() knows which
// answers to read.
void SaveOptionsDialog::layOut()
{
    for (const Place& p : kPlaces)
        if (plat::Control* c = control(p.id)) {
            // The gap is taken off once, at the bottom, however many rows a control spans. The
            // attachment list in row 10 with 4 rows gets top 12 + 300 = 312 and bottom 312 + 120 -
            // 6 = 426.
            c->setPlacement({p.left, rowTop(p.row), p.left + p.width, rowTop(p.row) + p.rows * kRowHeight - (kRowHeight - kLineHeight)});
            c->setVisible(false);
        }
    const DWORD f = options_.flags;
    const bool send = mode_ == kModeSend;
    const DWORD saveType = field(f, kSaveType);
    const DWORD format = field(f, kFormat);
    // The order here is the order on screen. A row appears when its setting is left open and the
    // other settings make it matter; the save-before-send, prompt and sent-attachments rows belong
    // to the send mode only.
    const struct {
        std::vector<int> ids;
        bool shown;
    } rows[] = {
        {{kSaveBeforeSendCheck}, send && field(f, kSaveBeforeSend) == kAsk},
        {{kPromptCheck}, send && field(f, kPromptDetails) == kAsk},
        {{kDeleteCheck}, field(f, kDeleteAfter) == kAsk},
        {{kSaveTypeLabel, kSaveTypeCombo}, saveType == kAsk},
        {{kFormatLabel, kFormatCombo}, saveType != 0 && format == kFormatAsk},
        {{kNameLabel, kNameEdit}, saveType != 0 && field(f, kNaming) == kNamingGiven},
        {{kWholeCheck}, saveType != 0 && (format == kFormatAsk || format == kFormatWhole) && field(f, kWholeDocument) == kAsk},
        {{kSentLabel, kSentCombo},
         send && saveType != kSaveDocumentOnly && field(f, kSaveBeforeSend) != 0 && field(f, kSentAttachments) == kAsk},
    };
    int next = 0;
    // Changes only the vertical place; the left and right edges and the height stay as designed.
    const auto moveTo = [&](int id, int row) {
        plat::Control* c = control(id);
        const plat::ControlRect r = *c->placement();
        c->setPlacement({r.left, rowTop(row), r.right, rowTop(row) + (r.bottom - r.top)});
        c->setVisible(true);
        asked_.push_back(id);
    };
    for (const auto& row : rows) {
        if (!row.shown)
            continue;
        for (int id : row.ids)
            moveTo(id, next);
        // Advances for shown rows only, so hidden ones leave no gap. If just the delete and save
        // type questions are open, they land in rows 0 and 1.
        ++next;
    }
    // Read before any branch below moves the button, since the window height is worked out from
    // the distance it travels.
    const int okTop = control(kOptionsOk)->placement()->top;
    // With several documents there is no attachment list, only the apply-to-all box, then an empty
    // row and the buttons. A single document saved without attachments needs the buttons alone.
    if (several_) {
        moveTo(kApplyAllCheck, next);
        moveTo(kOptionsOk, next + 2);
        moveTo(kOptionsCancel, next + 2);
    } else if (field(f, kSaveType) == kSaveDocumentOnly) {
        moveTo(kOptionsOk, next);
        moveTo(kOptionsCancel, next);
    } else {
        // The attachment block and the buttons move together by one distance, which keeps their
        // arrangement. With two rows shown, rowTop(2) = 72 and the label stands at 282, so all
        // move by -210 and OK goes from 432 to 222.
        const int shift = rowTop(next) - control(kAttachLabel)->placement()->top;
        for (int id : {kAttachLabel, kAttachList, kSelectAll, kDeselectAll, kOptionsOk, kOptionsCancel}) {
            plat::Control* c = control(id);
            const plat::ControlRect r = *c->placement();
            c->setPlacement({r.left, r.top + shift, r.right, r.bottom + shift});
            c->setVisible(true);
            asked_.push_back(id);
        }
    }
    // Sized by the distance the OK button moved.
    const plat::ControlRect ok = *control(kOptionsOk)->placement();
    // 12 + 15 * 30 + 12 = 474 is the height with every row in place. In the example above the
    // window shrinks by 210 to 264.
    const int designHeight = rowTop(15) + kTop;
    plat::Rect r = rect();
    r.width = kField + kFieldWidth + kLeft;
    r.height = designHeight + (ok.top - okTop);
    move(r);
}

// Fills the controls from the options, hidden ones included, because the enabling steps read the
// combos whether or not they are visible.
void SaveOptionsDialog::fillContents()
{
    const DWORD f = options_.flags;
    const auto fill = [&](int id, std::initializer_list<ComboItem> items) {
        plat::Control* c = control(id);
        c->clearItems();
        for (const ComboItem& i : items) {
            if (id == kSaveTypeCombo && i.value == kSaveAttachmentsOnly && field(f, kNoAttachmentsOnly))
                continue;
            // With a single field given, the text and whole-document formats are not offered.
            if (id == kFormatCombo && fieldGiven_ && (i.value == kFormatText || i.value == kFormatWhole))
                continue;
            c->addItem(rscText(i.textId, 127), i.value);
        }
        // Selects the first entry that was not left out, so each combo starts with a value.
        c->setSelection(0);
    };
    fill(kSaveTypeCombo, {{14205, kSaveDocumentOnly}, {14206, kSaveAttachmentsOnly}, {14207, kSaveBoth}, {14208, kSaveAsChildren}});
    fill(kFormatCombo, {{14190, kFormatText}, {14192, kFormatWhole}, {14193, 4}, {14194, 5}, {14195, 6}, {14196, 7},
                        {14197, 8}, {14198, 9}, {14199, 10}, {14200, 11}});
    fill(kSentCombo, {{14210, 0}, {14211, 2}, {14212, 3}});
    // A save type fixed by the mapping is selected in the hidden combo as well, because
    // applySaveType takes the type from there.
    if (field(f, kSaveType) != kAsk)
        selectComboValue(kSaveTypeCombo, field(f, kSaveType));
    if (field(f, kSaveBeforeSend) == kYes)
        setChecked(kSaveBeforeSendCheck, 1);
    if (plat::Control* edit = control(kNameEdit)) {
        edit->setTextLimit(257);
        edit->setText(options_.nameText);
    }
    plat::Control* list = control(kAttachList);
    list->clearItems();
    for (std::size_t i = 0; i < options_.attachments.size(); ++i) {
        // The item carries its index in the attachments list, and ok() uses that to find the entry
        // again. All attachments start selected.
        const int at = list->addItem(options_.attachments[i].source, static_cast<DWORD>(i));
        list->setItemSelected(at, true);
    }
}

// Both ends are included. The callers rely on the control ids between them being consecutive and
// in the order of the rows they mean.
void SaveOptionsDialog::enableRange(int first, int last, bool on)
{
    for (int id = first; id <= last; ++id)
        enableControl(id, on);
}

// Disables the document settings for an attachments-only save and the attachment settings for a
// document-only save. It runs at the start and again whenever the save type or format selection
// changes.
void SaveOptionsDialog::applySaveType()
{
    const int type = comboValue(kSaveTypeCombo);
    enableRange(kFormatLabel, kWholeCheck, type != static_cast<int>(kSaveAttachmentsOnly));
    enableRange(kSentLabel, kDeselectAll, type != static_cast<int>(kSaveDocumentOnly));
    // Comes after the ranges, because the first of them covers this box as well and would override
    // the narrower condition.
    enableControl(kWholeCheck, type != static_cast<int>(kSaveAttachmentsOnly) && comboValue(kFormatCombo) == static_cast<int>(kFormatWhole));
}

// While the mail is not to be saved, everything from the delete box to the deselect button is
// disabled.
void SaveOptionsDialog::applySaveBeforeSend()
{
    const bool on = isChecked(kSaveBeforeSendCheck) != 0;
    // Enabling the whole range first and then calling applySaveType lets the latter take back what
    // does not fit the save type. When off, that call is left out, as it would enable controls
    // again.
    enableRange(kDeleteCheck, kDeselectAll, on);
    if (on)
        applySaveType();
}

// Gives -1 for a missing control or no selection.
int SaveOptionsDialog::comboValue(int id) const
{
    const plat::Control* c = control(id);
    const int s = c ? c->selection() : -1;
    return s < 0 ? -1 : static_cast<int>(c->itemData(s));
}

// A value that was left out of the combo finds no item, and the selection then stays where it was.
void SaveOptionsDialog::selectComboValue(int id, DWORD value)
{
    plat::Control* c = control(id);
    const int at = c->findItemData(value);
    if (at >= 0)
        c->setSelection(at);
}

// The format counts too, because the whole-document box depends on it. The base class gets every
// event, including those handled here.
void SaveOptionsDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && (e.controlId == kSaveTypeCombo || e.controlId == kFormatCombo))
        applySaveType();
    Dialog::onEvent(e);
}

void SaveOptionsDialog::onCommand(UINT id)
{
    switch (id) {
    case kSaveBeforeSendCheck: applySaveBeforeSend(); return;
    case kSelectAll:
    case kDeselectAll: {
        plat::Control* list = control(kAttachList);
        for (int i = 0; i < list->itemCount(); ++i)
            list->setItemSelected(i, id == kSelectAll);
        return;
    }
    case kOptionsOk: ok(); return;
    case kOptionsCancel: endDialog(kOptionsCancel); return;
    // The standard ids end in the dialog's own results, since getSaveOpts accepts only kOptionsOk
    // as consent.
    case plat::IDOK: ok(); return;
    case plat::IDCANCEL: endDialog(kOptionsCancel); return;
    default: Dialog::onCommand(id);
    }
}

// Collects the answers in a copy of the flags and stores them at the end, so the options are still
// unchanged if the name is refused. Only controls in asked_ are read for the mapping's settings,
// since a hidden one holds a default and would overwrite what the mapping fixed.
void SaveOptionsDialog::ok()
{
    const auto asked = [&](int id) { return std::find(asked_.begin(), asked_.end(), id) != asked_.end(); };
    DWORD f = options_.flags;
    if (mode_ == kModeSend) {
        if (asked(kSaveBeforeSendCheck))
            setField(f, kSaveBeforeSend, isChecked(kSaveBeforeSendCheck) ? kYes : 0);
        if (asked(kPromptCheck))
            setField(f, kPromptDetails, isChecked(kPromptCheck) ? 0 : kYes);
        // Sending without saving needs none of the remaining answers. Leaving here also keeps an
        // empty name in a disabled field from holding up the send.
        if (field(f, kSaveBeforeSend) == 0) {
            options_.flags = f;
            endDialog(kOptionsOk);
            return;
        }
    }
    if (asked(kDeleteCheck))
        setField(f, kDeleteAfter, isChecked(kDeleteCheck) ? kYes : 0);
    if (asked(kSentCombo))
        setField(f, kSentAttachments, static_cast<DWORD>(comboValue(kSentCombo)));
    // Must be stored before the test below, which depends on the type just chosen.
    if (asked(kSaveTypeCombo))
        setField(f, kSaveType, static_cast<DWORD>(comboValue(kSaveTypeCombo)));
    std::string name = options_.nameText;
    if (field(f, kSaveType) != kSaveAttachmentsOnly) {
        if (asked(kFormatCombo))
            setField(f, kFormat, static_cast<DWORD>(comboValue(kFormatCombo)));
        if (asked(kWholeCheck))
            setField(f, kWholeDocument, isChecked(kWholeCheck) ? kYes : 0);
        if (field(f, kNaming) == kNamingGiven && asked(kNameEdit)) {
            name = itemText(kNameEdit);
            const std::size_t first = name.find_first_not_of(" \t");
            const std::size_t last = name.find_last_not_of(" \t");
            // Blanks and tabs are cut at both ends: "  Plan A " has first = 2 and last = 7, giving
            // the 6 characters "Plan A". A name of blanks only becomes empty, and the dialog then
            // stays open with a message.
            name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
            if (name.empty()) {
                vyxdmmsg_dialogsDisplayMsg(handle(), resources(), 0, kRowMarker2, kEmptyNameText);
                return;
            }
        }
    }
    if (several_) {
        // This flag makes getSaveOpts keep the slot and use it without asking for later documents
        // with the same mapping.
        setField(f, kApplyToAll, isChecked(kApplyAllCheck) ? 1 : 0);
    } else if (field(f, kSaveType) != kSaveDocumentOnly) {
        const plat::Control* list = control(kAttachList);
        // Only deselected items are written back; the others keep the flag they came with.
        for (int i = 0; i < list->itemCount(); ++i)
            if (!list->itemSelected(i))
                options_.attachments[list->itemData(i)].selected = false;
    }
    options_.flags = f;
    options_.nameText = name;
    endDialog(kOptionsOk);
}

}  // namespace kestoi
