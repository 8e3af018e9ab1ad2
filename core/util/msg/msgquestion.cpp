// core/util/msg/msgquestion.cpp — the document-changes question and the
// yes / yes to all / no / none question.

#include "core/util/msg/dmmsg.h"
#include "core/util/msg/msginternal.h"

#include "core/util/sysutil.h"

#include <string>

using namespace qanmsg;

namespace {

// Strings of the message module for the dialogs' own texts.
constexpr UINT kIdsDocChangesCaption = 1302;
constexpr UINT kIdsDocChangesText = 1303;
constexpr UINT kIdsDocChanges0 = 1304;
constexpr UINT kIdsDocChanges1 = 1305;
constexpr UINT kIdsDocChanges2 = 1306;
constexpr UINT kIdsQuestionCaption = 1308;
constexpr UINT kIdsYes = 1309;
constexpr UINT kIdsYesToAll = 1310;
constexpr UINT kIdsNo = 1311;
constexpr UINT kIdsNone = 1312;

// Identifies the static text in the template; the buttons have ids of their own, which onCommand
// tells apart.
constexpr int kDocChangesTextControl = 1294;
constexpr std::size_t kQuestionMax = 2048;

using plat::ControlKind;

// Asks with three buttons what to do about document changes and ends with the position of the
// chosen one: 0, 1 or 2. The template gives each control a string id of the message module, so the
// texts follow that module's language.
class DocChangesDialog : public plat::Dialog {
public:
    DocChangesDialog()
        : Dialog(plat::DialogTemplate(VYXDMMSG_IDD_DOC_CHANGES, "Document Changes",
                                      {
                                          {kDocChangesTextControl, ControlKind::kStatic, {}, 0, kIdsDocChangesText},
                                          {VYXDMMSG_IDC_DOC_CHANGES_0, ControlKind::kButton, "Keep",
                                           plat::style::kDefaultButton, kIdsDocChanges0},
                                          {VYXDMMSG_IDC_DOC_CHANGES_1, ControlKind::kButton, "Save", 0, kIdsDocChanges1},
                                          {VYXDMMSG_IDC_DOC_CHANGES_2, ControlKind::kButton, "Discard", 0,
                                           kIdsDocChanges2},
                                      },
                                      kIdsDocChangesCaption),
                 messageModule())
    {
    }

protected:
    bool onInitDialog() override
    {
        vyxutil_utlCenterDialog(handle());
        return true;
    }

    void onCommand(UINT id) override
    {
        // Only the second and third buttons are told apart. Since anything else ends the dialog
        // with 0, a control added to the template needs its own case, or using it would close the
        // dialog as if the first button had been pressed.
        switch (static_cast<int>(id)) {
        case VYXDMMSG_IDC_DOC_CHANGES_1: endDialog(1); break;
        case VYXDMMSG_IDC_DOC_CHANGES_2: endDialog(2); break;
        default: endDialog(0); break;   // the first button, Esc and any other command
        }
    }
};

// Asks a question whose text is known only at run time. Standard ids stand for three of the
// answers: IDYES, IDNO, and IDCANCEL for the None button. Yes to All has no standard id and is
// answered with its control id. As Esc does not close the dialog, IDCANCEL means that None was
// pressed.
class YesAllNoneDialog : public plat::Dialog {
public:
    explicit YesAllNoneDialog(std::string question)
        : Dialog(plat::DialogTemplate(VYXDMMSG_IDD_YES_ALL_NONE, "Question",
                                      {
                                          {VYXDMMSG_IDC_QUESTION_TEXT, ControlKind::kStatic},
                                          {VYXDMMSG_IDC_YES, ControlKind::kButton, "Yes", plat::style::kDefaultButton,
                                           kIdsYes},
                                          {VYXDMMSG_IDC_YES_TO_ALL, ControlKind::kButton, "Yes to All", 0,
                                           kIdsYesToAll},
                                          {VYXDMMSG_IDC_NO, ControlKind::kButton, "No", 0, kIdsNo},
                                          {VYXDMMSG_IDC_NONE, ControlKind::kButton, "None", 0, kIdsNone},
                                      },
                                      kIdsQuestionCaption),
                 messageModule()),
          question_(std::move(question))
    {
    }

protected:
    // The question can be set only now, because the controls do not exist when the constructor
    // runs.
    bool onInitDialog() override
    {
        centerOn(owner());
        setItemText(VYXDMMSG_IDC_QUESTION_TEXT, question_);
        return true;
    }

    // Only the four buttons end the dialog, so the user has to choose one of them.
    void onCommand(UINT id) override
    {
        switch (static_cast<int>(id)) {
        case VYXDMMSG_IDC_YES: endDialog(plat::IDYES); break;
        case VYXDMMSG_IDC_YES_TO_ALL: endDialog(VYXDMMSG_IDC_YES_TO_ALL); break;
        case VYXDMMSG_IDC_NO: endDialog(plat::IDNO); break;
        case VYXDMMSG_IDC_NONE: endDialog(plat::IDCANCEL); break;
        default: break;   // Esc and the close box ask again
        }
    }

private:
    // Keeps the text from construction until onInitDialog puts it into its control.
    std::string question_;
};

} // namespace

// Returns 0, 1 or 2 for the chosen button, or kDialogFailed after an exception. The dialog is
// given no owner window.
int vyxdmmsg_dialogsDocChangesQuestion()
{
    try {
        DocChangesDialog dialog;
        return dialog.doModal({});
    } catch (...) {
        return plat::kDialogFailed;
    }
}

int vyxdmmsg_dialogsYesAllNoneQuestion(HWND owner, plat::ModuleHandle module, UINT textId, ...)
{
    va_list arguments;
    va_start(arguments, textId);
    // Stands for failure until doModal has returned an answer, so callers should compare against
    // it before reading the result as a choice.
    int answer = plat::kDialogFailed;
    try {
        std::string question;
        // Cut to kQuestionMax bytes. Unlike formatText, this makes no second try in the message
        // module, and a failed lookup leaves the question empty.
        formatTextFrom(question, moduleOrMessages(module), textId, arguments, kQuestionMax);
        YesAllNoneDialog dialog(std::move(question));
        answer = dialog.doModal(owner);
    } catch (...) {
        answer = plat::kDialogFailed;
    }
    // Placed after the handler so that it runs on both the normal and the failed path.
    va_end(arguments);
    return answer;
}
