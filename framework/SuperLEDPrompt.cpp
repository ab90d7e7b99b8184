#include "framework/SuperLEDPrompt.h"

#include "common/Translator.h"

namespace {

struct Row {
    const char* caption;
    const char* image;
    const char* hotkey;
};

const Row rows[] = {
    {"Keyboard", "kbDevice.BMP", "k"},       {"Hard Drive", "HDSCSI.BMP", "h"},
    {"CDROM Drive", "cdrom.BMP", "c"},       {"Floppy Drive", "diskette.BMP", "f"},
    {"Tape Drive", "TAPE.BMP", "t"},         {"Zip Drive", "zipDrive.BMP", "z"},
    {"DVD Drive", "DVD.BMP", "v"},           {"Green Power LED", "PowerLed.BMP", "p"},
    {"Red Power LED", "PowerLed.BMP", "l"},  {"CDRW Drive", "CDRWM.BMP", "r"},
    {"DVDRW Drive", "DVD.BMP", "w"},         {"Combo Drive", "cdrom.BMP", "m"},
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
