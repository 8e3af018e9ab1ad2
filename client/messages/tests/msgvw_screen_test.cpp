// client/messages/tests/msgvw_screen_test.cpp — the message pane's window
// with a few rows and every tab of its options dialog as people see them:
// rendered by the Qt view into PNG files and checked for controls inside
// the window, apart from each other and not cut.

#include "client/messages/listedit.h"
#include "client/messages/msgdlg.h"
#include "client/messages/msgvw.h"
#include "client/messages/msgvwoptions.h"
#include "platform/comserver.h"
#include "tests/support/screen_check.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace msgvw;

// Runs the modal window that the call opens and hands it to check once the
// Qt view shows it.
void whenShown(const std::function<void(plat::Dialog&)>& check, const std::function<void()>& open)
{
    std::function<void()> poll = [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        QWidget* shown = dialog ? plat::gui::widgetOfWindow(dialog->handle()) : nullptr;
        if (!shown || !shown->isVisible()) {
            QTimer::singleShot(10, poll);
            return;
        }
        check(*dialog);
        dialog->endDialog(plat::IDCANCEL);
    };
    QTimer::singleShot(0, poll);
    open();
}

// A control with its window shown at the screen's corner; null when it
// cannot be made.
CMsgVw* shownView()
{
    void* made = nullptr;
    if (plat::ComObject<CMsgVw>::create(nullptr, IID_IMsgVw, &made) != S_OK)
        return nullptr;
    CMsgVw* view = static_cast<CMsgVw*>(static_cast<IMsgVw*>(made));
    if (!view->CreateControlWindow())
        return nullptr;
    view->window()->move({0, 0, 520, 220});
    view->window()->show();
    return view;
}

TEST(MessagePaneOnScreen, TheListAndEveryOptionsTabFitTheirWindows)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    CMsgVw* view = shownView();
    ASSERT_NE(view, nullptr);
    for (LONG component : {1, 5, 99}) {
        auto m = std::make_unique<ReceivedMessage>();
        m->componentId = component;
        m->messageId = component;
        m->text = "Plan released\nsee the drawing";
        m->time = "12:00";
        view->AddMessageToList(std::move(m));
    }
    EXPECT_GE(qantest::checkWindowOnScreen(*view->window(), QString(qantest::screenshotFolder()), "message-pane.png"), 1);

    // The options dialog, one picture a tab.
    int tabs = 0;
    whenShown(
        [&](plat::Dialog& dialog) {
            EXPECT_EQ(dialog.templateId(), kOptionsTemplate);
            for (int tab = 0; tab < 7; ++tab) {
                plat::UserInput(dialog).select(15339, tab);
                EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()),
                                                       "message-options-" + std::to_string(tab + 1) + ".png"),
                          1)
                    << tab;
                // Within a screen of 1280 x 1024 with its title bar: sized for
                // the page it shows, not for every page stacked.
                EXPECT_LE(dialog.rect().width, 1280) << tab;
                EXPECT_LE(dialog.rect().height, 1024 - 40) << tab;
                ++tabs;
            }
        },
        [&] { view->OnOptions(); });
    EXPECT_EQ(tabs, 7);
    view->DestroyControlWindow();
    static_cast<IMsgVw*>(view)->Release();
    plat::setWindowView(nullptr);
}

// As the desktop hosts it: the control's window inside the pane's host
// control, filling it as the pane changes its size.
TEST(MessagePaneOnScreen, TheControlsWindowFillsItsHostControl)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    constexpr int kHost = 206;
    plat::Window desktop;
    desktop.setPlacesControls(true);
    desktop.addControl({kHost, plat::ControlKind::kStatic, {}});
    ASSERT_TRUE(desktop.create());
    desktop.move({0, 0, 640, 480});
    desktop.control(kHost)->setPlacement({10, 200, 410, 460});
    desktop.show();
    void* made = nullptr;
    ASSERT_EQ(plat::ComObject<CMsgVw>::create(nullptr, IID_IMsgVwInPlace, &made), S_OK);
    auto* inPlace = static_cast<IMsgVwInPlace*>(made);
    ASSERT_EQ(inPlace->CreateInHost(desktop.handle().id, kHost), S_OK);
    EXPECT_EQ(inPlace->CreateInHost(desktop.handle().id, kHost), plat::hresult(0x8000FFFF));
    CMsgVw* view = static_cast<CMsgVw*>(inPlace);
    QCoreApplication::processEvents();
    plat::gui::refreshNow();
    QWidget* pane = plat::gui::widgetOfWindow(view->window()->handle());
    QWidget* host = plat::gui::widgetOfControl(desktop.handle(), kHost);
    ASSERT_TRUE(pane && host);
    EXPECT_EQ(pane->parentWidget(), host);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->size(), host->size());
    // The list fills the control's window.
    QCoreApplication::processEvents();
    const plat::ControlRect* list = view->window()->control(kMessageList)->placement();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width(), host->width());
    EXPECT_EQ(list->height(), host->height());
    EXPECT_GE(qantest::checkWindowOnScreen(desktop, QString(qantest::screenshotFolder()), "message-pane-hosted.png"), 1);
    view->DestroyControlWindow();
    inPlace->Release();
    desktop.destroy();
    plat::setWindowView(nullptr);
}


