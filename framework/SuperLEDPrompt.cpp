/*
 * Keeps a fixed table of device kinds and turns it into parallel lists of translated captions,
 * pictures and hotkeys. Prompt attaches pictures and hotkeys by index and TestPrompts reads the
 * answer as an index, so the row order ties them together.
 */
#include "framework/SuperLEDPrompt.h"

#include "common/Translator.h"

namespace {

struct Row {
    const char* caption;
    const char* image;
    const char* hotkey;
};

// A hotkey must stay unique within the table; pictures may repeat, as the two power LEDs show.
const Row rows[] = {
    {TranslatableText("Keyboard"), "kbDevice.BMP", "k"},
    {TranslatableText("Hard Drive"), "HDSCSI.BMP", "h"},
    {TranslatableText("CDROM Drive"), "cdrom.BMP", "c"},
    {TranslatableText("Floppy Drive"), "diskette.BMP", "f"},
    {TranslatableText("Tape Drive"), "TAPE.BMP", "t"},
    {TranslatableText("Zip Drive"), "zipDrive.BMP", "z"},
    {TranslatableText("DVD Drive"), "DVD.BMP", "v"},
    {TranslatableText("Green Power LED"), "PowerLed.BMP", "p"},
    {TranslatableText("Red Power LED"), "PowerLed.BMP", "l"},
    {TranslatableText("CDRW Drive"), "CDRWM.BMP", "r"},
    {TranslatableText("DVDRW Drive"), "DVD.BMP", "w"},
    {TranslatableText("Combo Drive"), "cdrom.BMP", "m"},
};

}  // namespace

SuperLEDItems SuperLEDPrompt::getItems() {
    SuperLEDItems items;
    for (const Row& row : rows) {
        items.captions.push_back(Translate(row.caption));
        items.images.push_back(row.image);
        items.hotkeys.push_back(row.hotkey);
    }
    return items;
}
