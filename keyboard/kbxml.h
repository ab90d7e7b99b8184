/*
 * Keeps the keyboard's key texts in one place, so that the code writing a key and the code looking
 * for it use the same spelling. The constants are inline, so all sources share one definition.
 */
#pragma once
// The keyboard component's own XML and class key texts.
namespace kbxml {
inline constexpr const char* kbDevice = "kbDevice";
inline constexpr const char* keyboard = "keyboard";
inline constexpr const char* portAddress = "portAddress";
inline constexpr const char* ledTest = "ledTest";
inline constexpr const char* keypressTest = "keypressTest";
inline constexpr const char* fullkeyTest = "fullkeyTest";
inline constexpr const char* programmableKeysTest = "programmableKeysTest";
inline constexpr const char* singleKeyTest = "singleKeyTest";
inline constexpr const char* kbCollapseTest = "kbCollapseTest";
inline constexpr const char* easyaccesskey = "easyaccesskey";
inline constexpr const char* programmablekey = "programmablekey";
inline constexpr const char* zerowinkey = "zerowinkey";
inline constexpr const char* onewinkey = "onewinkey";
inline constexpr const char* twowinkeys = "twowinkeys";
// Here and in the next line the constant's name differs from its text; the text is what ends up in
// the output.
inline constexpr const char* compactkbtest = "compactKeyboardTest";
inline constexpr const char* fullkbtest = "fullKeyboardTest";
inline constexpr const char* retry = "retry";
inline constexpr const char* keyboardFullTest = "keyboardFullTest";
}  // namespace kbxml
