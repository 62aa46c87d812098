/*
 * Builds the scale-label settings card and keeps its controls in step with the stored scale-label
 * layout. The constructor fills the prefix and digit boxes from ScaleLabelLayout's bounds and the
 * value box with weight or price, then shows the provider's current layout. shownLayout reads the
 * controls back into a layout, and showLayout does the reverse and redraws the worked example,
 * which every combo change also redraws. save hands the shown layout to the provider and, if that
 * throws, puts the stored layout back on the controls before showing the error.
 */
#include "screens/scale_label_panel.h"

#include "providers/provider_container.h"
#include "providers/scale_label_provider.h"
#include "widgets/app_theme.h"
#include "widgets/card_heading.h"
#include "widgets/icons.h"
#include "widgets/notice.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Returns an empty combo box; callers add items whose data holds the int that shownLayout reads
// back and showLayout searches for.
QComboBox* choice(const QString& name, const QString& accessible, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setMinimumHeight(38);
    return box;
}

// Puts a caption over the field and makes the field its buddy, so the caption's mnemonic moves
// focus to it. The returned layout has no parent until the caller adds it.
QVBoxLayout* labelled(const QString& text, QWidget* field, QWidget* parent)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* label = new QLabel(text, parent);
    theme::setRole(label, "caption");
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    return column;
}
} // namespace

ScaleLabelPanel::ScaleLabelPanel(ProviderContainer& container, QWidget* parent) : QFrame(parent), container_(container)
{
    setObjectName(QStringLiteral("scaleLabelPanel"));
    theme::setRole(this, "card");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(14);

    enabled_ = new ToggleSwitch(this);
    enabled_->setObjectName(QStringLiteral("scaleLabelSwitch"));
    enabled_->setAccessibleName(QStringLiteral("Leer etiquetas de báscula"));
    enabled_->setOnColor(theme::color(theme::kAccent));
    addCardHeading(this, column, Icon::Scale, theme::kAccent, QStringLiteral("Etiquetas de Báscula"),
                   QStringLiteral("Al escanear en el POS la etiqueta que imprime la báscula (EAN-13 que empieza "
                                  "con el prefijo), se agrega el producto a granel con su \"Código de "
                                  "báscula\", por su peso o su precio."),
                   enabled_);

    prefix_ = choice(QStringLiteral("scalePrefixBox"), QStringLiteral("Prefijo"), this);
    // Each item's data is the prefix as an int. A stored prefix outside kMinPrefix..kMaxPrefix has
    // no item, so findData in showLayout returns -1 and the box is left with no selection.
    for (int p = ScaleLabelLayout::kMinPrefix; p <= ScaleLabelLayout::kMaxPrefix; ++p)
        prefix_->addItem(QString::number(p), p);
    digits_ = choice(QStringLiteral("scaleDigitsBox"), QStringLiteral("Cifras del código"), this);
    for (int d = ScaleLabelLayout::kMinItemDigits; d <= ScaleLabelLayout::kMaxItemDigits; ++d)
        digits_->addItem(QString::number(d), d);
    value_ = choice(QStringLiteral("scaleValueBox"), QStringLiteral("Valor de la etiqueta"), this);
    // The enum is kept as int data so that findData(int(layout.value)) in showLayout can match it.
    value_->addItem(QStringLiteral("Peso en gramos"), int(ScaleLabelLayout::Value::Weight));
    value_->addItem(QStringLiteral("Precio con dos decimales"), int(ScaleLabelLayout::Value::Price));
    save_ = new QPushButton(makeButtonIcon(Icon::Save, Qt::white), QStringLiteral("Guardar"), this);
    save_->setObjectName(QStringLiteral("scaleLabelSaveButton"));
    save_->setIconSize(buttonIconSize());
    save_->setMinimumHeight(42);
    save_->setAutoDefault(true); // Enter presses it when focused, like Space
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addLayout(labelled(QStringLiteral("Prefijo"), prefix_, this));
    row->addLayout(labelled(QStringLiteral("Cifras del código"), digits_, this));
    row->addLayout(labelled(QStringLiteral("Valor"), value_, this), 1);
    row->addWidget(save_, 0, Qt::AlignBottom);
    column->addLayout(row);
    example_ = new QLabel(this);
    example_->setObjectName(QStringLiteral("scaleExample"));
    example_->setWordWrap(true);
    example_->setTextFormat(Qt::PlainText);
    theme::setRole(example_, "caption");
    column->addWidget(example_);

    // Any combo change redraws the example. The switch is not connected, because the example does
    // not depend on it.
    for (QComboBox* box : {prefix_, digits_, value_})
        connect(box, &QComboBox::currentIndexChanged, this, &ScaleLabelPanel::refreshExample);
    connect(save_, &QPushButton::clicked, this, &ScaleLabelPanel::save);
    setTabOrder(enabled_, prefix_);
    setTabOrder(prefix_, digits_);
    setTabOrder(digits_, value_);
    setTabOrder(value_, save_);
    // The controls open on the stored layout rather than on the boxes' first items.
    showLayout(container_.scaleLabelLayoutProvider().value());
}

