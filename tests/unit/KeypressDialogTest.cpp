// The key press dialog on the test process's own X server: real GTK+ windows, real X key and
// pointer events from xdotool, and what the dialog shows read back through GTK+.

#include "keyboard/tests/CKeyboardPressDlg.h"

#include <unistd.h>

// Before Xlib, whose macros None and Bool would rename parts of it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/QuilError.h"
#include "common/Translator.h"
#include "keyboard/kbDevice.h"
#include "keyboard/tests/KeypressTest.h"
#include "keyboard/tests/XErrorTrap.h"
#include "sim/SimulatedIdentity.h"
#include "support/ChildProcess.h"
#include "support/KeypressDialogButtons.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/VirtualDisplay.h"

namespace {

using namespace std::chrono_literals;

// The process's display server, where xdotool acts; GTK+ of this process must be on it too.
void UseProcessDisplay() {
    const std::string& name = VirtualDisplay::ForProcess().Name();
    GdkDisplay* open = gdk_display_get_default();
    ASSERT_TRUE(open == nullptr || name == gdk_display_get_name(open))
        << "GTK+ is on " << gdk_display_get_name(open) << ", not on the display of the process, " << name;
}

GdkWindow* WindowOf(GtkWidget* widget) { return gtk_widget_get_window(widget); }

std::string Xid(GtkWidget* widget) { return std::to_string(GDK_WINDOW_XID(WindowOf(widget))); }

// Viewable as the server sees it, which is what input focus and key events need.
bool Viewable(GtkWidget* widget) {
    GdkWindow* window = WindowOf(widget);
    XWindowAttributes attributes;
    return window != nullptr &&
           XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// True when the server stacks upper above lower.
bool StackedAbove(GtkWidget* upper, GtkWidget* lower) {
    Display* display = GDK_WINDOW_XDISPLAY(WindowOf(upper));
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return false;
    const std::vector<Window> order(children, children + count);  // bottom to top
    XFree(children);
    const auto at = [&](GtkWidget* widget) {
        return std::find(order.begin(), order.end(), GDK_WINDOW_XID(WindowOf(widget))) - order.begin();
    };
    return at(upper) > at(lower);
}

void Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(arguments);
}

std::string Text(GtkWidget* label) { return gtk_label_get_text(GTK_LABEL(label)); }

// The middle of a widget, relative to its toplevel window.
WindowPoint Middle(GtkWidget* widget) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
    return {x + allocation.width / 2, y + allocation.height / 2};
}

bool Inside(GtkWidget* widget, WindowPoint point) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(gtk_widget_get_toplevel(widget), widget, point.x, point.y, &x, &y);
    return x >= 0 && y >= 0 && x < allocation.width && y < allocation.height;
}

void Click(GtkWidget* window, WindowPoint point) {
    Xdotool({"mousemove", "--window", Xid(window), std::to_string(point.x), std::to_string(point.y), "click", "1"});
}

// Drives a dialog from inside its own main loop: the steps run in order from a timeout on the
// dialog's thread (GTK+ is used on that thread only), each again until it reports that it is
// done. When they have not all run after 20 seconds, the dialog is closed and the test fails.
class DialogDriver {
public:
    using Step = std::function<bool()>;

    explicit DialogDriver(CKeyboardPressDlg& dialog) : dialog(dialog) {}

    DialogDriver& Until(Step step) {
        steps.push_back(std::move(step));
        return *this;
    }
    DialogDriver& Do(std::function<void()> action) {
        return Until([action] {
            action();
            return true;
        });
    }
    // Waits for the dialog on the screen and gives it the input focus: without a window
    // manager nobody else does, and key events go to the focus window.
    DialogDriver& ShownAndFocused() {
        return Until([this] { return Viewable(dialog.window); }).Do([this] {
            Xdotool({"windowfocus", "--sync", Xid(dialog.window)});
        });
    }
    DialogDriver& Close() {
        return Do([this] { gtk_widget_destroy(dialog.window); });
    }
    // The dialog's outcome.
    int Run() {
        deadline = std::chrono::steady_clock::now() + 20s;
        const guint source = g_timeout_add(10, &DialogDriver::Tick, this);
        const int outcome = dialog.DoModal();
        g_source_remove(source);
        EXPECT_FALSE(timedOut) << "the dialog was closed after 20 seconds";
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps did not run";
        return outcome;
    }

private:
    static gboolean Tick(gpointer data) {
        DialogDriver& self = *static_cast<DialogDriver*>(data);
        if (self.timedOut) return TRUE;
        if (std::chrono::steady_clock::now() > self.deadline) {
            self.timedOut = true;
            gtk_widget_destroy(self.dialog.window);
            return TRUE;
        }
        while (!self.steps.empty() && self.steps.front()()) self.steps.pop_front();
        return TRUE;
    }

