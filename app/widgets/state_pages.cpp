/*
 * Each helper makes a page owned by the stack and centres its one widget between two equal
 * stretches. It returns that widget so the caller can reach the spinner or label later.
 */
#include "widgets/state_pages.h"

#include "widgets/app_theme.h"
#include "widgets/spinner.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

Spinner* addLoadingPage(QStackedWidget* stack, int spinnerSize)
{
    auto* page = new QWidget(stack);
    auto* layout = new QVBoxLayout(page);
    auto* spinner = new Spinner(page, spinnerSize);
    layout->addStretch(1);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addStretch(1);
    stack->addWidget(page);
    return spinner;
}

QLabel* addErrorPage(QStackedWidget* stack)
{
    auto* page = new QWidget(stack);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(page);
    // Plain text, so a failure message containing markup characters is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    theme::setRole(label, "error");
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addStretch(1);
    stack->addWidget(page);
    return label;
}