QWidget* ScaleLabelPanel::firstField() const
{
    return enabled_;
}

ScaleLabelLayout ScaleLabelPanel::shownLayout() const
{
    ScaleLabelLayout layout;
    layout.enabled = enabled_->isChecked();
    layout.prefix = prefix_->currentData().toInt();
    layout.itemDigits = digits_->currentData().toInt();
    layout.value = ScaleLabelLayout::Value(value_->currentData().toInt());
    return layout;
}

// Selects each item by its data, then redraws the example explicitly, because currentIndexChanged
// only fires when an index actually changes.
void ScaleLabelPanel::showLayout(const ScaleLabelLayout& layout)
{
    enabled_->setChecked(layout.enabled);
    prefix_->setCurrentIndex(prefix_->findData(layout.prefix));
    digits_->setCurrentIndex(digits_->findData(layout.itemDigits));
    value_->setCurrentIndex(value_->findData(int(layout.value)));
    refreshExample();
}

void ScaleLabelPanel::refreshExample()
{
    const ScaleLabelLayout layout = shownLayout();
    const bool weight = layout.value == ScaleLabelLayout::Value::Weight;
    // The sample item code is 1, zero-padded to the chosen width; for example, 4 item digits give
    // "0001".
    const QString item = QStringLiteral("1").rightJustified(layout.itemDigits, QLatin1Char('0'));
    // The sample value is 345 grams or 6210 cents, matching the "0.345 kg" or "$62.10" in the
    // text, zero-padded to the layout's value width.
    const QString value = QString::number(weight ? 345 : 6210).rightJustified(layout.valueDigits(), QLatin1Char('0'));
    // Prefix, item and value are joined without spaces, and the check digit is computed over that
    // string. The shown text separates the same parts with spaces.
    const QString first12 = QString::number(layout.prefix) + item + value;
    example_->setText(QStringLiteral("Ejemplo: %1 %2 %3 %4 es el código de báscula 1 con %5.")
                          .arg(QString::number(layout.prefix), item, value)
                          .arg(ean13CheckDigit(first12))
                          .arg(weight ? QStringLiteral("0.345 kg") : QStringLiteral("$62.10")));
}

// On success, a notice confirms the save.
void ScaleLabelPanel::save()
{
    try {
        container_.scaleLabelLayoutProvider().update(shownLayout());
    } catch (const std::exception& e) {
        // Puts the provider's stored layout back on the controls, so they don't keep showing a
        // layout that failed to save.
        showLayout(container_.scaleLabelLayoutProvider().value());
        showErrorNotice(this, e);
        return;
    }
    showNotice(this, QStringLiteral("Etiquetas de báscula guardadas"), NoticeColor::Accent);
}
