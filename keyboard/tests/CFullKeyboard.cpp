#include "keyboard/tests/CFullKeyboard.h"

#include <unistd.h>

#include <string>

#include "common/DebugOutput.h"
#include "common/Translator.h"
#include "keyboard/tests/FullKeyboardLayout.h"
#include "keyboard/tests/RealIdentity.h"
#include "keyboard/tests/Toolkit.h"

namespace {

// The outcome of the screen shown last; each new screen starts it afresh.
int pressed = 0;
int nt_pressed = 1;
std::string key_str;
bool displayLost = false;
int keyboardTestTimeoutSeconds = 120;

constexpr const char* rowCountFormats[CFullKeyboard::rows] = {
    nullptr, "column1 =%d", "column2 = %d", "column3 = %d", "column4 = %d", "column5 = %d"};

// The arrows carry no label; the list of keys not pressed names them, by GtkArrowType.
constexpr const char* arrowNames[] = {TranslatableText("Up"), TranslatableText("Down"), TranslatableText("Left"),
                                       TranslatableText("Right")};

GtkWidget* NewButton(const FullKeyboardKey& key) {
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
    displayLost = false;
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
    displayLost = !RunWindowLoop();
    running = false;
    return window;
}

void CFullKeyboard::destroy() {
    if (window) gtk_widget_destroy(window);
}

void CFullKeyboard::LayOutKeys() {
    int rowLengths[rows] = {};
    for (const FullKeyboardKey& key : FullKeyboardKeys()) {
        AddKey(key);
        rowLengths[key.row] = key.index + 1;
    }
    for (int row = 0; row < rows; ++row)
        if (rowCountFormats[row]) dbgprintf(rowCountFormats[row], rowLengths[row]);
}

void CFullKeyboard::AddKey(const FullKeyboardKey& key) {
    GtkWidget* button = NewButton(key);
    data[key.row][key.index] = button;
    const GtkAttachOptions fill = static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL);
    gtk_table_attach(GTK_TABLE(table), button, key.left, key.right, key.top, key.top + key.height, fill, fill, 0, 0);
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
    if (event->type != GDK_KEY_PRESS) return TRUE;
    if (const FullKeyboardKey* key = FullKeyboardKeyFor(event->keyval))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(keys[key->row][key->index]), TRUE);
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
    if (displayLost) return -1;
    return pressed == 1 && nt_pressed == 1 ? 1 : 0;
}
