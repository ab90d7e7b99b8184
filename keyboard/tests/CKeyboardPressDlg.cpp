#include "keyboard/tests/CKeyboardPressDlg.h"

#include <cstdio>
#include <string>

#include "common/DebugOutput.h"
#include "common/Translator.h"
#include "keyboard/tests/RealIdentity.h"
#include "keyboard/tests/Toolkit.h"
#include "keyboard/tests/XErrorTrap.h"

bool CKeyboardPressDlg::keyPressed = false;

namespace {

const char* const promptText = TranslatableText("Press and release a key to test.");

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

void SetText(GtkWidget* label, const std::string& text) { gtk_label_set_text(GTK_LABEL(label), text.c_str()); }

GtkWidget* Label(const std::string& text) { return gtk_label_new(text.c_str()); }

CKeyboardPressDlg* Dialog(gpointer data) { return static_cast<CKeyboardPressDlg*>(data); }

}  // namespace

CKeyboardPressDlg::CKeyboardPressDlg() { keyPressed = false; }

GtkWidget* CKeyboardPressDlg::Create() {
    CreateWindow();
    PlaceWidgets();
    passButton = CreateButton("btn_pass", Translate("Pass").c_str());
    failButton = CreateButton("btn_fail", Translate("Fail").c_str());
    ConnectSignals();
    for (GtkWidget* value : {eventLabel, keyvalLabel, charLabel}) SetText(value, " ");
    InstallKeyboardSnooper();
    return window;
}

void CKeyboardPressDlg::CreateWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_fullscreen(GTK_WINDOW(window));
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_object_set_data(GTK_OBJECT(window), "KeypressTestDlg", window);
    gtk_window_set_title(GTK_WINDOW(window), Translate(promptText).c_str());
    gtk_window_set_policy(GTK_WINDOW(window), FALSE, FALSE, FALSE);
    vbox = gtk_vbox_new(FALSE, 0);
    Keep("dialog_vbox1", vbox);
    gtk_widget_show(vbox);
    gtk_container_add(GTK_CONTAINER(window), vbox);
    fixed = gtk_fixed_new();
    Keep("fixed1", fixed);
    gtk_widget_show(fixed);
    gtk_box_pack_start(GTK_BOX(vbox), fixed, TRUE, TRUE, 0);
}

void CKeyboardPressDlg::PlaceWidgets() {
    const struct {
        GtkWidget* CKeyboardPressDlg::*member;
        const char* name;
        GtkWidget* widget;
        int x, y, width, height;
    } placed[] = {
        {&CKeyboardPressDlg::promptLabel, "label1", Label(Translate(promptText)), 374, 274, 278, 16},
        {&CKeyboardPressDlg::separator, "vseparator1", gtk_vseparator_new(), 502, 290, 16, 138},
        {&CKeyboardPressDlg::eventLabel, "lbl_xwin_msg", Label("label5"), 526, 314, 150, 16},
        {&CKeyboardPressDlg::keyvalLabel, "lbl_scan_code", Label("label6"), 534, 346, 97, 16},
        {&CKeyboardPressDlg::charLabel, "lbl_windows_code", Label("label7"), 534, 378, 95, 16},
        {&CKeyboardPressDlg::keyvalCaption, "label3", Label(Translate("Scan Code")), 368, 346, 154, 16},
        {&CKeyboardPressDlg::eventCaption, "label2", Label(Translate("Windows Msg")), 368, 314, 154, 16},
        {&CKeyboardPressDlg::charCaption, "label4", Label(Translate("Windows Code")), 368, 378, 154, 16},
        {&CKeyboardPressDlg::buttonBox, "hbuttonbox1", gtk_hbutton_box_new(), 414, 442, 200, 32},
    };
    for (const auto& part : placed) {
        this->*part.member = part.widget;
        Keep(part.name, part.widget);
        gtk_widget_show(part.widget);
        gtk_fixed_put(GTK_FIXED(fixed), part.widget, part.x, part.y);
        gtk_widget_set_uposition(part.widget, part.x, part.y);
        gtk_widget_set_usize(part.widget, part.width, part.height);
    }
    for (GtkWidget* caption : {keyvalCaption, eventCaption, charCaption})
        gtk_label_set_justify(GTK_LABEL(caption), GTK_JUSTIFY_LEFT);
}

