#pragma once
#include <gtk/gtk.h>

// The key press window: full screen, it shows for every key pressed or released whether it
// was a press or a release, the key value and the character code, until the user passes
// the keyboard (after at least one key press) or fails it. It runs its own main loop on the
// calling thread.
class CKeyboardPressDlg {
public:
    CKeyboardPressDlg();
    virtual ~CKeyboardPressDlg() = default;
    CKeyboardPressDlg(const CKeyboardPressDlg&) = delete;
    CKeyboardPressDlg& operator=(const CKeyboardPressDlg&) = delete;

    static constexpr int noToolkit = -1;
    static constexpr int displayLost = -2;

    GtkWidget* Create();
    // noToolkit when the window system cannot be started, displayLost when its display went
    // away while the window was shown, else the outcome once the window is gone.
    int DoModal();

    static gint KeyboardSnoop(GtkWidget* widget, GdkEventKey* event, gpointer data);
    gint OnKey(GtkWidget* widget, GdkEventKey* event);
    void InstallKeyboardSnooper();
    void RemoveKeyboardSnooper();
    static void on_destroy(GtkObject* object, gpointer data);
    void OnDestroy();
    static void on_pass_button_clicked(GtkButton* button, gpointer data);
    void OnPass();
    static void on_fail_button_clicked(GtkButton* button, gpointer data);
    void OnFail();
    static gint on_focus_out_event(GtkWidget* widget, GdkEventFocus* event, gpointer data);
    gint OnLooseFocus(GtkWidget* widget, GdkEventFocus* event);

    GtkWidget* window = nullptr;
    GtkWidget* vbox = nullptr;
    GtkWidget* fixed = nullptr;
    GtkWidget* promptLabel = nullptr;
    GtkWidget* separator = nullptr;
    GtkWidget* eventLabel = nullptr;
    GtkWidget* keyvalLabel = nullptr;
    GtkWidget* charLabel = nullptr;
    GtkWidget* keyvalCaption = nullptr;
    GtkWidget* eventCaption = nullptr;
    GtkWidget* charCaption = nullptr;
    GtkWidget* buttonBox = nullptr;
    GtkWidget* passButton = nullptr;
    GtkWidget* failButton = nullptr;
    // 1: passed; 0: failed or closed.
    int result = 0;
    unsigned int snooperId = 0;

private:
    void CreateWindow();
    void PlaceWidgets();
    GtkWidget* CreateButton(const char* name, const char* text);
    void ConnectSignals();
    void Keep(const char* name, GtkWidget* widget);

    // Set once the window is on its way out: its focus changes are no reason to raise it.
    bool destroying = false;
    // A key press was seen by the dialog shown last; Pass counts only after one.
    static bool keyPressed;
};
