// The keys of the on-screen keyboard as a table, without a display: where each key is drawn,
// where the screen keeps its button, and which key value sets it down.

#include "keyboard/tests/FullKeyboardLayout.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::string Describe(const FullKeyboardKey& key) {
    return "row " + std::to_string(key.row) + " key " + std::to_string(key.index) + " \"" + key.label + "\"";
}

TEST(FullKeyboardLayout, EveryKeyHasAKeyValueOfItsOwnThatFindsIt) {
    std::set<guint> keyvals;
    for (const FullKeyboardKey& key : FullKeyboardKeys()) {
        SCOPED_TRACE(Describe(key));
        EXPECT_NE(key.keyval, 0u);
        EXPECT_TRUE(keyvals.insert(key.keyval).second) << "a key value of two keys";
        EXPECT_EQ(FullKeyboardKeyFor(key.keyval), &key);
    }
}

// The check of the screen walks each data row up to its first empty place, so a row's keys
// must fill it from the start, in order, within the screen's data.
TEST(FullKeyboardLayout, EachRowFillsItsDataPlacesInOrderWithinTheScreen) {
    std::vector<int> rowLengths(fullKeyboardRows, 0);
    int previousRow = 0;
    for (const FullKeyboardKey& key : FullKeyboardKeys()) {
        SCOPED_TRACE(Describe(key));
        ASSERT_GE(key.row, previousRow) << "rows out of order";
        ASSERT_LT(key.row, fullKeyboardRows);
        EXPECT_EQ(key.index, rowLengths[key.row]++);
        EXPECT_LT(key.index, fullKeyboardRowLength);
        previousRow = key.row;
    }
    for (int row = 0; row < fullKeyboardRows; ++row) EXPECT_GT(rowLengths[row], 0) << "row " << row;
}

TEST(FullKeyboardLayout, NoTwoKeysCoverTheSameCell) {
    std::set<std::pair<int, int>> covered;
    for (const FullKeyboardKey& key : FullKeyboardKeys()) {
        SCOPED_TRACE(Describe(key));
        EXPECT_GE(key.left, 0);
        EXPECT_GT(key.right, key.left);
        EXPECT_GE(key.top, 0);
        EXPECT_GT(key.height, 0);
        for (int row = key.top; row < key.top + key.height; ++row)
            for (int column = key.left; column < key.right; ++column)
                EXPECT_TRUE(covered.insert({row, column}).second) << "cell " << row << "," << column;
    }
}

TEST(FullKeyboardLayout, ArrowsAloneHaveNoLabel) {
    for (const FullKeyboardKey& key : FullKeyboardKeys())
        EXPECT_EQ(key.label.empty(), key.arrow != GTK_ARROW_NONE) << Describe(key);
}

struct Press {
    guint keyval;
    int row;
    const char* label;  // null: the key value sets no key down
};

// Letters count in either case; the shifted symbols, even the one a key is labelled with, set
// nothing; keys labelled alike are told apart by their key values.
const Press presses[] = {
    {GDK_KEY_q, 2, "q"},          {GDK_KEY_Q, 2, "q"},
    {GDK_KEY_A, 3, "a"},          {GDK_KEY_Z, 4, "z"},
    {GDK_KEY_equal, 1, "+"},      {GDK_KEY_plus, 0, nullptr},
    {GDK_KEY_KP_Add, 2, "+"},     {GDK_KEY_minus, 1, "-"},
    {GDK_KEY_KP_Subtract, 1, "-"}, {GDK_KEY_exclam, 0, nullptr},
    {GDK_KEY_bar, 0, nullptr},    {GDK_KEY_backslash, 2, "\\"},
    {GDK_KEY_space, 5, "Space"},  {GDK_KEY_Return, 3, "Enter"},
    {GDK_KEY_KP_Enter, 4, "Enter"}, {GDK_KEY_Shift_R, 4, "Shift"},
    {GDK_KEY_F12, 0, "F12"},      {GDK_KEY_KP_7, 2, "7"},
    {GDK_KEY_7, 1, "7"},          {GDK_KEY_KP_Home, 0, nullptr},
    {GDK_KEY_Adiaeresis, 0, nullptr}, {0x100212a, 0, nullptr},  // Kelvin sign: folds to "k" in Unicode
    {GDK_KEY_F13, 0, nullptr},    {0, 0, nullptr},
};

TEST(FullKeyboardLayout, KeyValuesSetTheirKeyDown) {
    for (const Press& press : presses) {
        SCOPED_TRACE(press.keyval);
        const FullKeyboardKey* key = FullKeyboardKeyFor(press.keyval);
        if (press.label == nullptr) {
            EXPECT_EQ(key, nullptr) << Describe(*key);
            continue;
        }
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->label, press.label);
        EXPECT_EQ(key->row, press.row);
    }
}

}  // namespace
