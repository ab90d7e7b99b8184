// The full keyboard test and its on-screen keyboard: real screens on an X server of the
// suite's own, real key events from xdotool, the real run of the test around them.

#include <gtest/gtest.h>
// After gtest: the X headers define None and Bool, which gtest uses as names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/DebugOutput.h"
#include "common/XmlObject.h"
#include "keyboard/kbDevice.h"
#include "keyboard/tests/CFullKeyboard.h"
#include "keyboard/tests/FullKeyTest.h"
#include "keyboard/tests/RealIdentity.h"
#include "sim/SimulatedIdentity.h"
#include "support/SampleClasses.h"
#include "support/VirtualDisplay.h"

extern char** environ;

namespace {

using Ids = SimulatedIdentity::Ids;

// A set-user-ID host started by user 1000 (group 100).
constexpr Ids hostUsers{1000, 0, 0};
constexpr Ids hostGroups{100, 0, 0};

bool Same(const Ids& a, const Ids& b) { return a.r == b.r && a.e == b.e && a.s == b.s; }

// A key of the screen as it must appear: label (for an arrow, the name the list of keys not
// pressed gives it), columns, table rows, and how xdotool presses it.
struct ExpectedKey {
    const char* label;
    int left, right, top, bottom;
    const char* press;
    GtkArrowType arrow = GTK_ARROW_NONE;
};

// Keypad digits go by key code: asked for a keypad key symbol, xdotool switches Num Lock
// itself, and a real key never does.
const std::vector<std::vector<ExpectedKey>> screenKeys = {
    {{"Esc", 0, 2, 0, 2, "Escape"}, {"F1", 4, 6, 0, 2, "F1"},     {"F2", 6, 8, 0, 2, "F2"},
     {"F3", 8, 10, 0, 2, "F3"},     {"F4", 10, 12, 0, 2, "F4"},   {"F5", 13, 15, 0, 2, "F5"},
     {"F6", 15, 17, 0, 2, "F6"},    {"F7", 17, 19, 0, 2, "F7"},   {"F8", 19, 21, 0, 2, "F8"},
     {"F9", 22, 24, 0, 2, "F9"},    {"F10", 24, 26, 0, 2, "F10"}, {"F11", 26, 28, 0, 2, "F11"},
     {"F12", 28, 30, 0, 2, "F12"}},
    {{"`", 0, 2, 3, 5, "grave"},          {"1", 2, 4, 3, 5, "1"},
     {"2", 4, 6, 3, 5, "2"},              {"3", 6, 8, 3, 5, "3"},
     {"4", 8, 10, 3, 5, "4"},             {"5", 10, 12, 3, 5, "5"},
     {"6", 12, 14, 3, 5, "6"},            {"7", 14, 16, 3, 5, "7"},
     {"8", 16, 18, 3, 5, "8"},            {"9", 18, 20, 3, 5, "9"},
     {"0", 20, 22, 3, 5, "0"},            {"-", 22, 24, 3, 5, "minus"},
     {"+", 24, 26, 3, 5, "equal"},        {"Backspace", 26, 30, 3, 5, "BackSpace"},
     {"Ins", 31, 33, 3, 5, "Insert"},     {"Home", 33, 35, 3, 5, "Home"},
     {"Page\nUp", 35, 37, 3, 5, "Prior"}, {"Num\nLock", 38, 40, 3, 5, "Num_Lock"},
     {"/", 40, 42, 3, 5, "KP_Divide"},    {"*", 42, 44, 3, 5, "KP_Multiply"},
     {"-", 44, 46, 3, 5, "KP_Subtract"}},
    {{"tab", 0, 3, 5, 7, "Tab"},           {"q", 3, 5, 5, 7, "q"},
     {"w", 5, 7, 5, 7, "w"},               {"e", 7, 9, 5, 7, "e"},
     {"r", 9, 11, 5, 7, "r"},              {"t", 11, 13, 5, 7, "t"},
     {"y", 13, 15, 5, 7, "y"},             {"u", 15, 17, 5, 7, "u"},
     {"i", 17, 19, 5, 7, "i"},             {"o", 19, 21, 5, 7, "o"},
     {"p", 21, 23, 5, 7, "p"},             {"[", 23, 25, 5, 7, "bracketleft"},
     {"]", 25, 27, 5, 7, "bracketright"},  {"\\", 27, 30, 5, 7, "backslash"},
     {"Del", 31, 33, 5, 7, "Delete"},      {"End", 33, 35, 5, 7, "End"},
     {"Page\nDown", 35, 37, 5, 7, "Next"}, {"7", 38, 40, 5, 7, "79"},
     {"8", 40, 42, 5, 7, "80"},            {"9", 42, 44, 5, 7, "81"},
     {"+", 44, 46, 5, 9, "KP_Add"}},
    {{"Caps Lock", 0, 4, 7, 9, "Caps_Lock"}, {"a", 4, 6, 7, 9, "a"},   {"s", 6, 8, 7, 9, "s"},
     {"d", 8, 10, 7, 9, "d"},                {"f", 10, 12, 7, 9, "f"}, {"g", 12, 14, 7, 9, "g"},
     {"h", 14, 16, 7, 9, "h"},               {"j", 16, 18, 7, 9, "j"}, {"k", 18, 20, 7, 9, "k"},
     {"l", 20, 22, 7, 9, "l"},               {";", 22, 24, 7, 9, "semicolon"},
     {"'", 24, 26, 7, 9, "apostrophe"},      {"Enter", 26, 30, 7, 9, "Return"},
     {"4", 38, 40, 7, 9, "83"},              {"5", 40, 42, 7, 9, "84"}, {"6", 42, 44, 7, 9, "85"}},
    {{"Shift", 0, 5, 9, 11, "Shift_L"},  {"z", 5, 7, 9, 11, "z"},
     {"x", 7, 9, 9, 11, "x"},            {"c", 9, 11, 9, 11, "c"},
     {"v", 11, 13, 9, 11, "v"},          {"b", 13, 15, 9, 11, "b"},
     {"n", 15, 17, 9, 11, "n"},          {"m", 17, 19, 9, 11, "m"},
     {",", 19, 21, 9, 11, "comma"},      {".", 21, 23, 9, 11, "period"},
     {"/", 23, 25, 9, 11, "slash"},      {"Shift", 25, 30, 9, 11, "Shift_R"},
     {"Up", 33, 35, 9, 11, "Up", GTK_ARROW_UP},
     {"1", 38, 40, 9, 11, "87"},         {"2", 40, 42, 9, 11, "88"},
     {"3", 42, 44, 9, 11, "89"},         {"Enter", 44, 46, 9, 13, "KP_Enter"}},
    {{"Ctrl", 0, 3, 11, 13, "Control_L"},
     {"Alt", 3, 7, 11, 13, "Alt_L"},
     {"Space", 7, 20, 11, 13, "space"},
     {"Alt", 20, 24, 11, 13, "Alt_R"},
     {"List", 24, 27, 11, 13, "Menu"},
     {"Ctrl", 27, 30, 11, 13, "Control_R"},
     {"Left", 31, 33, 11, 13, "Left", GTK_ARROW_LEFT},
     {"Down", 33, 35, 11, 13, "Down", GTK_ARROW_DOWN},
     {"Right", 35, 37, 11, 13, "Right", GTK_ARROW_RIGHT},
     {"0", 38, 42, 11, 13, "90"},
     {".", 42, 44, 11, 13, "91"}},
};

// The keypad digits pressed by key code with Num Lock off.
const std::vector<std::string> keypadDigits = {"79", "80", "81", "83", "84", "85", "87", "88", "89", "90", "91"};

// Every key in data order but those left out; the lock keys are pressed once more at the end,
// so that the next case on this display starts with Caps Lock and Num Lock off again.
std::vector<std::string> AllKeysBut(const std::set<std::string>& leftOut) {
    std::vector<std::string> presses;
    for (const auto& row : screenKeys)
        for (const ExpectedKey& key : row)
            if (!leftOut.contains(key.press)) presses.emplace_back(key.press);
    presses.emplace_back("Caps_Lock");
    presses.emplace_back("Num_Lock");
    return presses;
}

// The list of keys not pressed when only the keys pressed as given went down.
std::string ListWithout(const std::set<std::string>& pressed) {
    std::string list;
    for (const auto& row : screenKeys)
        for (const ExpectedKey& key : row)
            if (!pressed.contains(key.press)) list += key.label;
    return list;
}

// The screen's window once it is shown, or null.
GtkWidget* ShownScreen() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* shown = nullptr;
    for (GList* entry = windows; entry; entry = entry->next) {
        GtkWidget* window = GTK_WIDGET(entry->data);
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(window)), "Keyboard") == 0 && gtk_widget_get_mapped(window))
            shown = window;
    }
    g_list_free(windows);
    return shown;
}

