#include "keyboard/tests/CFullKeyboard.h"

#include <gdk/gdkkeysyms.h>
#include <unistd.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/DebugOutput.h"
#include "common/Translator.h"
#include "keyboard/tests/RealIdentity.h"
#include "keyboard/tests/Toolkit.h"
#include "keyboard/tests/XErrorTrap.h"

namespace {

// The outcome of the screen shown last; each new screen starts it afresh.
int pressed = 0;
int nt_pressed = 1;
std::string key_str;
int keyboardTestTimeoutSeconds = 120;

constexpr const char* row1 = "`1234567890-+";
constexpr const char* row2 = "qwertyuiop[]";
constexpr const char* row3 = "asdfghjkl;'";
constexpr const char* row4 = "zxcvbnm,./";

// One key as laid out: its label (or arrow), the typing-row character it stands for (0 for
// none), its columns and its height in table rows.
struct KeySpec {
    std::string label;
    char character;
    GtkArrowType arrow;
    int left;
    int right;
    int height;
};

// An entry of the layout table: one key, or a run of keys two columns wide from left.
struct KeyGroup {
    enum Kind { Key, Arrow, Characters, FunctionKeys } kind;
    const char* text;  // Key: the label; Characters: one key per character
    int left;
    int right;  // Key, Arrow: the column the key ends at; runs: unused
    int height;
    GtkArrowType arrow;
    int count;  // FunctionKeys: how many
};

constexpr KeyGroup Key(const char* label, int left, int right, int height = 2) {
    return {KeyGroup::Key, label, left, right, height, GTK_ARROW_NONE, 0};
}
constexpr KeyGroup Arrow(GtkArrowType arrow, int left, int right) {
    return {KeyGroup::Arrow, nullptr, left, right, 2, arrow, 0};
}
constexpr KeyGroup Characters(const char* text, int left) {
    return {KeyGroup::Characters, text, left, 0, 2, GTK_ARROW_NONE, 0};
}
constexpr KeyGroup FunctionKeys(int count, int left) {
    return {KeyGroup::FunctionKeys, nullptr, left, 0, 2, GTK_ARROW_NONE, count};
}

constexpr KeyGroup keyRow0[] = {Key("Esc", 0, 2), FunctionKeys(4, 4), FunctionKeys(4, 13), FunctionKeys(4, 22)};
constexpr KeyGroup keyRow1[] = {Characters(row1, 0), Key("Backspace", 26, 30), Key("Ins", 31, 33),
                                Key("Home", 33, 35),  Key("Page\nUp", 35, 37),  Key("Num\nLock", 38, 40),
                                Key("/", 40, 42),     Key("*", 42, 44),         Key("-", 44, 46)};
constexpr KeyGroup keyRow2[] = {Key("tab", 0, 3),   Characters(row2, 3),      Key("\\", 27, 30),
                                Key("Del", 31, 33), Key("End", 33, 35),       Key("Page\nDown", 35, 37),
                                Key("7", 38, 40),   Key("8", 40, 42),         Key("9", 42, 44),
                                Key("+", 44, 46, 4)};
constexpr KeyGroup keyRow3[] = {Key("Caps Lock", 0, 4), Characters(row3, 4), Key("Enter", 26, 30),
                                Key("4", 38, 40),       Key("5", 40, 42),    Key("6", 42, 44)};
constexpr KeyGroup keyRow4[] = {Key("Shift", 0, 5),   Characters(row4, 5), Key("Shift", 25, 30),
                                Arrow(GTK_ARROW_UP, 33, 35), Key("1", 38, 40), Key("2", 40, 42),
                                Key("3", 42, 44),     Key("Enter", 44, 46, 4)};
constexpr KeyGroup keyRow5[] = {Key("Ctrl", 0, 3),  Key("Alt", 3, 7),   Key("Space", 7, 20),
                                Key("Alt", 20, 24), Key("List", 24, 27), Key("Ctrl", 27, 30),
                                Arrow(GTK_ARROW_LEFT, 31, 33), Arrow(GTK_ARROW_DOWN, 33, 35),
                                Arrow(GTK_ARROW_RIGHT, 35, 37), Key("0", 38, 42), Key(".", 42, 44)};
constexpr std::span<const KeyGroup> layout[CFullKeyboard::rows] = {keyRow0, keyRow1, keyRow2,
                                                                   keyRow3, keyRow4, keyRow5};

// The table row each keyboard row starts at.
constexpr int rowTop[CFullKeyboard::rows] = {0, 3, 5, 7, 9, 11};

constexpr const char* rowCountFormats[CFullKeyboard::rows] = {
    nullptr, "column1 =%d", "column2 = %d", "column3 = %d", "column4 = %d", "column5 = %d"};

// The arrows carry no label; the list of keys not pressed names them, by GtkArrowType.
constexpr const char* arrowNames[] = {TranslatableText("Up"), TranslatableText("Down"), TranslatableText("Left"),
                                       TranslatableText("Right")};

// The i-th key of a run: two columns wide, from the run's first column on.
KeySpec RunKey(const KeyGroup& run, int i, std::string label, char character) {
    return {std::move(label), character, GTK_ARROW_NONE, run.left + 2 * i, run.left + 2 * i + 2, run.height};
}

void AppendKeys(std::vector<KeySpec>& keys, const KeyGroup& group, int& functionKey) {
    switch (group.kind) {
    case KeyGroup::Key:
    case KeyGroup::Arrow:
        keys.push_back({group.text ? group.text : "", 0, group.arrow, group.left, group.right, group.height});
        return;
    case KeyGroup::Characters:
        for (int i = 0; group.text[i] != '\0'; ++i)
            keys.push_back(RunKey(group, i, std::string(1, group.text[i]), group.text[i]));
        return;
    case KeyGroup::FunctionKeys:
        for (int i = 0; i < group.count; ++i) keys.push_back(RunKey(group, i, "F" + std::to_string(functionKey++), 0));
        return;
    }
}

std::array<std::vector<KeySpec>, CFullKeyboard::rows> ExpandLayout() {
    std::array<std::vector<KeySpec>, CFullKeyboard::rows> keys;
    int functionKey = 1;
    for (int row = 0; row < CFullKeyboard::rows; ++row)
        for (const KeyGroup& group : layout[row]) AppendKeys(keys[row], group, functionKey);
    return keys;
}

// The keys of a keyboard row, in data order.
const std::vector<KeySpec>& RowKeys(int row) {
    static const std::array<std::vector<KeySpec>, CFullKeyboard::rows> keys = ExpandLayout();
    return keys[row];
}

// Key values of the keys that are not typing-row characters, as ranges of consecutive values
// on consecutive entries of a data row.
struct KeyRange {
    guint first;
    guint last;
    int row;
    int index;
};

constexpr KeyRange One(guint keyval, int row, int index) { return {keyval, keyval, row, index}; }

constexpr KeyRange keyValues[] = {
    One(' ', 5, 2),
    One('\\', 2, 13),
    One(GDK_KEY_Escape, 0, 0),
    {GDK_KEY_F1, GDK_KEY_F12, 0, 1},
    One(GDK_KEY_BackSpace, 1, 13),
    One(GDK_KEY_Insert, 1, 14),
    One(GDK_KEY_Home, 1, 15),
    One(GDK_KEY_Page_Up, 1, 16),
    One(GDK_KEY_Num_Lock, 1, 17),
    One(GDK_KEY_KP_Divide, 1, 18),
    One(GDK_KEY_KP_Multiply, 1, 19),
    One(GDK_KEY_KP_Subtract, 1, 20),
    One(GDK_KEY_Tab, 2, 0),
    One(GDK_KEY_Delete, 2, 14),
    One(GDK_KEY_End, 2, 15),
    One(GDK_KEY_Page_Down, 2, 16),
    {GDK_KEY_KP_7, GDK_KEY_KP_9, 2, 17},
    One(GDK_KEY_KP_Add, 2, 20),
    One(GDK_KEY_Caps_Lock, 3, 0),
    One(GDK_KEY_Return, 3, 12),
    {GDK_KEY_KP_4, GDK_KEY_KP_6, 3, 13},
    One(GDK_KEY_Shift_L, 4, 0),
    One(GDK_KEY_Shift_R, 4, 11),
    One(GDK_KEY_Up, 4, 12),
    {GDK_KEY_KP_1, GDK_KEY_KP_3, 4, 13},
    One(GDK_KEY_KP_Enter, 4, 16),
    One(GDK_KEY_Control_L, 5, 0),
    One(GDK_KEY_Alt_L, 5, 1),
    One(GDK_KEY_Alt_R, 5, 3),
    One(GDK_KEY_Menu, 5, 4),
    One(GDK_KEY_Control_R, 5, 5),
    One(GDK_KEY_Left, 5, 6),
    One(GDK_KEY_Down, 5, 7),
    One(GDK_KEY_Right, 5, 8),
    One(GDK_KEY_KP_0, 5, 9),
    One(GDK_KEY_KP_Decimal, 5, 10),
};

// The typing-row character a key value stands for: letters in either case, and "=" for the
// key labelled "+"; shifted symbols ("+" among them) stand for none.
char TypingCharacter(guint keyval) {
    if (keyval == '=') return '+';
    if (keyval == '+' || keyval >= 128) return 0;
    return static_cast<char>(g_ascii_tolower(static_cast<gchar>(keyval)));
}

// Where the button of a key value is in data; false for a key value without a button.
bool FindKey(guint keyval, int& row, int& index) {
    for (const KeyRange& range : keyValues) {
        if (keyval < range.first || keyval > range.last) continue;
        row = range.row;
        index = range.index + static_cast<int>(keyval - range.first);
        return true;
    }
    const char character = TypingCharacter(keyval);
    if (character == 0) return false;
    for (row = 0; row < CFullKeyboard::rows; ++row) {
        const std::vector<KeySpec>& keys = RowKeys(row);
        for (index = 0; index < static_cast<int>(keys.size()); ++index)
            if (keys[index].character == character) return true;
    }
    return false;
}

GtkWidget* NewButton(const KeySpec& key) {
    if (key.arrow == GTK_ARROW_NONE) return gtk_toggle_button_new_with_label(key.label.c_str());
    GtkWidget* button = gtk_toggle_button_new();
    gtk_container_add(GTK_CONTAINER(button), gtk_arrow_new(key.arrow, GTK_SHADOW_NONE));
    return button;
}

// The name of a key in the list of keys not pressed.
std::string KeyName(GtkWidget* button) {
    if (const gchar* label = gtk_button_get_label(GTK_BUTTON(button))) return label;
    GtkArrowType arrow = GTK_ARROW_NONE;
    g_object_get(gtk_bin_get_child(GTK_BIN(button)), "arrow-type", &arrow, nullptr);
    return Translate(arrowNames[arrow]);
}

}  // namespace

