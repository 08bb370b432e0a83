// Windows that open within the screen they open on.
#pragma once

class QWidget;

// The first time `window` is shown, its size is bounded to the available area of its screen (the
// size it was given where that fits) and it is moved inside that area: a window taller than a
// small screen would hide its lowest controls below the screen's edge.
void fitToScreenOnFirstShow(QWidget *window);