    CKeyboardPressDlg& dialog;
    std::deque<Step> steps;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
};

class KeypressDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseProcessDisplay()); }

    CKeyboardPressDlg dialog;
    DialogDriver driver{dialog};
};

struct Shown {
    std::string event, keyval, character;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.event << " / " << shown.keyval << " / " << shown.character;
}

}  // namespace

TEST_F(KeypressDialogTest, EveryKeyShowsPressOrReleaseWithItsKeyValueAndCharacterCode) {
    const struct {
        const char* key;
        const char* keyval;
        const char* character;  // the first byte of the event's text; 0 for an empty text
    } keys[] = {{"a", "61", "61"}, {"Shift_L", "ffe1", "0"}, {"Return", "ff0d", "d"}, {"F1", "ffbe", "0"}};
    std::vector<Shown> shown;
    std::vector<Shown> expected;
    const auto record = [&] {
        shown.push_back({Text(dialog.eventLabel), Text(dialog.keyvalLabel), Text(dialog.charLabel)});
    };
    driver.ShownAndFocused().Do([&] { record(); });
    expected.push_back({" ", " ", " "});
    for (const auto& key : keys) {
        driver.Do([&] { Xdotool({"keydown", key.key}); })
            .Until([&] { return Text(dialog.eventLabel) == "Key Pressed"; })
            .Do(record)
            .Do([&] { Xdotool({"keyup", key.key}); })
            .Until([&] { return Text(dialog.eventLabel) == "Key Released"; })
            .Do(record);
        expected.push_back({"Key Pressed", key.keyval, key.character});
        expected.push_back({"Key Released", key.keyval, key.character});
    }
    driver.Close();
    EXPECT_EQ(driver.Run(), 0);
    EXPECT_EQ(shown, expected);
}

TEST_F(KeypressDialogTest, PassBeforeAnyKeyLeavesTheDialogOpenAndPassAfterAKeyPasses) {
    int passClicks = 0;
    bool openAfterFirstPass = false;
    driver.ShownAndFocused()
        .Do([&] {
            // Runs after the dialog's own handler of the same click.
            g_signal_connect_swapped(dialog.passButton, "clicked", G_CALLBACK(+[](int* clicks, GtkButton*) { ++*clicks; }),
                                     &passClicks);
            Click(dialog.window, Middle(dialog.passButton));
        })
        .Until([&] { return passClicks == 1; })
        .Do([&] { openAfterFirstPass = Viewable(dialog.window) && dialog.result == 0; })
        .Do([&] { Xdotool({"key", "a"}); })
        .Until([&] { return Text(dialog.eventLabel) == "Key Released"; })
        .Do([&] { Click(dialog.window, Middle(dialog.passButton)); });
    EXPECT_EQ(driver.Run(), 1);
    EXPECT_TRUE(openAfterFirstPass);
}

TEST_F(KeypressDialogTest, MovingTheFocusToAnotherWindowBringsTheDialogToTheFront) {
    GtkWidget* other = nullptr;
    bool otherOnTop = false;
    bool dialogOnTop = false;
    driver.ShownAndFocused()
        .Do([&] {
            other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_default_size(GTK_WINDOW(other), 300, 300);
            gtk_widget_show(other);
        })
        .Until([&] { return Viewable(other); })
        .Do([&] {
            otherOnTop = StackedAbove(other, dialog.window);
            Xdotool({"windowfocus", "--sync", Xid(other)});
        })
        .Until([&] { return dialogOnTop = StackedAbove(dialog.window, other); })
        .Do([&] { gtk_widget_destroy(other); })
        .Close();
    driver.Run();
    EXPECT_TRUE(otherOnTop) << "the other window was not shown above the dialog";
    EXPECT_TRUE(dialogOnTop);
}

