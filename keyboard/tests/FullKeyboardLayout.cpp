#include "keyboard/tests/FullKeyboardLayout.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <span>

namespace {

// An entry of the layout: one key with its key value, or a run of keys two columns wide from
// left on. In a run of characters each key is labelled with its character, whose key value is
// the character itself; a run of function keys counts on from the last one.
struct KeyGroup {
    enum Kind { Key, Arrow, Characters, FunctionKeys } kind;
    const char* text;  // Key: the label; Characters: one key per character
    guint keyval;      // Key, Arrow
    int left;
    int right;  // Key, Arrow: the column the key ends at; runs: unused
    int height;
    GtkArrowType arrow;
    int count;  // FunctionKeys: how many
};

constexpr KeyGroup Key(const char* label, guint keyval, int left, int right, int height = 2) {
    return {KeyGroup::Key, label, keyval, left, right, height, GTK_ARROW_NONE, 0};
}
constexpr KeyGroup Arrow(GtkArrowType arrow, guint keyval, int left, int right) {
    return {KeyGroup::Arrow, nullptr, keyval, left, right, 2, arrow, 0};
}
constexpr KeyGroup Characters(const char* text, int left) {
    return {KeyGroup::Characters, text, 0, left, 0, 2, GTK_ARROW_NONE, 0};
}
constexpr KeyGroup FunctionKeys(int count, int left) {
    return {KeyGroup::FunctionKeys, nullptr, 0, left, 0, 2, GTK_ARROW_NONE, count};
}

// The key labelled "+" of the typing rows is the unshifted "=".
constexpr KeyGroup keyRow0[] = {Key("Esc", GDK_KEY_Escape, 0, 2), FunctionKeys(4, 4), FunctionKeys(4, 13),
                                FunctionKeys(4, 22)};
constexpr KeyGroup keyRow1[] = {
    Characters("`1234567890-", 0),           Key("+", GDK_KEY_equal, 24, 26),
    Key("Backspace", GDK_KEY_BackSpace, 26, 30), Key("Ins", GDK_KEY_Insert, 31, 33),
    Key("Home", GDK_KEY_Home, 33, 35),       Key("Page\nUp", GDK_KEY_Page_Up, 35, 37),
    Key("Num\nLock", GDK_KEY_Num_Lock, 38, 40), Key("/", GDK_KEY_KP_Divide, 40, 42),
    Key("*", GDK_KEY_KP_Multiply, 42, 44),   Key("-", GDK_KEY_KP_Subtract, 44, 46)};
constexpr KeyGroup keyRow2[] = {
    Key("tab", GDK_KEY_Tab, 0, 3),        Characters("qwertyuiop[]", 3),
    Key("\\", GDK_KEY_backslash, 27, 30), Key("Del", GDK_KEY_Delete, 31, 33),
    Key("End", GDK_KEY_End, 33, 35),      Key("Page\nDown", GDK_KEY_Page_Down, 35, 37),
    Key("7", GDK_KEY_KP_7, 38, 40),       Key("8", GDK_KEY_KP_8, 40, 42),
    Key("9", GDK_KEY_KP_9, 42, 44),       Key("+", GDK_KEY_KP_Add, 44, 46, 4)};
constexpr KeyGroup keyRow3[] = {Key("Caps Lock", GDK_KEY_Caps_Lock, 0, 4), Characters("asdfghjkl;'", 4),
                                Key("Enter", GDK_KEY_Return, 26, 30),      Key("4", GDK_KEY_KP_4, 38, 40),
                                Key("5", GDK_KEY_KP_5, 40, 42),            Key("6", GDK_KEY_KP_6, 42, 44)};
constexpr KeyGroup keyRow4[] = {
    Key("Shift", GDK_KEY_Shift_L, 0, 5),        Characters("zxcvbnm,./", 5),
    Key("Shift", GDK_KEY_Shift_R, 25, 30),      Arrow(GTK_ARROW_UP, GDK_KEY_Up, 33, 35),
    Key("1", GDK_KEY_KP_1, 38, 40),             Key("2", GDK_KEY_KP_2, 40, 42),
    Key("3", GDK_KEY_KP_3, 42, 44),             Key("Enter", GDK_KEY_KP_Enter, 44, 46, 4)};
constexpr KeyGroup keyRow5[] = {
    Key("Ctrl", GDK_KEY_Control_L, 0, 3),        Key("Alt", GDK_KEY_Alt_L, 3, 7),
    Key("Space", GDK_KEY_space, 7, 20),          Key("Alt", GDK_KEY_Alt_R, 20, 24),
    Key("List", GDK_KEY_Menu, 24, 27),           Key("Ctrl", GDK_KEY_Control_R, 27, 30),
    Arrow(GTK_ARROW_LEFT, GDK_KEY_Left, 31, 33), Arrow(GTK_ARROW_DOWN, GDK_KEY_Down, 33, 35),
    Arrow(GTK_ARROW_RIGHT, GDK_KEY_Right, 35, 37), Key("0", GDK_KEY_KP_0, 38, 42),
    Key(".", GDK_KEY_KP_Decimal, 42, 44)};
constexpr std::span<const KeyGroup> layout[fullKeyboardRows] = {keyRow0, keyRow1, keyRow2, keyRow3, keyRow4, keyRow5};

// The table row each keyboard row starts at.
constexpr int rowTop[fullKeyboardRows] = {0, 3, 5, 7, 9, 11};

class LayoutExpansion {
public:
    std::vector<FullKeyboardKey> Keys() {
        for (row = 0; row < fullKeyboardRows; ++row) {
            index = 0;
            for (const KeyGroup& group : layout[row]) Append(group);
        }
        return std::move(keys);
    }

private:
    void Append(const KeyGroup& group) {
        switch (group.kind) {
        case KeyGroup::Key:
        case KeyGroup::Arrow:
            Add(group.text ? group.text : "", group.arrow, group.keyval, group.left, group.right, group.height);
            return;
        case KeyGroup::Characters:
            for (int i = 0; group.text[i] != '\0'; ++i)
                AddRunKey(group, i, std::string(1, group.text[i]), static_cast<guchar>(group.text[i]));
            return;
        case KeyGroup::FunctionKeys:
            for (int i = 0; i < group.count; ++i, ++functionKeys)
                AddRunKey(group, i, "F" + std::to_string(functionKeys + 1), GDK_KEY_F1 + functionKeys);
            return;
        }
    }
    // The i-th key of a run: two columns wide, from the run's first column on.
    void AddRunKey(const KeyGroup& run, int i, std::string label, guint keyval) {
        Add(std::move(label), GTK_ARROW_NONE, keyval, run.left + 2 * i, run.left + 2 * i + 2, run.height);
    }
    void Add(std::string label, GtkArrowType arrow, guint keyval, int left, int right, int height) {
        keys.push_back({std::move(label), arrow, keyval, row, index++, left, right, rowTop[row], height});
    }

    std::vector<FullKeyboardKey> keys;
    int row = 0;
    int index = 0;
    guint functionKeys = 0;
};

}  // namespace

const std::vector<FullKeyboardKey>& FullKeyboardKeys() {
    static const std::vector<FullKeyboardKey> keys = LayoutExpansion().Keys();
    return keys;
}

const FullKeyboardKey* FullKeyboardKeyFor(guint keyval) {
    // Only the letters have a second key value (Shift or Caps Lock); the table holds the small one.
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) keyval += GDK_KEY_a - GDK_KEY_A;
    const std::vector<FullKeyboardKey>& keys = FullKeyboardKeys();
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const FullKeyboardKey& key) { return key.keyval == keyval; });
    return found == keys.end() ? nullptr : &*found;
}