// Calls action once, with the window, as soon as the next screen is shown; runs from the main
// loop of that screen.
class OnNextScreen {
public:
    explicit OnNextScreen(std::function<void(GtkWidget*)> action)
        : action(std::move(action)), source(g_timeout_add(10, &OnNextScreen::Poll, this)) {}
    ~OnNextScreen() {
        if (source != 0) g_source_remove(source);
    }
    OnNextScreen(const OnNextScreen&) = delete;
    OnNextScreen& operator=(const OnNextScreen&) = delete;

    bool Acted() const { return source == 0; }

private:
    static gboolean Poll(gpointer self) {
        auto* waiting = static_cast<OnNextScreen*>(self);
        GtkWidget* window = ShownScreen();
        if (!window) return TRUE;
        // The map request must have reached the server before another client acts on the window.
        gdk_display_sync(gdk_display_get_default());
        waiting->source = 0;
        waiting->action(window);
        return FALSE;
    }
    std::function<void(GtkWidget*)> action;
    guint source;
};

// xdotool as another X client pressing keys on a screen, while the screen's main loop runs.
class KeyPresses {
public:
    explicit KeyPresses(std::vector<std::string> keys) : keys(std::move(keys)) {}
    ~KeyPresses() {
        if (poll != 0) g_source_remove(poll);
        if (child <= 0) return;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    KeyPresses(const KeyPresses&) = delete;
    KeyPresses& operator=(const KeyPresses&) = delete;

    // Nobody gives the window the input focus on a server without a window manager, and key
    // events would go to whatever is under the pointer; xdotool sets it first, as a window
    // manager would, and waits until the server has done so.
    void Start(GtkWidget* window) {
        std::vector<std::string> args = {"xdotool", "windowfocus", "--sync",
                                         std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window))),
                                         "key", "--delay", "5"};
        args.insert(args.end(), keys.begin(), keys.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&child, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) child = 0;
        if (child > 0) poll = g_timeout_add(10, &KeyPresses::Poll, this);
    }

    // xdotool pressed every key and ended while the screen was still up, before its check.
    bool EndedWhileShown() const { return endedWhileShown; }

