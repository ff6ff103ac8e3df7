/*
 * Loads the user's preferences into a form and writes them back by two routes: the text fields are
 * read once "Save" is pressed, while a toggled switch starts its own write at once, so "Cancel"
 * does not undo it. Free functions parse, check and await the writes, then update the shared
 * notifiers or the tile height that other views follow. The widget starts them through
 * core::detach and does not wait, so a write may outlive it. Code that resumes after a suspension
 * therefore works on copies or a guarded pointer.
 */
#include "ui/support/settings_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "browser/preference_store.h"
#include "core/glob_pattern.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"
#include "ui/admin/admin_widgets.h"
#include "ui/widgets/info_button_with_overlay.h"
#include "ui/widgets/theme_roles.h"
#include "ui/widgets/toggle_switch.h"

namespace sondrix::ui {

namespace settings {

using core::SettingsManager;

// An empty field means "no pattern" and skips the parser. Otherwise the text is trimmed just as
// saveTextSettings trims it, so the pattern that was checked is the one that gets stored.
std::optional<QString> validateFilePattern(const QString& text)
{
    if (text.isEmpty() || core::GlobPattern::parse(text.trimmed())) {
        return std::nullopt;
    }
    return QStringLiteral("Invalid glob pattern");
}

namespace {

// A text that is no integer counts as 0, which is out of range.
qint64 widthValue(const QString& text)
{
    // toLongLong also clears the flag for a number too large for 64 bits, so an overflowing entry
    // ends up as 0 as well. Text such as "12px" fails as a whole and is not read as 12.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

// Empty means no width of one's own and passes. Both bounds are allowed: "100" and "1000" pass,
// while "99", "1001" and anything widthValue turns into 0 give the message.
std::optional<QString> validateTabWidth(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const qint64 value = widthValue(text);
    if (value < 100 || value > 1000) {
        return QStringLiteral("Width must be between 100 and 1000");
    }
    return std::nullopt;
}

QStringList parsePriorityAttributes(const QString& text)
{
    QStringList out;
    // Blank parts come from doubled or trailing commas: "UserName, , Sample," splits into four
    // parts and yields UserName and Sample.
    for (const QString& part : text.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) {
            out << name;
        }
    }
    return out;
}

// The parameters are taken by value because the coroutine keeps using them after it suspends, when
// the caller's strings may be gone. The writes run one after another, so if one throws, the
// earlier ones stay stored and the later ones are not made.
QCoro::Task<> saveTextSettings(QString filePattern, QString tabWidth, QString priorityAttributes)
{
    const QString pattern = filePattern.trimmed();
    // A blank field is stored as none and not as an empty pattern; reload turns none back into an
    // empty field.
    std::optional<QString> storedPattern;
    if (!pattern.isEmpty()) {
        storedPattern = pattern;
    }
    co_await SettingsManager::setFirstFileGlobPattern(storedPattern);

    std::optional<qint64> width;
    if (!tabWidth.trimmed().isEmpty()) {
        // widthValue yields 0 for bad text and nothing here checks the range again, which is why
        // validateTabWidth has to run first.
        width = widthValue(tabWidth);
    }
    co_await SettingsManager::setMaxTabWidth(width);
    // The notifier is set after the write has finished, so a follower that reads the setting in
    // response finds the new width. None is passed on when the field was blank.
    core::maxTabWidthNotifier().setValue(width);

    QStringList attributes = parsePriorityAttributes(priorityAttributes);
    co_await SettingsManager::setPriorityAttributes(attributes);
    auto& order = core::attributeOrderNotifier();
    // The number carries no meaning of its own. Adding one makes the value differ from the last,
    // which signals a change even though the notifier does not hold the attribute names.
    order.setValue(order.value() + 1);
}

QCoro::Task<> setAttributesShownInTile(bool value)
{
    co_await SettingsManager::setIsAttributesShownInDatasetTile(value);
    // The tile height depends on which parts a tile shows, so it is worked out again only once the
    // new value has been written.
    core::calcDatasetTileHeight();
}

QCoro::Task<> setDescriptionShownInTile(bool value)
{
    co_await SettingsManager::setIsDescriptionShownInDatasetTile(value);
    core::calcDatasetTileHeight();
}

// Unlike the other switches, this one has no notifier or tile height to update after the write.
QCoro::Task<> setTrackLastFileViewed(bool value)
{
    co_await SettingsManager::setTrackLastFileViewed(value);
}

QCoro::Task<> setGalleryImageFitContain(bool value)
{
    co_await SettingsManager::setGalleryImageFitContain(value);
    // The value is published after the write, so the stored setting and the notifier agree by the
    // time followers react.
    core::galleryImageFitContainNotifier().setValue(value);
}

QCoro::Task<> resetAllSettings()
{
    // The reset is awaited first, so that the attribute lists and the tile height are refreshed
    // from the defaults and not from the old values.
    co_await browser::preferenceStore().reset();
    auto& order = core::attributeOrderNotifier();
    order.setValue(order.value() + 1);
    core::calcDatasetTileHeight();
}

QString globPatternExplanation()
{
    struct Example {
        const char* pattern;
        const char* explanation;
        const char* examples;
    };
    // Each entry becomes one paragraph of three lines: the pattern, what it matches, and sample
    // names or a note. A new example needs only a new entry here, since the loop below does the
    // layout.
    static const Example examples[] = {
        {"*.hdf5", "Matches any file ending with `.hdf5`.", "- Examples: `data.hdf5`, `archive.hdf5`, `results.hdf5`."},
        {"{*.hdf5, *.png}", "Matches any file ending with `.hdf5` or `.png`.",
         "- Examples: `data.hdf5`, `image.png`, `results.hdf5`."},
        {"data_*.hdf5", "Matches any file starting with `data_` and ending with `.hdf5`.",
         "- Examples: `data_1.hdf5`, `data_final.hdf5`, `data_2021.hdf5`."},
        {"*_data_*.hdf5", "Matches any file containing `_data_` in the name and ending with `.hdf5`.",
         "- Examples: `my_data_01.hdf5`, `final_data_2021.hdf5`."},
        {"log_??.txt", "Matches files where `?` represents any single character.",
         "- Examples: `log_01.txt`, `log_AA.txt`, `log_ab.txt`."},
        {"image_*.png", "Matches any file starting with `image_` and ending with `.png`.",
         "- Examples: `image_001.png`, `image_final.png`, `image_test.png`."},
        {"report_202[0-2].docx", "Matches files like `report_2020.docx`, `report_2021.docx`, `report_2022.docx`.",
         "- Note: Character ranges like `[0-2]` may need special handling."},
        {"[a-z]*.md", "Matches any `.md` file starting with a lowercase letter.",
         "- Examples: `readme.md`, `documentation.md`."},
        {"config.*", "Matches any file starting with `config.` and having any extension.",
         "- Examples: `config.yml`, `config.json`, `config.xml`."},
    };
    QStringList paragraphs;
    for (const Example& e : examples) {
        paragraphs << QString::fromUtf8(e.pattern) + u'\n' + QString::fromUtf8(e.explanation) + u'\n' +
                          QString::fromUtf8(e.examples);
    }
    return QStringLiteral("Here are several examples of glob patterns to match file names:\n\n") +
           paragraphs.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n");
}

QString priorityAttributesExplanation()
{
    return QStringLiteral(
        "Controls the order in which dataset attributes are listed in the dataset list (left panel) and in the "
        "opened-dataset info panel.\n\nEnter attribute names separated by commas, in the order you want them shown "
        "first. For example:\n\nUserName, Sample, Temperature\n\nAttributes you list here appear first, in this "
        "order (only when the dataset actually has them). Any remaining attributes follow, sorted "
        "alphabetically.\n\nLeave empty to sort all attributes alphabetically.\n");
}

QString galleryExplanation()
{
    return QStringLiteral(
        "Controls how images are displayed in the gallery view.\n\nOn: the entire image is shown and scaled down "
        "to fit its tile, so nothing is cropped. Non-square images will have empty space around them.\n\nOff "
        "(default): each image is scaled up to fill its square tile, cropping whatever does not fit. This looks "
        "tidier but hides the edges of non-square images.\n");
}

QString resetConfirmationText()
{
    // The bullets are non-ASCII characters in a narrow literal, so fromUtf8 needs the compiler's
    // execution character set to be UTF-8. The list tells the user what is lost, so keep it in
    // step with what the preference record holds.
    return QString::fromUtf8(
        "This will reset the following to their defaults:\n\n"
        "\u2022 Your selected scope and attribute filters\n"
        "\u2022 Panel widths and max tab width\n"
        "\u2022 Show attributes / description in dataset tiles\n"
        "\u2022 Priority attributes ordering\n"
        "\u2022 First file to show (glob pattern)\n"
        "\u2022 Show live plot\n"
        "\u2022 Track last viewed file\n"
        "\u2022 Show full image in gallery\n\n"
        "It does NOT clear your \"last viewed file\" data, theme, or server/login.\n\n"
        "Continue?");
}

}  // namespace settings

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // QLabel guesses the format by default and could take text that looks like markup for rich
    // text; this shows it literally.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* errorLabel(QWidget* parent)
{
    QLabel* l = plainLabel(QString(), parent);
    l->setStyleSheet(colorRule(ColorRole::error));
    // An explicit hide keeps the label out of sight when its parent is shown, until showError
    // makes it visible.
    l->hide();
    return l;
}

// Sets text and visibility together. None both empties and hides the label, so a message from an
// earlier attempt does not linger.
void showError(QLabel* label, const std::optional<QString>& message)
{
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
}

QCheckBox* makeSwitch(QWidget* parent, const QString& name)
{
    // Three quarters of the normal size.
    auto* box = new ToggleSwitch(parent, 0.75);
    // The name tells the four switches apart for findChild and style sheet selectors.
    box->setObjectName(name);
    return box;
}

QWidget* labelWithInfo(const QString& text, const QString& explanation, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(plainLabel(text, box));
    row->addWidget(new InfoButtonWithOverlay(explanation, box));
    // The stretch takes the spare width, which keeps the info button right beside the text.
    row->addStretch(1);
    return box;
}

// Stacks the message under its field in one cell. Both widgets were created as children of the
// dialog and move to the new box, which owns them from then on.
QWidget* fieldWithError(QLineEdit* field, QLabel* error, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    field->setParent(box);
    error->setParent(box);
    column->addWidget(field);
    column->addWidget(error);
    return box;
}

}  // namespace

// The controls are created first with the dialog as parent, because buildTable moves them into its
// cells and reload fills them. The order of the body matters: build, fill, then connect the
// switches, so that the first fill starts no writes.
SettingsDialogWidget::SettingsDialogWidget(QWidget* parent)
    : QWidget(parent),
      pattern_(new QLineEdit(this)),
      tabWidth_(new QLineEdit(this)),
      priority_(new QLineEdit(this)),
      patternError_(errorLabel(this)),
      tabWidthError_(errorLabel(this)),
      attributes_(makeSwitch(this, QStringLiteral("attributesSwitch"))),
      description_(makeSwitch(this, QStringLiteral("descriptionSwitch"))),
      track_(makeSwitch(this, QStringLiteral("trackSwitch"))),
      gallery_(makeSwitch(this, QStringLiteral("gallerySwitch")))
{
    setObjectName(QStringLiteral("SettingsDialogWidget"));
    setMinimumWidth(600);
    setMaximumWidth(800);
    setMaximumHeight(500);

    pattern_->setPlaceholderText(QStringLiteral("Glob pattern, for example:  *.hdf5"));
    tabWidth_->setPlaceholderText(QStringLiteral("Max tab width in pixels, default is 300"));
    // The validator stops letters, signs and spaces from being typed but says nothing about the
    // range: "5" can be entered and is refused only on "Save".
    tabWidth_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), tabWidth_));
    tabWidth_->setInputMethodHints(Qt::ImhDigitsOnly);
    priority_->setPlaceholderText(QStringLiteral("e.g. UserName, Sample, Temperature"));

    auto* column = new QVBoxLayout(this);
    QLabel* title = plainLabel(QStringLiteral("Settings"), this);
    setTextRole(title, TextRole::dialogTitle);
    column->addWidget(title);

    auto* scroll = new QScrollArea(this);
    // The table follows the width of the viewport, so its two columns share the room available. It
    // scrolls only when it does not fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QWidget* table = buildTable(scroll);
    scroll->setWidget(table);
    // The stretch gives spare height to the scroll area, so the title and the buttons stay in view
    // while the rows scroll under the height limit.
    column->addWidget(scroll, 1);

    column->addLayout(buildButtons());

    reload();

    // The lambdas capture nothing, so a write still under way does not depend on this widget.
    connect(attributes_, &QCheckBox::toggled, this,
            [](bool on) { core::detach(settings::setAttributesShownInTile(on)); });
    connect(description_, &QCheckBox::toggled, this,
            [](bool on) { core::detach(settings::setDescriptionShownInTile(on)); });
    connect(track_, &QCheckBox::toggled, this, [](bool on) { core::detach(settings::setTrackLastFileViewed(on)); });
    connect(gallery_, &QCheckBox::toggled, this,
            [](bool on) { core::detach(settings::setGalleryImageFitContain(on)); });
}

