#pragma once
#include <gtk/gtk.h>

#include <optional>

#include "keyboard/tests/FullKeyboardLayout.h"

class RealIdentity;

// The on-screen keyboard: one toggle button per key of a 101/102-key keyboard, set down as
// the real key is pressed, and checked once when the screen's time is up.
class CFullKeyboard {
public:
    static constexpr int rows = fullKeyboardRows;
    static constexpr int rowLength = fullKeyboardRowLength;

    // A new screen starts with no key found down and an empty list of keys not pressed.
    CFullKeyboard();
    // Destroys the window if it is still there.
    virtual ~CFullKeyboard();
    CFullKeyboard(const CFullKeyboard&) = delete;
    CFullKeyboard& operator=(const CFullKeyboard&) = delete;

    // Builds and shows the window and runs the main loop until the check has run or the
    // window was closed; returns the window, null when it is already gone.
    GtkWidget* CreateFullKeyboard();
    // Destroys the window; does nothing for a window already gone.
    void destroy();

    // The window's key-press handler: sets the pressed key's button down. Every key press
    // stops here.
    static gboolean cb_press(GtkWidget* widget, GdkEventKey* event, GtkWidget* (*keys)[rowLength]);

    GtkWidget* window = nullptr;
    GtkWidget* table = nullptr;
    // The buttons by keyboard row and position in the row; a row ends at its first null.
    GtkWidget* data[rows][rowLength] = {};

private:
    friend gboolean kb_check(gpointer screen);

    void LayOutKeys();
    void AddKey(const FullKeyboardKey& key);
    void SetKeyFonts();
    void EndScreen();
    static void on_destroy(GtkWidget* widget, gpointer screen);

    guint checkSource = 0;
    bool running = false;
};

// The timed check of the screen it was started for: records which keys are down, then ends
// the screen. Runs once.
gboolean kb_check(gpointer screen);

// The labels of the keys the last check found up, in check order, without separators.
const char* keys_nt_pressed();

// Takes the real user and group identity (into identity) and initialises GTK; 1 on success.
// On failure the identity held before is back and 0 is returned.
int gtkinitcheck(std::optional<RealIdentity>& identity);

// Runs one screen checked after seconds, then returns to the identity held before; 1 when
// every key was pressed, -1 when the display went away under the screen.
int modal_fullkey_test(int seconds, RealIdentity& identity);
