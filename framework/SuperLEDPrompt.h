#pragma once
#include <string>
#include <vector>

// The device kinds a Super LED question offers, as three parallel lists (row i of each
// belongs together).
struct SuperLEDItems {
    std::vector<std::string> captions;  // translated
    std::vector<std::string> images;
    std::vector<std::string> hotkeys;
};

class SuperLEDPrompt {
public:
    static SuperLEDItems getItems();
};