namespace {

// A connection of its own to the process's X server, as another client has.
Display* ConnectToServer() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) throw std::runtime_error("no connection to the X server");
    return display;
}

// A window of another X client, on a connection of its own, which takes the input focus when
// told to, as a program the user starts meanwhile would.
class OtherClient {
public:
    OtherClient() : display(ConnectToServer()) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~OtherClient() {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    void TakeFocus() {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    // The server's input focus.
    Window Focus() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    }

    Display* const display;
    Window window = 0;
};

}  // namespace

TEST_F(KeypressDialogTest, AnotherClientTakingTheFocusGetsItTakenBackAndKeysReachTheDialogAgain) {
    // With a key pressed first, the process has a time of the user's last input, older than
    // the other client's focus change.
    for (const bool keyFirst : {false, true}) {
        SCOPED_TRACE(keyFirst ? "after a key" : "before any key");
        CKeyboardPressDlg dialog;
        DialogDriver driver{dialog};
        std::optional<OtherClient> other;
        bool otherHadFocus = false;
        driver.ShownAndFocused();
        if (keyFirst) {
            driver.Do([&] { Xdotool({"key", "a"}); }).Until([&] { return Text(dialog.keyvalLabel) == "61"; });
        }
        driver
            .Do([&] {
                other.emplace();
                other->TakeFocus();
                otherHadFocus = other->Focus() == other->window;
            })
            .Until([&] { return other->Focus() == GDK_WINDOW_XID(WindowOf(dialog.window)); })
            .Do([&] { Xdotool({"key", "b"}); })
            .Until([&] { return Text(dialog.keyvalLabel) == "62"; })
            .Close();
        driver.Run();
        EXPECT_TRUE(otherHadFocus);
    }
}

namespace {

// The part of a window manager that activates windows on request (_NET_ACTIVE_WINDOW): it
// announces itself on the root window as window managers do, and gives the input focus to
// each window a client asks it to activate. It acts when Serve is called.
class ActivatingWindowManager {
public:
    ActivatingWindowManager() : display(ConnectToServer()) {
        root = DefaultRootWindow(display);
        activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
        for (Window window : {root, check}) SetWindowProperty(window, "_NET_SUPPORTING_WM_CHECK", check);
        XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&activeWindow), 1);
        // Requests to the window manager are sent to the root window for these masks.
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
    }
    ~ActivatingWindowManager() {
        XDeleteProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
        XDeleteProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False));
        XDestroyWindow(display, check);
        XCloseDisplay(display);
    }
    ActivatingWindowManager(const ActivatingWindowManager&) = delete;
    ActivatingWindowManager& operator=(const ActivatingWindowManager&) = delete;

    void Serve() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.message_type != activeWindow) continue;
            activated.push_back(event.xclient.window);
            XRaiseWindow(display, event.xclient.window);
            XSetInputFocus(display, event.xclient.window, RevertToParent, CurrentTime);
            XSync(display, False);
        }
    }

    // The windows clients asked to activate, in order.
    std::vector<Window> activated;

