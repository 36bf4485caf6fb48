#include "libs/gui/widget/WalkDepth.h"

namespace gui::widget
{

thread_local int WalkDepth::s_depth = 0;

} // namespace gui::widget
