// designer/areas/application/editorbase.h — what the property dialogs of the
// application area share: the mode, the library, the stored result, the
// error messages, the tab that picks a page, and the lists of configuration
// names the combos offer.
#pragma once

#include "designer/areas/application/cfgtwarea.h"

#include "platform/control.h"
#include "platform/window.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct ClientLib;
struct DmObj;

namespace cfgtw {

inline constexpr UINT kErrorCaption = 2050;
inline constexpr UINT kDefaultClassName = 31104;
inline constexpr int kDescriptionLimit = 256;
inline constexpr HRESULT kMsgItemTypeMissing = plat::hresult(0x80044E01);
inline constexpr HRESULT kMsgNameMissing = plat::hresult(0x80044E02);
inline constexpr HRESULT kMsgTargetStateMissing = plat::hresult(0x80044E03);
inline constexpr HRESULT kMsgRenditionMissing = plat::hresult(0x80044E1D);

// A text of the record, read up to its terminator within the field.
std::string fieldText(const char* field, std::size_t width);
template <std::size_t N> std::string fieldText(const char (&field)[N]) { return fieldText(field, N); }
// Copies text into the field, cut to fit with its terminator.
void putField(char* field, std::size_t width, std::string_view text);
template <std::size_t N> void putField(char (&field)[N], std::string_view text) { putField(field, N, text); }
std::string trimmed(std::string_view text);
bool equalNoCase(std::string_view a, std::string_view b);

// The names of the library's configurations of a type, restricted to an
// administration area when one is given, sorted as the library lists them.
std::vector<std::string> configurationNames(ClientLib* lib, LONG objectType, const std::string& adminArea);
// Plug-in configurations of kind 3 (the low four bits of the kind word);
// one that cannot be read stays in the list when keepUnreadable is set.
std::vector<std::string> callbackPluginNames(ClientLib* lib, const std::string& adminArea, bool keepUnreadable);
// The same for plug-in configurations of any kind.
std::vector<std::string> pluginNamesOfKind(ClientLib* lib, const std::string& adminArea, DWORD kind,
                                           bool keepUnreadable);

// A dialog template put together control by control.
class TemplateBuilder {
public:
    TemplateBuilder(UINT id, const char* title) : tpl_{id, title, {}} {}
    void operator()(int id, plat::ControlKind kind, const char* text = "", DWORD style = 0)
    {
        tpl_.controls.push_back({id, kind, text, style});
    }
    plat::DialogTemplate done() { return std::move(tpl_); }

private:
    plat::DialogTemplate tpl_;
};

class EditorDialog : public plat::Dialog {
public:
    // saveId stores and keeps the dialog open, cancelId closes it unsaved.
    EditorDialog(const plat::DialogTemplate& tpl, ClientLib* lib, DmObj* record, LONG mode, std::string sourceName,
                 int saveId, int cancelId);
    bool stored() const { return stored_; }
    LONG mode() const { return mode_; }
    // Reads the pages into the record and stores it; false (the dialog stays
    // open) when a page refuses or the store fails. Nothing in mode 10.
    virtual bool save() = 0;

protected:
    void onCommand(UINT id) override;
    void onOK() override;
    // A message of the message library, stop icon, caption 2050.
    void refuse(HRESULT message, const char* insert = nullptr);
    // Every control from first to last but the ones kept is disabled (mode 10).
    void disableRange(int first, int last, std::initializer_list<int> kept);
    void showRange(int first, int last, bool on);
    // The text of the selected tab (empty with none).
    std::string selectedTab(int tabs) const;
    std::string selectedText(int combo) const;
    // Selects the item of that text (ignoring case); -1 when none has it.
    int selectByText(int combo, std::string_view text);
    int selectByData(int combo, DWORD data);
    DWORD selectedData(int combo, DWORD otherwise) const;
    int numberOf(int edit) const;
    // Stores the record with the mode as the library command; the stored
    // result on success.
    bool store();
    // The library session is activated for the dialog's set-up when it is
    // not; the returned flag says whether to release it.
    bool activateLibrary();
    void releaseLibrary(bool activated);

    ClientLib* lib_;
    DmObj* record_;
    LONG mode_;
    std::string sourceName_;
    bool stored_ = false;
    int saveId_;
    int cancelId_;
};

} // namespace cfgtw