CFullKeyboard::CFullKeyboard() {
    pressed = 0;
    nt_pressed = 1;
    key_str.clear();
}

CFullKeyboard::~CFullKeyboard() { destroy(); }

GtkWidget* CFullKeyboard::CreateFullKeyboard() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Keyboard");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    table = gtk_table_new(rows, rowLength, TRUE);
    gtk_container_add(GTK_CONTAINER(window), table);
    LayOutKeys();
    SetKeyFonts();
    g_signal_connect(window, "key-press-event", G_CALLBACK(cb_press), data);
    checkSource = g_timeout_add(static_cast<guint>(keyboardTestTimeoutSeconds) * 1000, kb_check, this);
    gtk_widget_show_all(window);
    running = true;
    {
        // Another client may destroy the window while it is drawn; its X errors must not end
        // the host.
        XErrorTrap trap;
        gtk_main();
    }
    running = false;
    return window;
}

void CFullKeyboard::destroy() {
    if (window) gtk_widget_destroy(window);
}

void CFullKeyboard::LayOutKeys() {
    for (row = 0; row < rows; ++row) {
        position = 0;
        for (const KeySpec& key : RowKeys(row)) AddKey(NewButton(key), key.left, key.right, key.height);
        if (rowCountFormats[row]) dbgprintf(rowCountFormats[row], position);
    }
}

