/*
 * Shows a dataset as an editable form and passes each edit on to a DatasetEditorController, which
 * holds the values and performs the save. Signals lead back: rowsChanged redraws the tag and
 * attribute rows from the controller, and stateChanged updates the buttons and the error line.
 * Saving runs as a detached coroutine that shares ownership of the controller, so it can finish
 * after the form is gone. Copying from another dataset also goes through the controller and asks
 * first when that is needed. The dialog class wraps the form, turning its close request into
 * accept and its Cancel button into reject.
 */
#include "ui/dataset_actions/dataset_editor.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/dataset_actions/copy_from_dialog.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/theme_roles.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui::browserpage {

using sondrix::browser::DatasetDBPtr;

namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::strong);
    return label;
}

QLabel* requiredMark(QWidget* parent)
{
    // The colour is written into the label's text when it is built, so a mark already on screen
    // keeps it until the rows are next rebuilt.
    auto* mark =
        new QLabel(QStringLiteral("<b style=\"color:%1\">*</b>").arg(roleColor(ColorRole::error).name()), parent);
    mark->setObjectName(QStringLiteral("requiredMark"));
    return mark;
}

QToolButton* deleteButton(const QString& tooltip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icons::IconProvider::named(QStringLiteral("delete")));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    return b;
}

// Runs one save and applies its outcome to the view while it is still there; onSaved runs in any case.
QCoro::Task<> runSave(std::shared_ptr<DatasetEditorController> controller, QPointer<DatasetEditorWidget> view,
                      QPointer<QWidget> anchor, std::function<void()> onSaved)
{
    // The coroutine's own shared pointer keeps the controller alive across this wait. The view and
    // the anchor may be destroyed meanwhile, which is why both are guarded pointers and are tested
    // only afterwards.
    const SaveOutcome outcome = co_await controller->save();
    if (outcome.ignored) {
        co_return;
    }
    if (outcome.callSaved && onSaved) {
        onSaved();
    }
    // The view is tested after onSaved(), since that callback may itself have led to the form's
    // destruction.
    if (outcome.close && view) {
        if (outcome.snackBar && anchor) {
            // The notice is attached to the window behind the dialog, because one shown on the
            // form would vanish with it.
            showTransientNotice(anchor, *outcome.snackBar);
        }
        emit view->closeRequested();
    }
}

}  // namespace

DatasetEditorWidget::DatasetEditorWidget(const AppServices& services, DatasetDBPtr dataset,
                                         std::function<void()> onSaved, QPointer<sondrix::browser::DsListNotifier> list,
                                         bool createMode, QWidget* parent)
    : QWidget(parent),
      controller_(std::make_shared<DatasetEditorController>(services, std::move(dataset), createMode)),
      onSaved_(std::move(onSaved)),
      list_(std::move(list))
{
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body_ = body;
    auto* layout = new QVBoxLayout(body);

    name_ = new QLineEdit(controller_->name(), body);
    name_->setObjectName(QStringLiteral("nameField"));
    name_->setPlaceholderText(QStringLiteral("Name"));
    // textEdited reports only the user's typing, so the setText() in rebuildRows() is not sent
    // back to the controller as an edit.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { controller_->setName(t); });
    connect(name_, &QLineEdit::returnPressed, this, &DatasetEditorWidget::startSave);
    layout->addWidget(name_);
    if (createMode) {
        name_->setFocus();
    }

    layout->addWidget(new QLabel(QStringLiteral("Description"), body));
    description_ = new QPlainTextEdit(controller_->description(), body);
    description_->setObjectName(QStringLiteral("descriptionField"));
    // Room for about three lines of text: a line spacing of 16 gives a limit of 60 pixels. Longer
    // descriptions scroll inside the field.
    description_->setMaximumHeight(description_->fontMetrics().lineSpacing() * 3 + 12);
    // A plain text edit has no signal for user edits alone. This one also fires when code sets the
    // text, so rebuildRows() blocks it while it does so.
    connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { controller_->setDescription(description_->toPlainText()); });
    layout->addWidget(description_);

    rows_ = new QWidget(body);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rows_);

    layout->addLayout(buildCopyRow(body));
    layout->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);

    buildFooter(outer);
    addSaveShortcuts();

    // The handlers touch the row container, the buttons and the error label, so they are connected
    // once these exist. The two direct calls below then draw the controller's initial state.
    connect(controller_.get(), &DatasetEditorController::rowsChanged, this, &DatasetEditorWidget::rebuildRows);
    connect(controller_.get(), &DatasetEditorController::stateChanged, this, &DatasetEditorWidget::refreshState);
    rebuildRows();
    refreshState();
}

