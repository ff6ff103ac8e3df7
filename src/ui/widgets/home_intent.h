#pragma once
// What the shortcuts of the home page ask of the views, and how a view answers: the intent goes to the
// nearest view around the keyboard focus that binds it; where none encloses the focus, nothing happens.
// THREADING: main thread only (widgets).
class QWidget;

namespace sondrix::ui {

enum class HomeIntent {
    CloseTabIntent,
    GalleryViewIntent,
    SwitchToOlderDatasetIntent,
    SwitchToNewerDatasetIntent,
    NextFileIntent,
    PreviousFile
};

// Mixed into a view that binds intents.
class IntentHandler {
public:
    virtual ~IntentHandler() = default;
    // True when this view binds the intent (and has answered it).
    virtual bool handleIntent(HomeIntent intent) = 0;
};

// Walks from `focus` up its parents to the first view that binds the intent. False when none does.
bool dispatchIntent(QWidget* focus, HomeIntent intent);

// True when the focused control moves with this arrow key itself (a slider, a range slider or a spin box with
// any arrow; a text field or a text editor with Left and Right, an editor also with Up and Down; a drop-down
// with Up and Down), so the home page's window-wide arrow shortcuts must leave the key to it.
bool focusKeepsArrowKey(const QWidget* focus, int key);

}  // namespace sondrix::ui