private:
    static gboolean Poll(gpointer self) {
        auto* presses = static_cast<KeyPresses*>(self);
        int status = 0;
        if (waitpid(presses->child, &status, WNOHANG) != presses->child) return TRUE;
        presses->child = 0;
        presses->poll = 0;
        presses->endedWhileShown = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ShownScreen() != nullptr;
        return FALSE;
    }
    std::vector<std::string> keys;
    pid_t child = 0;
    guint poll = 0;
    bool endedWhileShown = false;
};

bool HasMoreThanOneColour(GdkPixbuf* image) {
    const guchar* pixels = gdk_pixbuf_get_pixels(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
            const guchar* pixel = pixels + y * gdk_pixbuf_get_rowstride(image) + x * channels;
            if (!std::equal(pixel, pixel + channels, pixels)) return true;
        }
    }
    return false;
}

// Runs the main loop for a while, as the host's thread would go on after a screen.
void RunMainLoopFor(guint milliseconds) {
    g_timeout_add(milliseconds, [](gpointer) -> gboolean { gtk_main_quit(); return FALSE; }, nullptr);
    gtk_main();
}

std::vector<std::string> events;
const char* answer = nullptr;  // the host's reply to every prompt; null: none
Ids promptedAs{};              // the users' identities when the last prompt came

char* Answer(const char* xml) {
    events.emplace_back(xml);
    if (XmlObject(xml).name != "diagPrompt") return nullptr;
    promptedAs = SimulatedIdentity::uids;
    if (!answer) return nullptr;
    const std::string reply = answer;
    char* copy = new char[reply.size() + 1];
    std::copy(reply.c_str(), reply.c_str() + reply.size() + 1, copy);
    return copy;
}

std::vector<XmlObject> Prompts() {
    std::vector<XmlObject> prompts;
    for (const std::string& event : events)
        if (XmlObject(event).name == "diagPrompt") prompts.emplace_back(event);
    return prompts;
}

class FullKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualDisplay::ForProcess();
        // A screen that does not end would hold the test forever.
        alarm(30);
        // A check on buttons that are gone, or a main loop quit that is not running, shows as
        // a GTK critical: each one ends the test.
        fatalMask = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
        events.clear();
        answer = nullptr;
        component.SetEventCallback(&Answer);
        pTestComponent = &component;
        previousSeconds = FullKeyTest::SetScreenSeconds(1);
    }
    void TearDown() override {
        FullKeyTest::SetScreenSeconds(previousSeconds);
        pTestComponent = nullptr;
        g_log_set_always_fatal(fatalMask);
        alarm(0);
        // Every way out of a run gives the host its identity back.
        EXPECT_TRUE(Same(SimulatedIdentity::uids, hostUsers));
        EXPECT_TRUE(Same(SimulatedIdentity::gids, hostGroups));
    }

    XmlObject Run() {
        XmlObject request("<runTest retries=\"0\"/>");
        return XmlObject(test.Run(request));
    }
    // One run whose screen gets the keys pressed; the screen has time for all of them.
    XmlObject RunPressing(const std::vector<std::string>& keys) {
        FullKeyTest::SetScreenSeconds(2);
        KeyPresses presses(keys);
        OnNextScreen start([&](GtkWidget* window) { presses.Start(window); });
        XmlObject result = Run();
        EXPECT_TRUE(presses.EndedWhileShown()) << "the key presses did not all reach the screen before its check";
        return result;
    }
    static const XmlObject& Error(const XmlObject& result) {
        const auto errors = result.FindObjects("error");
        if (errors.size() != 1) throw std::runtime_error("not exactly one error: " + result.GetXmlString());
        return *errors[0];
    }
    static void ExpectFailedWithList(const XmlObject& result, const std::string& list) {
        EXPECT_EQ(result.GetAttributeValue("currentState", ""), "failed");
        const XmlObject& error = Error(result);
        EXPECT_EQ(error.GetAttributeValue("key", ""), "Full Keyboard Test Failed. Following Keys are not pressed:");
        EXPECT_EQ(error.GetAttributeValue("subject", "absent"), list);
    }

    SimulatedIdentity identity{hostUsers, hostGroups};
    SampleComponent component;
    kbDevice device{"keyboard0"};
    FullKeyTest test{&device};
    GLogLevelFlags fatalMask{};
    int previousSeconds = 0;
};

}  // namespace

TEST_F(FullKeyboardTest, EveryKeyPressedPassesWithTheScreenShownAsTheRealUser) {
    Ids shownAs{};
    OnNextScreen look([&](GtkWidget*) { shownAs = SimulatedIdentity::uids; });
    const XmlObject result = RunPressing(AllKeysBut({}));
    EXPECT_EQ(result.GetAttributeValue("currentState", ""), "passed");
    EXPECT_TRUE(result.FindObjects("error").empty());
    ASSERT_TRUE(look.Acted());
    EXPECT_TRUE(Same(shownAs, Ids{1000, 1000, 0}));
}

TEST_F(FullKeyboardTest, KeysLeftOutAreListedByTheirLabelsWithoutSeparator) {
    ExpectFailedWithList(RunPressing(AllKeysBut({"F5", "Next"})), "F5Page\nDown");
}

TEST_F(FullKeyboardTest, ShiftWithASetsLeftShiftAndAOnly) {
    ExpectFailedWithList(RunPressing({"shift+a"}), ListWithout({"Shift_L", "a"}));
}

TEST_F(FullKeyboardTest, KeypadDigitsWithNumLockOffSetNothing) {
    ExpectFailedWithList(RunPressing(keypadDigits), ListWithout({}));
}

TEST_F(FullKeyboardTest, ASecondRunListsOnlyTheKeysItMissed) {
    ExpectFailedWithList(RunPressing(AllKeysBut({"F5"})), "F5");
    ExpectFailedWithList(RunPressing(AllKeysBut({"Next"})), "Page\nDown");
}

TEST_F(FullKeyboardTest, DebugOutputLeavesOutTheIntroductoryPrompt) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug output on" : "debug output off");
        events.clear();
        EnableDebugOutput(debug);
        Run();
        EnableDebugOutput(false);
        const auto prompts = Prompts();
        if (debug) {
            EXPECT_TRUE(prompts.empty());
            continue;
        }
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text, "Press the keys of the keyboard. Click OK to begin testing");
        ASSERT_EQ(prompts[0].children.size(), 1u);
        EXPECT_EQ(prompts[0].children[0].GetAttributeValue("caption", ""), "OK");
    }
}