QHBoxLayout* DatasetEditorWidget::buildCopyRow(QWidget* body)
{
    auto* copyRow = new QHBoxLayout();
    copyRow->addStretch();
    auto* copyLast = new QPushButton(QStringLiteral("Copy from last dataset"), body);
    copyLast->setFlat(true);
    connect(copyLast, &QPushButton::clicked, this, &DatasetEditorWidget::copyFromLast);
    auto* copyPick = new QPushButton(QStringLiteral("Copy from dataset…"), body);
    copyPick->setFlat(true);
    connect(copyPick, &QPushButton::clicked, this, &DatasetEditorWidget::copyFromPicked);
    copyRow->addWidget(copyLast);
    copyRow->addWidget(copyPick);
    copyRow->addStretch();
    return copyRow;
}

void DatasetEditorWidget::buildFooter(QVBoxLayout* outer)
{
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("errorMessage"));
    error_->setAlignment(Qt::AlignRight);
    error_->setStyleSheet(colorRule(ColorRole::error));
    error_->setWordWrap(true);
    error_->hide();
    outer->addWidget(error_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setFlat(true);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    // Push buttons in a dialog are auto-default and can be pressed by Return in a one-line field.
    // With both properties off, Save stays out of that role; from the keyboard, saving goes
    // through the name field or the shortcuts.
    save_->setDefault(false);
    save_->setAutoDefault(false);
    connect(save_, &QPushButton::clicked, this, &DatasetEditorWidget::startSave);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
}

void DatasetEditorWidget::addSaveShortcuts()
{
    // Return is the main key and Enter the one on the keypad, which Qt treats as different keys.
    // The modifier is needed because plain Return starts a new line in the description.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::META | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The window context makes the keys work whichever field of the dialog has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &DatasetEditorWidget::startSave);
    }
}

// Redraws every row instead of patching single ones, because the handlers of each row hold its
// index. After tag 1 of three is removed, the former tag 2 has to answer to index 1, and only
// newly built rows do.
void DatasetEditorWidget::rebuildRows()
{
    // A copy replaces name and description too.
    if (name_->text() != controller_->name()) {
        // Setting the name only when it differs leaves the cursor and the undo history alone in an
        // ordinary rebuild.
        name_->setText(controller_->name());
    }
    if (description_->toPlainText() != controller_->description()) {
        const QSignalBlocker block(description_);
        description_->setPlainText(controller_->description());
    }
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from the screen now, deleted once the event loop is back
            // Immediate deletion would be wrong here: the rebuild can be running inside the click
            // handler of a button that belongs to this very block.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are
        // released separately.
        delete item;
    }
    // All rows go into one block widget. The loop above then finds a single widget to remove, and
    // the nested row layouts go away with it.
    auto* block = new QWidget(rows_);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    addTagRows(block, layout);
    addAttributeRows(block, layout);
    if (!controller_->requiredKeys().isEmpty()) {
        auto* legend = new QHBoxLayout();
        legend->addWidget(requiredMark(block));
        legend->addWidget(new QLabel(QStringLiteral("Required by the scope schema"), block));
        legend->addStretch();
        layout->addLayout(legend);
    }
    const QString summary = schemaSummaryOf(*controller_->dataset());
    if (!summary.isEmpty()) {
        auto* label = new QLabel(summary, block);
        label->setObjectName(QStringLiteral("schemaSummary"));
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    rowsLayout_->addWidget(block);
    // New attribute rows: the window grows to show them, up to its limit.
    QTimer::singleShot(0, this, &DatasetEditorWidget::fitWindow);
}

void DatasetEditorWidget::addTagRows(QWidget* block, QVBoxLayout* layout)
{
    layout->addWidget(heading(QStringLiteral("Tags"), block));
    const QStringList& tags = controller_->tags();
    for (int i = 0; i < tags.size(); ++i) {
        auto* row = new QHBoxLayout();
        auto* field = new QLineEdit(tags[i], block);
        field->setObjectName(QStringLiteral("tagField"));
        field->setPlaceholderText(QStringLiteral("Tag ") + QString::number(i + 1));
        // Each edit goes to the controller by position. A rowsChanged sent in response would
        // replace the field being typed in and lose its focus and cursor.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& t) { controller_->setTag(i, t); });
        auto* remove = deleteButton(QStringLiteral("Remove Keyword"), block);
        connect(remove, &QToolButton::clicked, this, [this, i] { controller_->removeKeyword(i); });
        row->addWidget(field);
        row->addWidget(remove);
        layout->addLayout(row);
    }
    auto* addTag = new QPushButton(QStringLiteral("Add Tag"), block);
    addTag->setFlat(true);
    connect(addTag, &QPushButton::clicked, this, [this] { controller_->addKeyword(); });
    layout->addWidget(addTag, 0, Qt::AlignLeft);
}