void CFullKeyboard::AddKey(GtkWidget* button, int left, int right, int height) {
    data[row][position++] = button;
    const GtkAttachOptions fill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);
    gtk_table_attach(GTK_TABLE(table), button, left, right, rowTop[row], rowTop[row] + height, fill, fill, 0, 0);
    // Keys never take the keyboard focus: every key press belongs to the window's handler.
    gtk_widget_set_can_focus(button, FALSE);
}

void CFullKeyboard::SetKeyFonts() {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_size(font, 4096);
    for (auto& keys : data)
        for (GtkWidget* button : keys)
            if (button) gtk_widget_modify_font(gtk_bin_get_child(GTK_BIN(button)), font);
    pango_font_description_free(font);
}

gboolean CFullKeyboard::cb_press(GtkWidget*, GdkEventKey* event, GtkWidget* (*keys)[rowLength]) {
    int row = 0;
    int index = 0;
    if (event->type == GDK_KEY_PRESS && FindKey(event->keyval, row, index))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(keys[row][index]), TRUE);
    return TRUE;
}

// The screen ends once, by its check or by its window going: the check must not run on
// buttons that are gone, and the main loop is quit only while it runs for this screen.
void CFullKeyboard::EndScreen() {
    if (checkSource != 0) g_source_remove(checkSource);
    checkSource = 0;
    if (!running) return;
    running = false;
    gtk_main_quit();
}