TEST_F(FullKeyboardTest, AScreenClosedEarlyFailsWithAnEmptyListAndIsNeverChecked) {
    // Closed as a window manager closes a window: its delete message through the server.
    OnNextScreen close([](GtkWidget* window) {
        GdkEventClient message{};
        message.type = GDK_CLIENT_EVENT;
        message.window = gtk_widget_get_window(window);
        message.send_event = TRUE;
        message.message_type = gdk_atom_intern("WM_PROTOCOLS", FALSE);
        message.data_format = 32;
        message.data.l[0] = static_cast<long>(gdk_x11_atom_to_xatom(gdk_atom_intern("WM_DELETE_WINDOW", FALSE)));
        message.data.l[1] = GDK_CURRENT_TIME;
        gdk_event_send_client_message(reinterpret_cast<GdkEvent*>(&message),
                                      GDK_WINDOW_XID(gtk_widget_get_window(window)));
    });
    ExpectFailedWithList(Run(), "");
    ASSERT_TRUE(close.Acted());
    // Past the time the check would have come: a check left behind would run on buttons that
    // are gone.
    RunMainLoopFor(1500);
    EXPECT_EQ(ShownScreen(), nullptr);
}

// Another client destroying the window makes the screen's own requests on it fail; those X
// errors must not end the process.
TEST_F(FullKeyboardTest, AScreenDestroyedByAnotherClientFailsAndTheProcessLivesOn) {
    OnNextScreen destroy([](GtkWidget* window) {
        // Keys going down just before: their drawing is still to come when the window is gone.
        gtk_container_foreach(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(window))),
                              [](GtkWidget* key, gpointer) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(key), TRUE); },
                              nullptr);
        const std::string id = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window)));
        const char* argv[] = {"xdotool", "windowclose", id.c_str(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawnp(&child, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });
    ExpectFailedWithList(Run(), "");
    ASSERT_TRUE(destroy.Acted());
    RunMainLoopFor(1500);
    EXPECT_EQ(ShownScreen(), nullptr);
}

TEST_F(FullKeyboardTest, APromptThatFailsShowsNoScreenAndGivesTheIdentityBack) {
    answer = "not xml";
    OnNextScreen shown([](GtkWidget*) {});
    const XmlObject result = Run();
    EXPECT_EQ(result.GetAttributeValue("currentState", ""), "failed");
    EXPECT_EQ(Error(result).GetAttributeValue("key", ""), "Invalid XML");
    EXPECT_FALSE(shown.Acted());
}

TEST_F(FullKeyboardTest, AProcessThatCannotTakeTheRealIdentityShowsNoScreen) {
    identity.refuseSetUid = true;
    OnNextScreen shown([](GtkWidget*) {});
    const XmlObject result = Run();
    EXPECT_EQ(Error(result).GetAttributeValue("key", ""),
              "The window cannot be shown: the process cannot take its real user identity");
    EXPECT_FALSE(shown.Acted());
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(FullKeyboardTest, EveryKeySitsAtItsPlaceWithItsLabel) {
    std::optional<RealIdentity> realUser;
    ASSERT_EQ(gtkinitcheck(realUser), 1);
    CFullKeyboard screen;
    OnNextScreen inspect([&](GtkWidget* window) {
        for (std::size_t row = 0; row < screenKeys.size(); ++row) {
            const auto& keys = screenKeys[row];
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const ExpectedKey& key = keys[i];
                SCOPED_TRACE(std::string("key ") + key.press);
                GtkWidget* button = screen.data[row][i];
                ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(button));
                guint left = 0, right = 0, top = 0, bottom = 0;
                gtk_container_child_get(GTK_CONTAINER(screen.table), button, "left-attach", &left, "right-attach",
                                        &right, "top-attach", &top, "bottom-attach", &bottom, nullptr);
                EXPECT_EQ(left, static_cast<guint>(key.left));
                EXPECT_EQ(right, static_cast<guint>(key.right));
                EXPECT_EQ(top, static_cast<guint>(key.top));
                EXPECT_EQ(bottom, static_cast<guint>(key.bottom));
                EXPECT_FALSE(gtk_widget_get_can_focus(button));
                GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
                EXPECT_EQ(pango_font_description_get_size(gtk_widget_get_style(child)->font_desc), 4096);
                if (key.arrow == GTK_ARROW_NONE) {
                    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), key.label);
                    continue;
                }
                EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(button)), nullptr);
                ASSERT_TRUE(GTK_IS_ARROW(child));
                GtkArrowType arrow = GTK_ARROW_NONE;
                g_object_get(child, "arrow-type", &arrow, nullptr);
                EXPECT_EQ(arrow, key.arrow);
            }
            if (keys.size() < CFullKeyboard::rowLength) {
                EXPECT_EQ(screen.data[row][keys.size()], nullptr);
            }
        }
        // Kept as a test artefact: what the screen looks like.
        gtk_widget_queue_draw(window);
        gdk_window_process_updates(gtk_widget_get_window(window), TRUE);
        gdk_flush();
        GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, gtk_widget_get_window(window), nullptr, 0, 0, 0, 0,
                                                       window->allocation.width, window->allocation.height);
        ASSERT_NE(shot, nullptr);
        const std::string directory = KESTRIN_TEST_ARTIFACTS;
        g_mkdir_with_parents(directory.c_str(), 0755);
        EXPECT_TRUE(gdk_pixbuf_save(shot, (directory + "/fullkeyboard.png").c_str(), "png", nullptr, nullptr));
        EXPECT_TRUE(HasMoreThanOneColour(shot)) << "the screen shows no keys";
        g_object_unref(shot);
        screen.destroy();
    });
    EXPECT_EQ(screen.CreateFullKeyboard(), nullptr);
    EXPECT_TRUE(inspect.Acted());
    realUser->Return();
}

