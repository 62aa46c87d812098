#pragma once

class QLabel;
class QStackedWidget;
class Spinner;

// The pages a screen's body shows while its data loads and when loading failed, each added
// to the end of the stack.
Spinner* addLoadingPage(QStackedWidget* stack, int spinnerSize = 40);
// The failure's text goes into the returned label: plain text, wrapped, centred, in red.
QLabel* addErrorPage(QStackedWidget* stack);
