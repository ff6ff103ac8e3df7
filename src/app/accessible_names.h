#pragma once
// Names for screen readers: a button that shows only an icon has no text for the accessibility tree to call
// it by, but its tooltip says what it does. One application-wide filter gives every such button its tooltip
// as accessible name and description, and follows later tooltip changes (a toggle that says what it would
// do next). Qt's own icon-only buttons inside its widgets (a line edit's clear button, a calendar's month
// arrows) get a name of their kind. A button with text of its own, or with a name its screen set, keeps it.
// THREADING: main thread only.

class QAbstractButton;
class QApplication;

namespace sondrix::app {

// Installs the filter on the application (once; later calls do nothing).
void nameIconButtonsFromToolTips(QApplication& application);

// Gives one button its tooltip as name and description when it has neither text nor a name of its own.
void nameFromToolTip(QAbstractButton& button);

}  // namespace sondrix::app