// The grid of labels and controls, one row per preference.
QWidget* SettingsDialogWidget::buildTable(QWidget* scroll)
{
    auto* table = new QWidget(scroll);
    auto* grid = new QGridLayout(table);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Captures the row counter by reference, so the order of the calls below is the order on
    // screen.
    auto addRow = [&](QWidget* label, QWidget* control) {
        grid->addWidget(label, row, 0, Qt::AlignVCenter);
        grid->addWidget(control, row, 1, Qt::AlignVCenter);
        ++row;
    };
    // Wraps a switch, and optionally a second widget, in a cell of its own. The trailing stretch
    // holds them at the left edge of the column.
    auto switchCell = [&](QCheckBox* box, QWidget* extra = nullptr) {
        auto* cell = new QWidget(table);
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        box->setParent(cell);
        line->addWidget(box);
        if (extra) {
            extra->setParent(cell);
            line->addWidget(extra);
        }
        line->addStretch(1);
        return cell;
    };
    addRow(
        labelWithInfo(QStringLiteral("First File to Show (glob pattern):"), settings::globPatternExplanation(), table),
        fieldWithError(pattern_, patternError_, table));
    addRow(plainLabel(QStringLiteral("Max Tab Width:"), table), fieldWithError(tabWidth_, tabWidthError_, table));
    addRow(plainLabel(QStringLiteral("Show Attributes in Dataset Tile:"), table), switchCell(attributes_));
    addRow(plainLabel(QStringLiteral("Show Description in Dataset Tile:"), table), switchCell(description_));
    // This field has no error label because parsePriorityAttributes accepts any text. The grid
    // makes it a child of the table.
    addRow(labelWithInfo(QStringLiteral("Priority Attributes:"), settings::priorityAttributesExplanation(), table),
           priority_);
    // Created without a parent; switchCell gives it one when it is placed beside the switch.
    auto* clear = new QPushButton(QStringLiteral("Clear data on last viewed file"));
    clear->setAutoDefault(false);
    addRow(plainLabel(QStringLiteral("Track Last File Viewed:"), table), switchCell(track_, clear));
    addRow(labelWithInfo(QStringLiteral("Show Full Image in Gallery:"), settings::galleryExplanation(), table),
           switchCell(gallery_));
    connect(clear, &QPushButton::clicked, this, [this] { core::detach(showClearConfirmationDialog()); });
    return table;
}