// The message window in each of its modes, with recipients and documents
// where the mode has them, the recipient selection, the send report, the
// contact list editor and the directory browser.
TEST(MessagePaneOnScreen, TheMessageWindowInEachModeAndTheSendReportFitTheirWindows)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    CMsgVw* view = shownView();
    ASSERT_NE(view, nullptr);
    auto m = std::make_unique<ReceivedMessage>();
    m->componentId = 100;
    m->messageId = 1;
    m->msgType = 2;
    m->msgSubType = 1;
    m->text = "Plan released\nsee the drawing";
    m->time = "12/31/2026 12:00:00 PM";
    for (const char* file : {"pump.dwg", "valve-assembly-with-a-long-name.pdf"}) {
        DocumentReference r{};
        setReferenceField(r, 2, kLibraryTypeHoldfast);
        setReferenceField(r, 8, file);
        setReferenceField(r, 9, "Pump house");
        m->references.push_back(r);
    }
    view->AddMessageToList(std::move(m));
    view->window()->control(kMessageList)->setItemSelected(0, true);
    // The buddy list as a session makes it: active.
    view->contacts().parseListOfLists("");
    ASSERT_NE(view->contacts().list(0), nullptr);
    view->contacts().list(0)->active = true;
    view->contacts().onListEntry(kBuddyListType, 1, 2, 2, "Team", "carol", "Carol C", "CC");
    view->contacts().onListEntry(kBuddyListType, 1, 3, 1, "Office", "dave", "Dave D", "DD");
    view->contacts().onListEntry(kBuddyListType, 1, 4, 1, "Office", "bert", "Bert B", "BB");
    view->settings().hideOffline = false;

    struct Case {
        UINT mode;
        const char* file;
    } const cases[] = {{kCmdNew, "message-new.png"},
                       {kCmdForward, "message-forward.png"},
                       {kCmdView, "message-view.png"},
                       {kCmdReply, "message-reply.png"}};
    int shown = 0;
    for (const Case& c : cases) {
        whenShown(
            [&](plat::Dialog& dialog) {
                EXPECT_EQ(dialog.templateId(), kMessageTemplate);
                if (c.mode == kCmdNew) {
                    plat::UserInput user(dialog);
                    for (const char* typed : {"cc", "erin"}) {
                        user.type(kMsgTypedRecipient, typed);
                        user.click(kMsgAddRecipient);
                    }
                    user.type(kMsgText, "The pump house drawings, as promised.");
                    user.select(kMsgDocumentsBox, 1);
                }
                EXPECT_GE(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), c.file), 8)
                    << c.file;
                ++shown;
            },
            [&] { view->OpenMessageWindow(c.mode); });
    }
    EXPECT_EQ(shown, 4);

    // The recipient selection with a contact chosen and a typed name.
    ContactModel& contacts = view->contacts();
    contacts.resetUnlistedRecipients();
    contacts.chooseTypedRecipient("dd");
    contacts.chooseTypedRecipient("erin");
    whenShown(
        [&](plat::Dialog& dialog) {
            EXPECT_EQ(dialog.templateId(), kRecipientsTemplate);
            EXPECT_GE(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), "message-recipients.png"),
                      8);
            ++shown;
        },
        [&] {
            CRecipientsDlg choice(*view);
            choice.doModal(view->window()->handle());
        });
    contacts.clearRecipientMarks();
    for (const char* typed : {"cc", "dave", "erin"})
        contacts.chooseTypedRecipient(typed);
    LONG state = 2;
    for (const auto& r : contacts.recipientsInSendOrder())
        r.entry->sendState = state++;
    whenShown(
        [&](plat::Dialog& dialog) {
            EXPECT_EQ(dialog.templateId(), kSendReportTemplate);
            EXPECT_EQ(dialog.control(kReportList)->itemCount(), 3);
            EXPECT_GE(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), "message-send-report.png"),
                      3);
            ++shown;
        },
        [&] {
            CSendReportDlg report(*view);
            report.doModal(view->window()->handle());
        });
    EXPECT_EQ(shown, 6);

    // The list editor with a group's members shown, and the directory browser.
    CListEditDlg editor(*view, *contacts.list(0));
    whenShown(
        [&](plat::Dialog& dialog) {
            EXPECT_EQ(dialog.templateId(), kListEditTemplate);
            plat::UserInput(dialog).select(kEdGroups, 0);
            EXPECT_GT(dialog.control(kEdMembers)->itemCount(), 0);
            EXPECT_GE(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), "message-list-editor.png"),
                      15);
            ++shown;
        },
        [&] { editor.doModal(view->window()->handle()); });
    whenShown(
        [&](plat::Dialog& dialog) {
            EXPECT_EQ(dialog.templateId(), kDirectoryTemplate);
            EXPECT_GE(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), "message-directory.png"),
                      6);
            ++shown;
        },
        [&] {
            CDirectoryDlg directory(*view, editor);
            directory.doModal(view->window()->handle());
        });
    EXPECT_EQ(shown, 8);
    contacts.clearRecipientMarks();
    view->DestroyControlWindow();
    static_cast<IMsgVw*>(view)->Release();
    plat::setWindowView(nullptr);
}

} // namespace
