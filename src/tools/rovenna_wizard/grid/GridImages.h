#pragma once

#include <memory>

class wxImageList;
class wxWindow;

// The grid's image strip, 16 x 16 each: 0 greyed unchecked box, 1 unchecked box, 2 greyed checked
// box, 3 checked box, 4 empty radio button, 5 selected radio button, 6 dark device pictogram, 7 light
// device pictogram, 8 the application's icon. Drawn with the platform's renderer for the window; null
// when an image cannot be made.
std::unique_ptr<wxImageList> CreateGridImages(wxWindow* window);
