/*
 * Shows the schemas as a list page and edits one of them in a dialog. The page hands its loader,
 * order and row callbacks to an AdminList, and opens the same dialog for a row or for a new
 * schema. In the dialog, attribute edits go straight into the `schema_` model, and each change of
 * structure throws the attribute forms away and builds them again from that model. Submitting
 * reads the name and description from their fields and passes them with the model to submitSchema,
 * then calls back so that the page can fetch the list again. The network steps are coroutines that
 * may outlast the dialog.
 */
#include "ui/admin/schema_admin.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "core/uncaught_errors.h"
#include "ui/admin/admin_widgets.h"
#include "ui/admin/dialog_actions.h"
#include "ui/admin/list_page.h"
#include "ui/admin/page_parts.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::admin {

// One width for each header text given to buildListPage and each cell of schemaCells, in the same
// order; a column has to be added or removed in all three places.
std::vector<int> schemaColumnWidths()
{
    return {100, 200, 100, 100};
}

QStringList schemaCells(const rest::SchemaReadV3& schema)
{
    // A schema without a description gets an empty cell, so the dates stay under their own
    // headers.
    return {schema->name, schema->description.value_or(QString()), formatUtc(schema->created),
            formatUtc(schema->modified)};
}

SchemaManagementPage::SchemaManagementPage(const AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      list_(
          [api = services.api]() -> QCoro::Task<std::vector<rest::SchemaReadV3>> {
              // The loader captures only the api and not the page, so it does not depend on
              // `this`.
              co_return co_await api->getSchemas();
          },
          [](const rest::SchemaReadV3&, const QString&) { return true; },
          [](const rest::SchemaReadV3& a, const rest::SchemaReadV3& b) {
              // Descending order: a schema modified at 2000 sorts before one modified at 1000.
              return a->modified.microsSinceEpoch() > b->modified.microsSinceEpoch();
          },
          QStringLiteral("Error fetching schemas: "))
{
    setObjectName(QStringLiteral("SchemaManagementPage"));
    auto parts =
        buildListPage(this, QString(), {"Name", "Description", "Created", "Modified"}, schemaColumnWidths(), false);
    parts.add->setText(QStringLiteral("Add new schema"));
    setAdminIcon(parts.add, AdminIcon::add);
    parts.add->setFont(font());
    // The part is declared as a QAbstractButton, which has no button style, hence the cast. With
    // the text-only style the button shows its words and not the icon.
    if (auto* tool = qobject_cast<QToolButton*>(parts.add)) {
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // showList reads both members, so they are filled before it is handed over as a callback.
    view_ = parts.view;
    widths_ = parts.widths;
    connectListPage<rest::SchemaReadV3>(
        this, parts, list_, whileAlive(this, &SchemaManagementPage::updateSchemaList),
        [this](std::optional<rest::SchemaReadV3> item) { openItem(std::move(item)); }, [this] { showList(); });
}

// An empty `item` opens the dialog for a new schema; otherwise it edits the given one.
void SchemaManagementPage::openItem(std::optional<rest::SchemaReadV3> item)
{
    openSchemaDialog(services_, this, whileAlive(this, &SchemaManagementPage::updateSchemaList), std::move(item));
}

void SchemaManagementPage::updateSchemaList()
{
    // Starts the refresh and returns at once; the result is not awaited here.
    core::detach(list_.refresh());
}

void SchemaManagementPage::showList()
{
    // The rows reuse openItem, so clicking a row and pressing the add button end in the same
    // dialog code.
    const ListPageRows<rest::SchemaReadV3> rows{
        schemaCells, [this](std::optional<rest::SchemaReadV3> item) { openItem(std::move(item)); }};
    showAdminList(this, view_, list_, QStringLiteral("Error: ") + list_.errorText(), widths_, rows);
}

namespace {
// A value field of the accepted-values editor: Enter inserts an empty value after it.
class ValueField : public QLineEdit {
public:
    ValueField(const QString& text, std::function<void()> onEnter, QWidget* parent)
        : QLineEdit(text, parent), onEnter_(std::move(onEnter))
    {
    }

protected:
    // Return is the main key and Enter the one on the keypad. Neither is passed to the base class,
    // so the event stays accepted and does not travel up to the dialog, where Enter would press
    // the default button.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            onEnter_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> onEnter_;
};
}  // namespace

// Without `schemaRead` the dialog creates a schema, otherwise it edits that one; this decides the
// title, the initial values, the delete button and, later, which request is sent. The steps depend
// on each other: the model must exist before buildForm reads it, and buildForm must have made the
// attribute layout before rebuild fills it.
SchemaDialog::SchemaDialog(const AppServices& services, std::optional<rest::SchemaReadV3> schemaRead,
                           std::function<void()> onSubmitted, QWidget* parent)
    : QDialog(parent), services_(services), schemaRead_(std::move(schemaRead)), onSubmitted_(std::move(onSubmitted))
{
    setObjectName(QStringLiteral("schemaDialog"));
    schema_ = schemaRead_ ? schemaFromSchemaRead(*schemaRead_) : Schema{};
    // The rest of the class dereferences `attributes` without a check, so it has to hold a list
    // from here on, even an empty one.
    if (!schema_.attributes) {
        schema_.attributes.emplace();
    }
    const QString title =
        schemaRead_ ? QStringLiteral("Edit Schema: ") + (*schemaRead_)->name : QStringLiteral("Add New Schema");
    setWindowTitle(title);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    // The title contains the schema's name, which must appear as typed and not be read as markup.
    heading->setTextFormat(Qt::PlainText);
    setTextRole(heading, TextRole::sectionTitle);
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QWidget* form = buildForm(scroll);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // The empty text for a new schema leaves out the delete button, so `delete_` is null in that
    // case.
    const DialogButtons buttons = addDialogButtons(
        outer, this, schemaRead_ ? QStringLiteral("Delete Schema") : QString(), 0,
        [this] { core::detach(onDeleteClicked()); }, [this] { core::detach(onSubmitClicked()); });
    delete_ = buttons.remove;
    submit_ = buttons.submit;
    resize(560, 700);
    rebuild();
}

// Creates the fixed part of the form. The name and description stay in their fields until
// onSubmitClicked reads them, whereas the restriction box writes to `schema_` as soon as it is
// toggled.
QWidget* SchemaDialog::buildForm(QWidget* scroll)
{
    auto* form = new QWidget(scroll);
    auto* layout = new QVBoxLayout(form);
    name_ = new QLineEdit(schemaRead_ ? (*schemaRead_)->name : QString(), form);
    name_->setObjectName(QStringLiteral("schemaName"));
    name_->setPlaceholderText(QStringLiteral("Name"));
    layout->addWidget(name_);
    layout->addWidget(new QLabel(QStringLiteral("Description"), form));
    description_ = new QPlainTextEdit(schemaRead_ ? (*schemaRead_)->description.value_or(QString()) : QString(), form);
    description_->setObjectName(QStringLiteral("schemaDescription"));
    // Room for about three lines: with a line spacing of 17 the limit is 3 * 17 + 16 = 67 pixels.
    description_->setMaximumHeight(fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(description_);
    auto* restrictRow = new QHBoxLayout;
    restrict_ = new QCheckBox(QStringLiteral("Restrict attributes"), form);
    restrict_->setObjectName(QStringLiteral("restrictAttributes"));
    // Set before the signal is connected, so the initial state does not trigger the handler.
    restrict_->setChecked(schema_.restrictAttributes);
    connect(restrict_, &QCheckBox::toggled, this, [this](bool on) { schema_.restrictAttributes = on; });
    restrictRow->addWidget(restrict_);
    QWidget* info = adminIconLabel(AdminIcon::info, form);
    info->setToolTip(QStringLiteral("Only allow the attributes specified below"));
    restrictRow->addWidget(info);
    restrictRow->addStretch();
    layout->addLayout(restrictRow);
    // A separate container for the attribute forms, so rebuild can empty it without touching the
    // other fields or the "New Attribute" button.
    attributes_ = new QWidget(form);
    attributeLayout_ = new QVBoxLayout(attributes_);
    attributeLayout_->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(attributes_);
    newAttribute_ = new QPushButton(QStringLiteral(" New Attribute"), form);
    newAttribute_->setObjectName(QStringLiteral("newAttribute"));
    newAttribute_->setFlat(true);
    setAdminIcon(newAttribute_, AdminIcon::add);
    connect(newAttribute_, &QPushButton::clicked, this, [this] {
        schema_.attributes->push_back(Attribute{});
        rebuild();
    });
    layout->addWidget(newAttribute_, 0, Qt::AlignLeft);
    layout->addStretch();
    return form;
}

// Discards all attribute forms and creates them again, which also renews the indexes their
// handlers have captured. No typing is lost, because each edit has already been written to the
// model.
void SchemaDialog::rebuild()
{
    clearLayout(attributeLayout_);
    for (int i = 0; i < int(schema_.attributes->size()); ++i) {
        attributeLayout_->addWidget(buildAttributeForm(i));
    }
}

// Builds the form of one attribute. The handlers capture `index` and look the attribute up again
// each time, because adding an attribute can move the vector's elements and leave a stored
// reference dangling; `a` is used only while the form is being built.
QWidget* SchemaDialog::buildAttributeForm(int index)
{
    auto* box = new QFrame(attributes_);
    box->setObjectName(QStringLiteral("attributeForm"));
    auto* layout = new QVBoxLayout(box);
    Attribute& a = (*schema_.attributes)[std::size_t(index)];
    addAttributeHeader(box, layout, index);

    auto* required = new QCheckBox(QStringLiteral("Is required"), box);
    required->setObjectName(QStringLiteral("isRequired"));
    required->setChecked(a.isRequired);
    connect(required, &QCheckBox::toggled, this,
            [this, index](bool on) { (*schema_.attributes)[std::size_t(index)].isRequired = on; });
    layout->addWidget(required);

    auto* accepted = new QCheckBox(QStringLiteral("Accepted values"), box);
    accepted->setObjectName(QStringLiteral("acceptedValues"));
    accepted->setChecked(a.hasAcceptedValues);
    // The two restrictions exclude each other, so ticking this one clears the regex flag. Only the
    // flag changes: the pattern text stays in the model and shows again if the user switches back
    // before closing the dialog.
    connect(accepted, &QCheckBox::toggled, this, [this, index](bool on) {
        Attribute& at = (*schema_.attributes)[std::size_t(index)];
        at.hasAcceptedValues = on;
        if (on) {
            at.hasRegexValidation = false;
        }
        // Rebuilding removes this very checkbox, so it waits until the signal has been handled and
        // control is back in the event loop. With `this` as the context, the call is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    layout->addWidget(accepted);
    if (a.hasAcceptedValues) {
        addAcceptedValueFields(box, layout, index);
    }

    auto* regex = new QCheckBox(QStringLiteral("Regex validation"), box);
    regex->setObjectName(QStringLiteral("regexValidation"));
    regex->setChecked(a.hasRegexValidation);
    // The counterpart of the accepted-values handler: it clears the other flag, keeps the other
    // data and postpones the rebuild for the same reason.
    connect(regex, &QCheckBox::toggled, this, [this, index](bool on) {
        Attribute& at = (*schema_.attributes)[std::size_t(index)];
        at.hasRegexValidation = on;
        if (on) {
            at.hasAcceptedValues = false;
        }
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    layout->addWidget(regex);
    if (a.hasRegexValidation) {
        addRegexPattern(box, layout, index);
    }
    return box;
}

void SchemaDialog::addAttributeHeader(QFrame* box, QVBoxLayout* layout, int index)
{
    Attribute& a = (*schema_.attributes)[std::size_t(index)];
    auto* top = new QHBoxLayout;
    auto* name = new QLineEdit(a.name, box);
    name->setObjectName(QStringLiteral("attributeName"));
    name->setPlaceholderText(QStringLiteral("Attribute Name"));
    name->setFrame(false);
    // textEdited fires for the user's typing only, not when code sets the text.
    connect(name, &QLineEdit::textEdited, this,
            [this, index](const QString& t) { (*schema_.attributes)[std::size_t(index)].name = t; });
    top->addWidget(name, 1);
    auto* remove = new QToolButton(box);
    remove->setObjectName(QStringLiteral("deleteAttribute"));
    remove->setToolTip(QStringLiteral("Delete attribute"));
    setAdminIcon(remove, AdminIcon::remove);
    connect(remove, &QToolButton::clicked, this, [this, index] {
        // The later attributes move down by one, so with three attributes, deleting index 1 turns
        // index 2 into 1. The handlers of the remaining forms then hold outdated indexes, which is
        // why the rebuild follows directly.
        schema_.attributes->erase(schema_.attributes->begin() + index);
        rebuild();
    });
    top->addWidget(remove);
    layout->addLayout(top);
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
}

void SchemaDialog::addAcceptedValueFields(QFrame* box, QVBoxLayout* layout, int index)
{
    Attribute& a = (*schema_.attributes)[std::size_t(index)];
    // This tidies the list in the model itself, so that position `v` of a field below is also its
    // position in the model.
    prepareAcceptedValues(a);
    const QStringList values = *a.acceptedValues;
    for (int v = 0; v < int(values.size()); ++v) {
        auto* field = new ValueField(
            values[v],
            [this, index, v] {
                auto& list = *(*schema_.attributes)[std::size_t(index)].acceptedValues;
                // Pressing Enter in the first field of "a", "b" gives "a", "", "b". The rebuild is
                // postponed because the field is still inside its own key handler.
                list.insert(v + 1, QString());
                QTimer::singleShot(0, this, [this] { rebuild(); });
            },
            box);
        field->setObjectName(QStringLiteral("acceptedValue"));
        field->setPlaceholderText(QStringLiteral("Default value"));
        field->setMaximumWidth(300);
        connect(field, &QLineEdit::textEdited, this, [this, index, v](const QString& t) {
            auto& list = *(*schema_.attributes)[std::size_t(index)].acceptedValues;
            // Writes only if the position still exists in the model's list.
            if (v < list.size()) {
                list[v] = t;
            }
        });
        layout->addWidget(field);
        // prepareAcceptedValues leaves at most one blank value, so one field per attribute asks
        // for the focus. It does so from the event loop, once the form has been put in place, and
        // the request lapses if the field is deleted before that.
        if (values[v].isEmpty()) {
            QTimer::singleShot(0, field, [field] { field->setFocus(); });
        }
    }
}

void SchemaDialog::addRegexPattern(QFrame* box, QVBoxLayout* layout, int index)
{
    Attribute& a = (*schema_.attributes)[std::size_t(index)];
    auto* pattern = new QLineEdit(a.regexValidation.value_or(QString()), box);
    pattern->setObjectName(QStringLiteral("regexPattern"));
    pattern->setPlaceholderText(QStringLiteral("Regex pattern"));
    // Clearing the field stores an empty string rather than no value; cleanupAttributes treats
    // both as no pattern.
    connect(pattern, &QLineEdit::textEdited, this,
            [this, index](const QString& t) { (*schema_.attributes)[std::size_t(index)].regexValidation = t; });
    auto* indent = new QHBoxLayout;
    indent->addSpacing(16);
    indent->addWidget(pattern);
    layout->addLayout(indent);
}

// The dialog can be closed, and so deleted, while the request is running. What is needed
// afterwards is therefore copied into locals first, and members are touched again only if `self`
// is still set.
QCoro::Task<> SchemaDialog::onSubmitClicked()
{
    QPointer<SchemaDialog> self(this);
    auto onSubmitted = onSubmitted_;
    // Keeps a second click from sending the schema again while the first request is under way.
    submit_->setEnabled(false);
    const std::optional<QString> uuid = schemaRead_ ? std::optional<QString>((*schemaRead_)->uuid) : std::nullopt;
    const AppServices services = services_;
    const QString name = name_->text();
    const QString description = description_->toPlainText();
    // `schema_` goes in by reference, and submitSchema finishes with it before its first co_await,
    // so the request itself does not depend on the dialog. The clean-up it performs does change
    // the model seen here.
    const auto message = co_await submitSchema(services, schema_, name, description, uuid);
    if (self) {
        submit_->setEnabled(true);
        if (!message) {
            self->accept();
        } else {
            showSnackBar(self, *message);
            // After a failure the dialog stays open, but the model may have lost blank or repeated
            // values in the clean-up, so the forms are brought back in line with it.
            rebuild();
        }
    }
    // Runs after a failure as well as a success, and even if the dialog is gone.
    if (onSubmitted) {
        onSubmitted();
    }
}

// Reachable only from the delete button, which exists only when `schemaRead_` has a value; that is
// why it is dereferenced unchecked.
QCoro::Task<> SchemaDialog::onDeleteClicked()
{
    const QString name = (*schemaRead_)->name;
    const QString uuid = (*schemaRead_)->uuid;
    const DeleteTexts texts{QStringLiteral("Delete schema: ") + name,
                            QStringLiteral("This action will permanently delete the schema."),
                            QStringLiteral("Schema deleted successfully"), QStringLiteral("Failed to delete schema: ")};
    // Captures copies and not `this`, so the call does not need the dialog.
    const DialogCall call = [services = services_, uuid] { return deleteSchema(services, uuid); };
    const std::function<void()> onDone = onSubmitted_;
    co_await runDialogDelete(this, delete_, texts, call, onDone);
}

void openSchemaDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                      std::optional<rest::SchemaReadV3> schema)
{
    auto* dialog = new SchemaDialog(services, std::move(schema), std::move(onSubmitted), context);
    // open() returns at once, so nobody here is left to delete the dialog; it deletes itself when
    // it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui::admin