private:
    void SetWindowProperty(Window window, const char* name, Window value) {
        XChangeProperty(display, window, XInternAtom(display, name, False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }

    Display* const display;
    Window root = 0, check = 0;
    Atom activeWindow = 0;
};

// True once GTK+ knows of a window manager that activates windows. GTK+ looks for one again
// at most every 15 seconds, so this waits for 16.
bool ToolkitSeesActivatingWindowManager() {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    const auto deadline = std::chrono::steady_clock::now() + 16s;
    while (!gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                                gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

}  // namespace

TEST_F(KeypressDialogTest, WithAWindowManagerTheDialogAsksItForTheFocusBack) {
    ActivatingWindowManager manager;
    ASSERT_TRUE(ToolkitSeesActivatingWindowManager());
    std::optional<OtherClient> other;
    Window shown = 0;
    driver.ShownAndFocused()
        .Do([&] { Xdotool({"key", "a"}); })
        .Until([&] { return Text(dialog.keyvalLabel) == "61"; })
        .Do([&] {
            shown = GDK_WINDOW_XID(WindowOf(dialog.window));
            other.emplace();
            other->TakeFocus();
        })
        .Until([&] {
            manager.Serve();
            return other->Focus() == shown;
        })
        .Do([&] { Xdotool({"key", "b"}); })
        .Until([&] { return Text(dialog.keyvalLabel) == "62"; })
        .Close();
    driver.Run();
    ASSERT_FALSE(manager.activated.empty());
    EXPECT_EQ(manager.activated.front(), shown);
}

TEST_F(KeypressDialogTest, WidgetsArePlacedAndSizedAsDesigned) {
    driver.Until([&] { return Viewable(dialog.window); })
        .Do([&] {
            const struct {
                GtkWidget* CKeyboardPressDlg::*member;
                const char* name;
                int x, y, width, height;
                const char* text;  // null: not a label
            } widgets[] = {
                {&CKeyboardPressDlg::promptLabel, "label1", 374, 274, 278, 16, "Press and release a key to test."},
                {&CKeyboardPressDlg::separator, "vseparator1", 502, 290, 16, 138, nullptr},
                {&CKeyboardPressDlg::eventLabel, "lbl_xwin_msg", 526, 314, 150, 16, " "},
                {&CKeyboardPressDlg::keyvalLabel, "lbl_scan_code", 534, 346, 97, 16, " "},
                {&CKeyboardPressDlg::charLabel, "lbl_windows_code", 534, 378, 95, 16, " "},
                {&CKeyboardPressDlg::keyvalCaption, "label3", 368, 346, 154, 16, "Scan Code"},
                {&CKeyboardPressDlg::eventCaption, "label2", 368, 314, 154, 16, "Windows Msg"},
                {&CKeyboardPressDlg::charCaption, "label4", 368, 378, 154, 16, "Windows Code"},
                {&CKeyboardPressDlg::buttonBox, "hbuttonbox1", 414, 442, 200, 32, nullptr},
            };
            for (const auto& expected : widgets) {
                SCOPED_TRACE(expected.name);
                GtkWidget* widget = dialog.*expected.member;
                EXPECT_EQ(gtk_object_get_data(GTK_OBJECT(dialog.window), expected.name), widget);
                EXPECT_EQ(gtk_widget_get_parent(widget), dialog.fixed);
                int x = -1, y = -1, width = -1, height = -1;
                gtk_container_child_get(GTK_CONTAINER(dialog.fixed), widget, "x", &x, "y", &y, nullptr);
                gtk_widget_get_size_request(widget, &width, &height);
                GtkAllocation allocation;
                gtk_widget_get_allocation(widget, &allocation);
                EXPECT_EQ((std::vector<int>{x, y, width, height}),
                          (std::vector<int>{expected.x, expected.y, expected.width, expected.height}));
                EXPECT_EQ((std::vector<int>{allocation.x, allocation.y, allocation.width, allocation.height}),
                          (std::vector<int>{expected.x, expected.y, expected.width, expected.height}));
                if (expected.text) {
                    EXPECT_EQ(Text(widget), expected.text);
                }
            }
            for (GtkWidget* caption : {dialog.keyvalCaption, dialog.eventCaption, dialog.charCaption})
                EXPECT_EQ(gtk_label_get_justify(GTK_LABEL(caption)), GTK_JUSTIFY_LEFT);
            const struct {
                GtkWidget* button;
                const char* name;
                const char* label;
                WindowPoint point;
            } buttons[] = {{dialog.passButton, "btn_pass", "Pass", passButtonPoint},
                           {dialog.failButton, "btn_fail", "Fail", failButtonPoint}};
            for (const auto& expected : buttons) {
                SCOPED_TRACE(expected.name);
                EXPECT_EQ(gtk_object_get_data(GTK_OBJECT(dialog.window), expected.name), expected.button);
                EXPECT_EQ(gtk_widget_get_parent(expected.button), dialog.buttonBox);
                EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(expected.button)), expected.label);
                EXPECT_FALSE(gtk_widget_get_can_focus(expected.button));
                EXPECT_TRUE(Inside(expected.button, expected.point));
            }
            EXPECT_EQ(gtk_object_get_data(GTK_OBJECT(dialog.window), "KeypressTestDlg"), dialog.window);
            EXPECT_EQ(gtk_object_get_data(GTK_OBJECT(dialog.window), "dialog_vbox1"), dialog.vbox);
            EXPECT_EQ(gtk_object_get_data(GTK_OBJECT(dialog.window), "fixed1"), dialog.fixed);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog.window)), "Press and release a key to test.");
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog.window)));
            EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(dialog.window)));
        })
        .Close();
    driver.Run();
}