void DatasetEditorWidget::addAttributeRows(QWidget* block, QVBoxLayout* layout)
{
    layout->addWidget(heading(QStringLiteral("Attributes"), block));
    const auto& pairs = controller_->attributes();
    for (int i = 0; i < int(pairs.size()); ++i) {
        const auto& [key, value] = pairs[size_t(i)];
        const bool required = controller_->isRequired(key);
        auto* row = new QHBoxLayout();
        auto* keyField = new QLineEdit(key, block);
        keyField->setObjectName(QStringLiteral("keyField"));
        keyField->setPlaceholderText(QStringLiteral("Key"));
        // The key of a required attribute stays readable and can be copied, but only its value can
        // be edited.
        keyField->setReadOnly(required);
        // Besides the index, the controller gets the key this row was drawn with, which stays the
        // same while the user types. For a row drawn as "temp", typing "20" at the end sends
        // setKey(i, "temp", "temp2") and then setKey(i, "temp", "temp20").
        connect(keyField, &QLineEdit::textEdited, this,
                [this, i, drawn = key](const QString& t) { controller_->setKey(i, drawn, t); });
        auto* valueField = new QLineEdit(value, block);
        valueField->setObjectName(QStringLiteral("valueField"));
        valueField->setPlaceholderText(QStringLiteral("Value"));
        connect(valueField, &QLineEdit::textEdited, this, [this, i](const QString& t) { controller_->setValue(i, t); });
        row->addWidget(keyField);
        if (required) {
            row->addWidget(requiredMark(block));
        }
        row->addWidget(valueField);
        auto* remove = deleteButton(QStringLiteral("Remove Attribute"), block);
        if (required) {
            // Keeps the columns aligned with the removable rows.
            remove->setEnabled(false);
            QSizePolicy keep = remove->sizePolicy();
            // A layout normally gives the space of a hidden widget to its neighbours, which would
            // make the value field of a required row wider than the others.
            keep.setRetainSizeWhenHidden(true);
            remove->setSizePolicy(keep);
            remove->hide();
        } else {
            connect(remove, &QToolButton::clicked, this, [this, i] { controller_->removeAttribute(i); });
        }
        row->addWidget(remove);
        layout->addLayout(row);
    }
    auto* addAttribute = new QPushButton(QStringLiteral("Add Attribute"), block);
    addAttribute->setFlat(true);
    connect(addAttribute, &QPushButton::clicked, this, [this] { controller_->addAttribute(); });
    layout->addWidget(addAttribute, 0, Qt::AlignLeft);
}

QSize DatasetEditorWidget::sizeHint() const
{
    // The layout's own hint counts the scroll area at its small default: count the whole form instead.
    QSize hint = QWidget::sizeHint();
    const QSize body = body_->sizeHint();
    // Swaps the scroll area's share of the height for that of the whole form. With a layout hint
    // of 300, of which the scroll area has 200, a form of 600 and no frame, the result is 300 +
    // 600 - 200 = 700.
    hint.rheight() += body.height() - scroll_->sizeHint().height() + 2 * scroll_->frameWidth();
    const int scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
    // Space for the vertical scroll bar is included up front, so its appearance in a limited
    // window does not squeeze the rows. The class limits apply last.
    hint.setWidth(std::clamp(std::max(hint.width(), body.width() + scrollBar), kMinWidth, kMaxWidth));
    return hint;
}

// Runs before the dialog is first shown and again, through the event loop, after each rebuild of
// the rows.
void DatasetEditorWidget::fitWindow()
{
    QWidget* w = window();
    // A form that is itself the top-level window is left at its size; only a surrounding window is
    // resized.
    if (w == this) {
        return;
    }
    int limit = 0;
    if (QWidget* over = w->parentWidget()) {
        // At most nine tenths of the parent window's height, or of the usable screen without a
        // parent: 1000 gives 900. If neither is known, the limit stays 0, which means none.
        limit = over->window()->height() * 9 / 10;
    } else if (const QScreen* screen = w->screen()) {
        limit = screen->availableGeometry().height() * 9 / 10;
    }
    // The rows sit in a scroll area, which keeps its layouts apart: settle them now, from the rows outwards,
    // so that the window's layout sees the form's new size.
    for (QWidget* inner : {rows_, body_}) {
        inner->layout()->activate();
        inner->updateGeometry();
    }
    scroll_->updateGeometry();
    updateGeometry();
    const QSize wanted = w->layout() ? w->layout()->totalSizeHint() : sizeHint();
    int height = limit > 0 ? std::min(wanted.height(), limit) : wanted.height();
    int width = wanted.width();
    if (w->isVisible()) {
        // A visible window only grows, so removing rows does not make it jump and a size chosen by
        // the user is kept. This comes after the limit on purpose: a window already 950 high stays
        // so under a limit of 900.
        height = std::max(height, w->height());
        width = std::max(width, w->width());
    }
    w->resize(width, height);
}