void CFullKeyboard::on_destroy(GtkWidget*, gpointer screen) {
    auto* keyboard = static_cast<CFullKeyboard*>(screen);
    keyboard->window = nullptr;
    keyboard->table = nullptr;
    keyboard->EndScreen();
}

gboolean kb_check(gpointer screen) {
    auto* keyboard = static_cast<CFullKeyboard*>(screen);
    dbgprintf(" in kb_check()\n ");
    for (int i = 0; i < CFullKeyboard::rows; ++i) {
        for (int j = 0; j < CFullKeyboard::rowLength && keyboard->data[i][j]; ++j) {
            GtkWidget* button = keyboard->data[i][j];
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
                pressed = 1;
            } else {
                nt_pressed = 0;
                key_str += KeyName(button);
            }
            dbgprintf("j=%d", j);
        }
        dbgprintf("i=%d\n", i);
    }
    // Returning FALSE removes the timer; the screen must not remove it a second time.
    keyboard->checkSource = 0;
    keyboard->EndScreen();
    return FALSE;
}

const char* keys_nt_pressed() {
    dbgprintf("\nkeys_nt_pressed\n");
    dbgprintf("%s", key_str.c_str());
    return key_str.c_str();
}

int gtkinitcheck(std::optional<RealIdentity>& identity) {
    identity.emplace();
    if (!StartToolkit()) {
        identity->Return();
        return 0;
    }
    return 1;
}

int modal_fullkey_test(int seconds, RealIdentity& identity) {
    keyboardTestTimeoutSeconds = seconds;
    {
        CFullKeyboard screen;
        screen.CreateFullKeyboard();
        screen.destroy();
    }
    identity.Return();
    return pressed == 1 && nt_pressed == 1 ? 1 : 0;
}