TEST(XErrorTrapTest, RaisingAWindowThatAnotherClientDestroyedLeavesTheProcessRunning) {
    ASSERT_NO_FATAL_FAILURE(UseProcessDisplay());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(window);
    gdk_flush();  // the window exists on the server before the other client looks for it
    const ProgramRun destroyed = RunProgram({"xdotool", "windowclose", Xid(window)});
    ASSERT_EQ(destroyed.status, 0);
    {
        // The plain request, without the round trips GDK may add around it.
        XErrorTrap trap;
        XRaiseWindow(GDK_WINDOW_XDISPLAY(WindowOf(window)), GDK_WINDOW_XID(WindowOf(window)));
    }
    // Still connected and answered by the server; the destruction, once its notice has been
    // read, takes the widget with it.
    XSync(GDK_WINDOW_XDISPLAY(WindowOf(window)), False);
    while (gtk_events_pending()) gtk_main_iteration();
    EXPECT_NE(gdk_screen_get_width(gdk_screen_get_default()), 0);
}

TEST(KeypressDialogIdentityTest, AProcessWhoseIdentitiesDifferGetsNoWindowAndGoesOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the super-user to change identities";
    VirtualDisplay::ForProcess();
    // A set-user-ID host started by user 1000 that keeps the super-user as saved identity;
    // GTK+ itself would end such a process.
    ChildProcess child = ChildProcess::Fork([] {
        if (setresgid(100, 100, 0) != 0 || setresuid(1000, 1000, 0) != 0) return 2;
        CKeyboardPressDlg dialog;
        return dialog.DoModal() == -1 ? 0 : 1;
    });
    EXPECT_EQ(child.Wait(20s), 0);
}

TEST(KeypressTestIdentityTest, ARefusedSwitchFailsTheTryWithItsErrorAndTheIdentityStays) {
    using Ids = SimulatedIdentity::Ids;
    // A set-user-ID host started by user 1000 (group 100) that may not change its user.
    SimulatedIdentity identity(Ids{1000, 0, 0}, Ids{100, 0, 0});
    identity.refuseSetUid = true;
    kbDevice device;
    KeypressTest test(&device);
    try {
        test.DoRun(XmlObject());
        ADD_FAILURE() << "the try passed";
    } catch (const QuilError& e) {
        EXPECT_EQ(e.GetMessage(), "The window cannot be shown: the process cannot take its real user identity");
    }
    EXPECT_EQ((std::vector<unsigned>{SimulatedIdentity::uids.r, SimulatedIdentity::uids.e, SimulatedIdentity::uids.s,
                                     SimulatedIdentity::gids.r, SimulatedIdentity::gids.e, SimulatedIdentity::gids.s}),
              (std::vector<unsigned>{1000, 0, 0, 100, 0, 0}));
}

namespace {

namespace fs = std::filesystem;

// English, as the texts are written, and every catalog the product ships (po/LANG.po).
std::vector<std::string> ShippedLanguages() {
    std::vector<std::string> languages;
    for (const fs::directory_entry& entry : fs::directory_iterator(KESTRIN_SHIPPED_CATALOG_SOURCES))
        if (entry.path().extension() == ".po") languages.push_back(entry.path().stem().string());
    std::sort(languages.begin(), languages.end());
    languages.insert(languages.begin(), "en");
    return languages;
}

// The dialog with the texts of one shipped catalog, as the build puts it beside the library.
class KeypressDialogLanguageTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UseProcessDisplay());
        if (GetParam() != "en") {
            ASSERT_TRUE(fs::is_regular_file(fs::path(KESTRIN_SHIPPED_LOCALEDIR) / GetParam() / "LC_MESSAGES" / "kestrin.mo"))
                << "the catalog of " << GetParam() << " was not built";
        }
        TranslatorInitialize(GetParam(), false);
        TranslatorAddCatalog("kestrin");
        if (GetParam() != "en") {
            ASSERT_NE(Translate(english.prompt), english.prompt) << "the catalog of " << GetParam() << " was not loaded";
        }
    }
    void TearDown() override { TranslatorInitialize("", false); }

    struct {
        const char* prompt = "Press and release a key to test.";
    } english;
    ScopedEnvironmentVariable catalogDirectory{"KELVODIAGSLOCALEDIR", KESTRIN_SHIPPED_LOCALEDIR};
    CKeyboardPressDlg dialog;
    DialogDriver driver{dialog};
};

