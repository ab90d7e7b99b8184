#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

// The screen's data: keyboard rows, and the most keys a row holds.
constexpr int fullKeyboardRows = 6;
constexpr int fullKeyboardRowLength = 21;

// One key of the on-screen keyboard: what its button shows (a label, or an arrow with no
// label), the key value that sets it down, its place in the screen's data (keyboard row and
// position in the row) and the cells of the screen's table it covers (columns left to right,
// table rows top to top + height).
struct FullKeyboardKey {
    std::string label;
    GtkArrowType arrow;
    guint keyval;
    int row;
    int index;
    int left;
    int right;
    int top;
    int height;
};

// Every key, keyboard row by keyboard row, each row in data order.
const std::vector<FullKeyboardKey>& FullKeyboardKeys();

// The key a pressed key value sets down: letters in either case; shifted symbols and key
// values of no key give null.
const FullKeyboardKey* FullKeyboardKeyFor(guint keyval);
