#pragma once

namespace common::debug
{

// Message levels: a smaller number is more severe. A sink attached at level L receives levels 1 to L.
constexpr int LevelError = 1;
constexpr int LevelWarning = 2;
constexpr int LevelInfo = 3;
constexpr int LevelDebug = 4;

// "Error", "Warning", "Info", "Debug", or "-" for any other value.
const char* LevelName(int level);
// The first letter of the level's name: 'E', 'W', 'I', 'D' or '-'.
char LevelLetter(int level);

} // namespace common::debug