struct Box {
    int x, y, width, height;
    bool Overlaps(const Box& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.width << "x" << box.height << " at " << box.x << "," << box.y;
}

// What a widget asks for its content. Its size request as such is the fixed size the dialog
// gives it, so its class is asked.
GtkRequisition ContentSize(GtkWidget* widget) {
    GtkRequisition size{};
    GTK_WIDGET_GET_CLASS(widget)->size_request(widget, &size);
    return size;
}

Box Allocation(GtkWidget* widget) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    return {allocation.x, allocation.y, allocation.width, allocation.height};
}

// Where a widget draws in the dialog's window: a label its text, where GTK+ lays it out; the
// separator its line down the middle; a button all of itself.
Box Drawn(GtkWidget* widget) {
    const Box allocation = Allocation(widget);
    if (GTK_IS_LABEL(widget)) {
        int x = 0, y = 0;
        gtk_label_get_layout_offsets(GTK_LABEL(widget), &x, &y);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(widget)), nullptr, &logical);
        return {x + logical.x, y + logical.y, logical.width, logical.height};
    }
    if (GTK_IS_SEPARATOR(widget)) {
        const int thickness = gtk_widget_get_style(widget)->xthickness;
        return {allocation.x + (allocation.width - thickness) / 2, allocation.y, thickness, allocation.height};
    }
    return allocation;
}

// A widget by the name the dialog keeps it under, with its text.
std::string Shown(GtkWidget* widget) {
    GtkObject* window = GTK_OBJECT(gtk_widget_get_toplevel(widget));
    std::string name = "?";
    for (const char* kept : {"label1", "vseparator1", "lbl_xwin_msg", "lbl_scan_code", "lbl_windows_code", "label3",
                             "label2", "label4", "hbuttonbox1", "btn_pass", "btn_fail"})
        if (gtk_object_get_data(window, kept) == widget) name = kept;
    if (GTK_IS_LABEL(widget)) return name + " \"" + Text(widget) + "\"";
    if (GTK_IS_BUTTON(widget)) return name + " \"" + gtk_button_get_label(GTK_BUTTON(widget)) + "\"";
    return name;
}

// The ink a label draws, in the dialog's window.
Box Ink(GtkWidget* label) {
    int x = 0, y = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, nullptr);
    return {x + ink.x, y + ink.y, ink.width, ink.height};
}