// "Reset all settings" on the left, "Cancel" and "Save" on the right.
QHBoxLayout* SettingsDialogWidget::buildButtons()
{
    // The layout starts without a parent and gets one when the constructor adds it to the column.
    // The buttons already belong to the dialog widget.
    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(QStringLiteral("Reset all settings"), this);
    reset->setFlat(true);
    reset->setStyleSheet(colorRule(ColorRole::error));
    // In a QDialog, Enter can press an auto-default button. Turning this off here and on "Cancel"
    // keeps Enter in a text field from resetting or discarding anything.
    reset->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    connect(reset, &QPushButton::clicked, this, [this] { core::detach(showResetConfirmationDialog()); });
    connect(cancel, &QPushButton::clicked, this, &SettingsDialogWidget::closeRequested);
    connect(save, &QPushButton::clicked, this, &SettingsDialogWidget::validateAndSave);
    return buttons;
}

// Runs from the constructor and again after a reset. It replaces whatever is in the fields,
// including edits not yet saved.
void SettingsDialogWidget::reload()
{
    using core::SettingsManager;
    pattern_->setText(SettingsManager::getFirstFileGlobPattern().value_or(QString()));
    const auto width = SettingsManager::getMaxTabWidth();
    // A stored 300 appears as "300"; with no stored width the field stays empty and its
    // placeholder shows.
    tabWidth_->setText(width ? QString::number(*width) : QString());
    // The separator suits parsePriorityAttributes, which splits at the comma and trims the space,
    // so the list survives loading and saving.
    priority_->setText(SettingsManager::getPriorityAttributes().join(QStringLiteral(", ")));
    for (auto [box, value] : {std::pair{attributes_, SettingsManager::getIsAttributesShownInDatasetTile()},
                              std::pair{description_, SettingsManager::getIsDescriptionShownInDatasetTile()},
                              std::pair{track_, SettingsManager::getTrackLastFileViewed()},
                              std::pair{gallery_, SettingsManager::getGalleryImageFitContain()}}) {
        // After a reset the switches are already connected, and setChecked would emit toggled and
        // write each value straight back. The blocker lasts for one pass of the loop.
        const QSignalBlocker quiet(box);
        box->setChecked(value);
    }
    showError(patternError_, std::nullopt);
    showError(tabWidthError_, std::nullopt);
}