// The buttons never take the focus, so that no key the user tries can press them.
GtkWidget* CKeyboardPressDlg::CreateButton(const char* name, const char* text) {
    GtkWidget* button = gtk_button_new_with_label(text);
    Keep(name, button);
    gtk_widget_show(button);
    gtk_container_add(GTK_CONTAINER(buttonBox), button);
    gtk_widget_set_can_focus(button, FALSE);
    return button;
}

void CKeyboardPressDlg::ConnectSignals() {
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(passButton, "clicked", G_CALLBACK(on_pass_button_clicked), this);
    g_signal_connect(failButton, "clicked", G_CALLBACK(on_fail_button_clicked), this);
    g_signal_connect(window, "key_release_event", G_CALLBACK(KeyboardSnoop), this);
    gtk_widget_add_events(window, GDK_KEY_RELEASE_MASK);
    g_signal_connect(window, "focus_out_event", G_CALLBACK(on_focus_out_event), this);
}

// The window holds a reference to each of its widgets, given up when it goes.
void CKeyboardPressDlg::Keep(const char* name, GtkWidget* widget) {
    gtk_widget_ref(widget);
    gtk_object_set_data_full(GTK_OBJECT(window), name, widget, reinterpret_cast<GtkDestroyNotify>(gtk_widget_unref));
}

int CKeyboardPressDlg::DoModal() {
    if (!StartToolkit()) return noToolkit;
    gtk_widget_show(Create());
    const bool displayKept = RunWindowLoop();
    RemoveKeyboardSnooper();
    if (displayKept) return result;
    // The window's requests go nowhere now; its handlers must not end a main loop that is over.
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_widget_destroy(window);
    return displayLost;
}

gint CKeyboardPressDlg::KeyboardSnoop(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    return Dialog(data)->OnKey(widget, event);
}

gint CKeyboardPressDlg::OnKey(GtkWidget*, GdkEventKey* event) {
    if (event->type == GDK_KEY_PRESS) {
        keyPressed = true;
        SetText(eventLabel, Translate("Key Pressed"));
    } else if (event->type == GDK_KEY_RELEASE) {
        SetText(eventLabel, Translate("Key Released"));
    }
    SetText(keyvalLabel, Hex(event->keyval));
    // The first byte of the text, sign-extended as a signed char; a key without text leaves
    // an empty text (0), or none at all (the key value then).
    const unsigned code = event->string ? static_cast<unsigned>(static_cast<signed char>(event->string[0])) : event->keyval;
    SetText(charLabel, Hex(code));
    return FALSE;
}

void CKeyboardPressDlg::InstallKeyboardSnooper() { snooperId = gtk_key_snooper_install(KeyboardSnoop, this); }

void CKeyboardPressDlg::RemoveKeyboardSnooper() { gtk_key_snooper_remove(snooperId); }

void CKeyboardPressDlg::on_destroy(GtkObject*, gpointer data) { Dialog(data)->OnDestroy(); }

void CKeyboardPressDlg::OnDestroy() {
    destroying = true;
    gtk_main_quit();
}

void CKeyboardPressDlg::on_pass_button_clicked(GtkButton*, gpointer data) {
    if (keyPressed) Dialog(data)->OnPass();
}

void CKeyboardPressDlg::OnPass() {
    result = 1;
    gtk_widget_destroy(window);
}

void CKeyboardPressDlg::on_fail_button_clicked(GtkButton*, gpointer data) { Dialog(data)->OnFail(); }

void CKeyboardPressDlg::OnFail() {
    result = 0;
    gtk_widget_destroy(window);
}

gint CKeyboardPressDlg::on_focus_out_event(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
    return Dialog(data)->OnLooseFocus(widget, event);
}

// Takes the input focus back, through the window manager when there is one, else from the
// server itself. A focus change carries no time, and the time of the user's last input here
// (what gtk_window_present would give) is older than the other window's taking of the focus:
// the server ignores a focus request older than the focus it has, so the request asks for the
// focus now. Another client may have destroyed the window before this focus change arrived;
// the requests then fail on the server, which must not end the process.
gint CKeyboardPressDlg::OnLooseFocus(GtkWidget* widget, GdkEventFocus*) {
    if (destroying || !gtk_widget_get_visible(widget)) return FALSE;
    XErrorTrap trap;
    gdk_window_raise(gtk_widget_get_window(widget));
    gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
    return FALSE;
}