namespace {

// One run of the test in a process where GTK has not started; "" when it failed as it must,
// with the introductory prompt shown and without a screen.
std::string RunWithoutScreen() {
    SampleComponent component;
    component.SetEventCallback(&Answer);
    pTestComponent = &component;
    kbDevice device("keyboard0");
    FullKeyTest test(&device);
    XmlObject request("<runTest retries=\"0\"/>");
    const XmlObject result(test.Run(request));
    pTestComponent = nullptr;
    const auto errors = result.FindObjects("error");
    if (errors.size() != 1 || errors[0]->GetAttributeValue("key", "") != "GTK not initialized properly. Test aborted")
        return "unexpected result " + result.GetXmlString();
    if (Prompts().size() != 1) return "the introductory prompt was not shown once";
    return "";
}

int Report(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    return problem.empty() ? 0 : 1;
}

}  // namespace

// Each case runs in a new process, where GTK has not started yet.
TEST(FullKeyboardDeathTest, WithoutADisplayTheTryFailsAndTheIdentityComesBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            SimulatedIdentity identity(hostUsers, hostGroups);
            std::string problem = RunWithoutScreen();
            if (!Same(promptedAs, hostUsers)) problem += " the identity was not back before the prompt";
            if (!Same(SimulatedIdentity::uids, hostUsers) || !Same(SimulatedIdentity::gids, hostGroups))
                problem += " the identity did not come back";
            _exit(Report(problem));
        },
        ::testing::ExitedWithCode(0), "");
}

// The X server ends while the screen is up: the try fails saying so and the process lives on;
// the next run shows no screen, as without a display, since GTK+ only ever uses the display
// that is gone.
TEST(FullKeyboardDeathTest, TheDisplayGoingAwayUnderTheScreenFailsTheTryAndTheProcessLivesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            std::optional<VirtualDisplay> display(std::in_place);
            SimulatedIdentity identity(hostUsers, hostGroups);
            SampleComponent component;
            component.SetEventCallback(&Answer);
            pTestComponent = &component;
            kbDevice device("keyboard0");
            FullKeyTest test(&device);
            FullKeyTest::SetScreenSeconds(20);
            OnNextScreen kill([&](GtkWidget*) { display->Kill(); });
            XmlObject request("<runTest retries=\"0\"/>");
            const XmlObject lost(test.Run(request));
            std::string problem;
            const auto errors = lost.FindObjects("error");
            if (!kill.Acted()) problem += " no screen was shown;";
            if (errors.size() != 1 || errors[0]->GetAttributeValue("key", "") != "The connection to the window system was lost")
                problem += " unexpected result " + lost.GetXmlString() + ";";
            if (!Same(SimulatedIdentity::uids, hostUsers)) problem += " the identity did not come back;";
            display.reset();
            events.clear();
            const std::string later = RunWithoutScreen();
            if (!later.empty()) problem += " the next run: " + later;
            pTestComponent = nullptr;
            _exit(Report(problem));
        },
        ::testing::ExitedWithCode(0), "");
}

// GTK ends a process whose real, effective and saved identities differ when it first starts;
// a set-user-ID host holds them so while the screen's identity is taken.
TEST(FullKeyboardDeathTest, ASetUserIdHostGetsNoScreenAndLivesOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the super-user";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) _exit(10);
            std::string problem = RunWithoutScreen();
            if (geteuid() != 0 || getegid() != 0) problem += " the super-user did not come back";
            _exit(Report(problem));
        },
        ::testing::ExitedWithCode(0), "");
}