bool SettingsDialogWidget::validateAndSave()
{
    // Both checks run before either result is acted on, so two bad fields show their messages
    // together.
    const auto patternMessage = settings::validateFilePattern(pattern_->text());
    const auto widthMessage = settings::validateTabWidth(tabWidth_->text());
    showError(patternError_, patternMessage);
    showError(tabWidthError_, widthMessage);
    if (patternMessage || widthMessage) {
        // Let the dialog grow (up to its limit) for the messages instead of scrolling at once.
        if (QWidget* top = window(); top != this) {
            top->adjustSize();
        }
        return false;
    }
    // The dialog closes at once; the saving goes on without it.
    QCoro::Task<> saving = onSave();
    QPointer<SettingsDialogWidget> self(this);
    // The task and the pointer are passed as parameters because these live in the coroutine's
    // frame. Captures would die with the temporary lambda at the end of this statement, while the
    // coroutine may still be suspended.
    core::detach([](QCoro::Task<> task, QPointer<SettingsDialogWidget> widget) -> QCoro::Task<> {
        co_await std::move(task);
        // The guarded pointer turns null when the widget is destroyed, and then saved() is not
        // emitted. It is also skipped when a write throws, since the await above rethrows.
        if (widget) {
            emit widget->saved();
        }
    }(std::move(saving), self));
    // This does not wait for the writes, so a receiver must not take closeRequested as a sign that
    // they have finished; saved() serves for that.
    emit closeRequested();
    return true;
}

