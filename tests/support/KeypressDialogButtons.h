#pragma once
// Points inside the key press dialog's Pass and Fail buttons, relative to its window, for
// tests that click them from outside the process. The dialog's own tests check that each
// point lies inside its button.

struct WindowPoint {
    int x, y;
};

inline constexpr WindowPoint passButtonPoint{440, 458};
inline constexpr WindowPoint failButtonPoint{588, 458};