bool Inside(const Box& inner, const Box& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Every label and button gets the width it asks for from the size the dialog gives it, and no
// two widgets draw over each other. The rows of the design are 16 pixels high, and a line of
// the font the dialog gets is 17, its last pixel a gap below the descenders: a label's height
// is judged by the ink it draws, which has to stay inside its row.
void ExpectEverythingFits(const CKeyboardPressDlg& dialog) {
    for (GtkWidget* widget : {dialog.promptLabel, dialog.eventLabel, dialog.keyvalLabel, dialog.charLabel,
                              dialog.keyvalCaption, dialog.eventCaption, dialog.charCaption}) {
        int width = 0, height = 0;
        gtk_widget_get_size_request(widget, &width, &height);
        const GtkRequisition asked = ContentSize(widget);
        EXPECT_LE(asked.width, width) << Shown(widget) << " asks for " << asked.width << " pixels of width";
        EXPECT_TRUE(Inside(Ink(widget), Allocation(widget)))
            << Shown(widget) << " draws " << Ink(widget) << ", outside its place, " << Allocation(widget);
    }
    int width = 0, height = 0;
    gtk_widget_get_size_request(dialog.buttonBox, &width, &height);
    const GtkRequisition asked = ContentSize(dialog.buttonBox);
    EXPECT_TRUE(asked.width <= width && asked.height <= height)
        << "the buttons ask for " << asked.width << "x" << asked.height << ", their box has " << width << "x" << height;
    const Box box = Allocation(dialog.buttonBox);
    for (GtkWidget* button : {dialog.passButton, dialog.failButton}) {
        const GtkRequisition asked = ContentSize(button);
        const Box has = Allocation(button);
        EXPECT_TRUE(asked.width <= has.width && asked.height <= has.height)
            << Shown(button) << " asks for " << asked.width << "x" << asked.height << ", has " << has;
        EXPECT_TRUE(Inside(has, box)) << Shown(button) << " at " << has << " is not inside its box, " << box;
    }
    const std::vector<GtkWidget*> drawn{dialog.promptLabel,   dialog.separator,    dialog.eventLabel,
                                        dialog.keyvalLabel,   dialog.charLabel,    dialog.keyvalCaption,
                                        dialog.eventCaption,  dialog.charCaption,  dialog.passButton,
                                        dialog.failButton};
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(Drawn(drawn[i]).Overlaps(Drawn(drawn[j])))
                << Shown(drawn[i]) << " (" << Drawn(drawn[i]) << ") runs into " << Shown(drawn[j]) << " ("
                << Drawn(drawn[j]) << ")";
}

std::string LanguageName(const testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace

TEST_P(KeypressDialogLanguageTest, EveryTextFitsItsPlaceAndNoneRunsIntoAnother) {
    // A new text is laid out by the main loop after it is set: measured only once that is done.
    const auto fits = [&] {
        while (gtk_events_pending()) gtk_main_iteration();
        ExpectEverythingFits(dialog);
    };
    // The longest codes the value rows show: a key value of eight digits and a character code
    // sign-extended from a byte above 127.
    char widestText[] = "\xe9";
    GdkEventKey widest{};
    widest.type = GDK_KEY_PRESS;
    widest.keyval = 0x1008ff2b;
    widest.string = widestText;
    driver.ShownAndFocused()
        .Do(fits)
        .Do([&] { Xdotool({"keydown", "a"}); })
        .Until([&] { return Text(dialog.eventLabel) == Translate("Key Pressed"); })
        .Do(fits)
        .Do([&] { Xdotool({"keyup", "a"}); })
        .Until([&] { return Text(dialog.eventLabel) == Translate("Key Released"); })
        .Do(fits)
        .Do([&] {
            dialog.OnKey(dialog.window, &widest);
            ASSERT_EQ(Text(dialog.keyvalLabel), "1008ff2b");
            ASSERT_EQ(Text(dialog.charLabel), "ffffffe9");
            fits();
        })
        .Close();
    driver.Run();
}

TEST_P(KeypressDialogLanguageTest, AScreenshotOfTheDialogAfterAKeyIsKept) {
    const fs::path file = fs::path(KESTRIN_TEST_ARTIFACTS) / ("keypress-dialog-" + GetParam() + ".png");
    fs::create_directories(file.parent_path());
    fs::remove(file);
    int width = 0, height = 0;
    driver.ShownAndFocused()
        .Do([&] { Xdotool({"key", "a"}); })
        .Until([&] { return Text(dialog.eventLabel) == Translate("Key Released"); })
        .Do([&] {
            gdk_window_process_all_updates();
            gdk_drawable_get_size(WindowOf(dialog.window), &width, &height);
            GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, WindowOf(dialog.window), nullptr, 0, 0, 0, 0,
                                                           width, height);
            ASSERT_NE(shot, nullptr);
            EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr));
            g_object_unref(shot);
        })
        .Close();
    driver.Run();
    GdkPixbuf* kept = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(kept, nullptr) << file;
    EXPECT_EQ(gdk_pixbuf_get_width(kept), width);
    EXPECT_EQ(gdk_pixbuf_get_height(kept), height);
    // Text was drawn: the pixels under the prompt are not all of one colour.
    const guchar* pixels = gdk_pixbuf_get_pixels(kept);
    const int stride = gdk_pixbuf_get_rowstride(kept), channels = gdk_pixbuf_get_n_channels(kept);
    bool varied = false;
    for (int x = 374; x < 374 + 278 && !varied; ++x)
        for (int y = 274; y < 274 + 16 && !varied; ++y)
            varied = pixels[y * stride + x * channels] != pixels[274 * stride + 374 * channels];
    EXPECT_TRUE(varied);
    g_object_unref(kept);
}

INSTANTIATE_TEST_SUITE_P(ShippedCatalogs, KeypressDialogLanguageTest, testing::ValuesIn(ShippedLanguages()),
                         LanguageName);