QCoro::Task<> SettingsDialogWidget::onSave()
{
    // Copies first: the widget may be gone before the writes end.
    QString pattern = pattern_->text();
    QString width = tabWidth_->text();
    QString priority = priority_->text();
    co_await settings::saveTextSettings(pattern, width, priority);
}

QCoro::Task<> SettingsDialogWidget::showResetConfirmationDialog()
{
    // The pointer is taken before the first suspension, because the widget may be closed while the
    // question is open or the reset is running.
    QPointer<SettingsDialogWidget> self(this);
    QString title = QStringLiteral("Reset all settings");
    QString text = settings::resetConfirmationText();
    QString yes = QStringLiteral("Reset");
    const bool confirmed = co_await admin::askConfirmation(this, title, text, yes);
    if (!confirmed) {
        co_return;
    }
    // Once confirmed, the reset goes ahead even if the widget is gone; only the refresh of the
    // form depends on it.
    co_await settings::resetAllSettings();
    if (self) {
        self->reload();
    }
}

// Nothing after the await touches a member, so no guarded pointer is needed here, unlike in the
// reset.
QCoro::Task<> SettingsDialogWidget::showClearConfirmationDialog()
{
    QString title = QStringLiteral("Confirm Clear Data");
    QString text = QStringLiteral("Are you sure you want to clear all data about last viewed files?");
    QString yes = QStringLiteral("Clear");
    const bool confirmed = co_await admin::askConfirmation(this, title, text, yes);
    if (confirmed) {
        // The clearing is started and not awaited, so this coroutine ends before the records are
        // necessarily gone. The tracking switch itself is left as it is.
        core::detach(core::StorageService::instance().clearLastViewed());
    }
}

}  // namespace sondrix::ui