void DatasetEditorWidget::refreshState()
{
    const bool saving = controller_->saving();
    save_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("…") : QStringLiteral("Save"));
    const auto& message = controller_->errorMessage();
    error_->setText(message.value_or(QString()));
    // Without a message the label is hidden and takes no room in the layout.
    error_->setVisible(message.has_value());
}

void DatasetEditorWidget::startSave()
{
    // Disabling the Save button does not stop the shortcuts or Return in the name field, so a
    // second start during a save is turned away here.
    if (controller_->saving()) {
        return;
    }
    // Everything the save needs is passed by value or as a guarded pointer, nothing through this
    // object. The notice anchor is the parent of the form's window; it is null for a window
    // without a parent, and the notice is then left out.
    core::detach(runSave(controller_, QPointer<DatasetEditorWidget>(this), QPointer<QWidget>(window()->parentWidget()),
                         onSaved_));
}

void DatasetEditorWidget::copyFromLast()
{
    // The list may have been destroyed while the form was open. That case ends in the same notice
    // as a list without another dataset.
    const DatasetDBPtr source = list_ ? list_->getMostRecentOtherDataset(*controller_->dataset()) : nullptr;
    if (!source) {
        showTransientNotice(this, QStringLiteral("No other dataset to copy from."), 4000);
        return;
    }
    copyFrom(source);
}

void DatasetEditorWidget::copyFromPicked()
{
    QPointer<DatasetEditorWidget> self(this);
    showCopyFromDatasetDialog(this, [self](DatasetDBPtr picked) {
        // The answer comes later, when this form may be gone, and is null if the user left the
        // dialog without a choice.
        if (self && picked) {
            self->copyFrom(picked);
        }
    });
}

void DatasetEditorWidget::copyFrom(const DatasetDBPtr& source)
{
    if (!controller_->needsCopyConfirmation()) {
        controller_->applyCopyFrom(*source);
        return;
    }
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("confirmDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(QStringLiteral("This action will override the current attributes."));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* go = box->addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    QPointer<DatasetEditorWidget> self(this);
    // The box does not block, so the copy happens in this handler. Capturing the shared pointer
    // keeps the source dataset alive until the user answers, and any button other than Continue
    // leaves the form as it is.
    connect(box, &QMessageBox::buttonClicked, this, [self, go, source](QAbstractButton* clicked) {
        if (self && clicked == go) {
            self->controller_->applyCopyFrom(*source);
        }
    });
    box->open();
}

DatasetEditorDialog::DatasetEditorDialog(const AppServices& services, DatasetDBPtr dataset,
                                         std::function<void()> onSaved, QPointer<sondrix::browser::DsListNotifier> list,
                                         bool createMode, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("datasetEditorDialog"));
    // The title reads the dataset's name before the pointer is moved into the editor below, so
    // these steps cannot be swapped. When editing, the dataset must not be null.
    setWindowTitle(createMode ? QStringLiteral("Create dataset") : QStringLiteral("Edit dataset: ") + dataset->name);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    editor_ =
        new DatasetEditorWidget(services, std::move(dataset), std::move(onSaved), std::move(list), createMode, this);
    layout->addWidget(editor_);
    connect(editor_, &DatasetEditorWidget::closeRequested, this, &QDialog::accept);
    connect(editor_->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
    // A press outside the dialog discards the edits, as "Cancel" does.
    closeOnClickOutside(this);
}

DatasetEditorDialog* showEditDsDialog(const AppServices& services, QWidget* context, DatasetDBPtr dataset,
                                      std::function<void()> onSaved, QPointer<sondrix::browser::DsListNotifier> list,
                                      bool createMode)
{
    // The top-level window of the context becomes the parent, which serves fitWindow() as the
    // measure for the height limit and the save as the anchor for its notice.
    auto* dialog = new DatasetEditorDialog(services, std::move(dataset), std::move(onSaved), std::move(list),
                                           createMode, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Sizing comes before open(): the dialog is still hidden, so it takes the wanted size exactly
    // instead of only growing from its current one.
    dialog->editor()->fitWindow();
    dialog->open();
    if (createMode) {
        dialog->editor()->nameField()->setFocus();
    }
    return dialog;
}

}  // namespace sondrix::ui::browserpage
