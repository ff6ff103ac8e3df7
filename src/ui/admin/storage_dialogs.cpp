/*
 * Builds two modal administration dialogs, one that creates a bucket in a given storage resource
 * and one that registers a new storage resource. In both, a click on the action button starts a
 * detached coroutine that checks the input, shows rule violations under the fields and calls the
 * server only when the input passes. Input is copied before the call, so the request does not read
 * the widgets while it runs. The bucket dialog hands the call and its outcome to runDialogSubmit,
 * while the resource dialog handles the busy state, success and failure itself. The open functions
 * at the end create the dialogs on the heap and return without waiting for them to close.
 */
#include "ui/admin/storage_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "client/api_client.h"
#include "client/app_exception.h"
#include "core/uncaught_errors.h"
#include "ui/admin/admin_cells.h"
#include "ui/admin/admin_widgets.h"
#include "ui/admin/dialog_actions.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::admin {

namespace {
// The label starts hidden, so it takes no room in the layout until showError reveals it. Plain
// text format keeps markup in a message from being rendered.
QLabel* errorLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(colorRule(ColorRole::error));
    label->hide();
    return label;
}

// Having a value is what decides visibility: nullopt clears and hides the label, so one call both
// reports a new error and removes an old one.
void showError(QLabel* label, const std::optional<QString>& text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::sectionTitle);
    return label;
}

// Tests isHidden rather than isVisible because a child of a dialog that is not yet on screen is
// not visible, even when its error has been set. isHidden looks only at the label's own state.
QString shownText(const QLabel* label)
{
    return label->isHidden() ? QString() : label->text();
}
}  // namespace

// Returns the first broken rule, or nullopt for a valid name, so the order of the checks decides
// the message. "ab" fails on length, "My-data" on the capital letter, "a--b" passes both and fails
// on the double dash, and "-abc" gets as far as the last check.
std::optional<QString> bucketNameError(const QString& name)
{
    if (name.isEmpty()) {
        return QStringLiteral("Please enter a bucket name");
    }
    if (name.size() < 3 || name.size() > 63) {
        return QStringLiteral("Bucket name must be 3-63 characters long");
    }
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9-]+$"));
    if (!pattern.match(name).hasMatch()) {
        return QStringLiteral("Use only lowercase letters, numbers, and dashes");
    }
    if (name.contains(QLatin1String("--"))) {
        return QStringLiteral("Double dashes are not allowed");
    }
    if (name.startsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('-'))) {
        return QStringLiteral("Bucket name cannot start or end with a dash");
    }
    return std::nullopt;
}

// Both bounds are inclusive: 4 characters fail, 5 and 100 pass, 101 fail. The length is that of a
// QString, which counts UTF-16 units, so a character outside the basic plane counts as two.
std::optional<QString> resourceNameError(const QString& name)
{
    if (name.isEmpty()) {
        return QStringLiteral("Please enter a name");
    }
    if (name.size() < 5 || name.size() > 100) {
        return QStringLiteral("Name must be between 5 and 100 characters");
    }
    return std::nullopt;
}

NewBucketDialog::NewBucketDialog(const AppServices& services, std::function<void()> onSubmitted,
                                 rest::S3ResourceRead resource, QWidget* parent)
    : QDialog(parent), services_(services), onSubmitted_(std::move(onSubmitted)), resource_(std::move(resource))
{
    setObjectName(QStringLiteral("newBucketDialog"));
    setWindowTitle(QStringLiteral("Create New Bucket"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel(windowTitle(), this));
    auto* selected = new QLabel(QStringLiteral("Selected Resource: ") + resource_->name, this);
    // The resource name is data, so it must not be interpreted as rich text.
    selected->setTextFormat(Qt::PlainText);
    layout->addWidget(selected);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("bucketName"));
    name_->setPlaceholderText(QStringLiteral("Bucket Name"));
    layout->addWidget(new QLabel(QStringLiteral("Bucket Name"), this));
    layout->addWidget(name_);
    nameError_ = errorLabel(this, QStringLiteral("bucketNameError"));
    layout->addWidget(nameError_);
    auto* row = new QHBoxLayout;
    public_ = new QCheckBox(QStringLiteral("Is Public"), this);
    row->addWidget(public_);
    QWidget* info = adminIconLabel(AdminIcon::info, this);
    info->setToolTip(
        QStringLiteral("Public buckets can be used by all members of the organization for storing data. \nNote that "
                       "this does not grant access to the data themselves, it only allows other scope admins to "
                       "assign a scope to this bucket."));
    row->addWidget(info);
    row->addStretch();
    layout->addLayout(row);
    error_ = errorLabel(this, QStringLiteral("errorMessage"));
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // ActionRole does not trigger the box's accepted signal; the click only starts create(), and
    // the dialog stays open while the call runs.
    create_ = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::ActionRole);
    create_->setObjectName(QStringLiteral("createButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, [this] { core::detach(create()); });
    layout->addWidget(buttons);
}

QString NewBucketDialog::nameError() const
{
    return shownText(nameError_);
}

QString NewBucketDialog::errorMessage() const
{
    return shownText(error_);
}

// Stops at a broken name rule before anything is sent. When the name is valid, the same showError
// call receives nullopt and removes the message of an earlier attempt.
QCoro::Task<> NewBucketDialog::create()
{
    const auto rule = bucketNameError(name_->text());
    showError(nameError_, rule);
    if (rule) {
        co_return;
    }
    const QString name = name_->text();
    const bool isPublic = public_->isChecked();
    const QString resourceUuid = resource_->resourceUuid;
    // Captures copies of the API handle and the input rather than the dialog, so the request
    // itself does not depend on the widgets.
    const DialogCall call = [api = services_.api, name, isPublic, resourceUuid] {
        client::ApiAction action = [=]() -> QCoro::Task<> {
            co_await api->createS3Bucket(name, isPublic, resourceUuid);
        };
        return client::runApiAction(std::move(action), QStringLiteral("create the bucket"));
    };
    const std::function<void()> onDone = onSubmitted_;
    const std::function<void(const QString&)> onFailure = [this](const QString& message) {
        showError(error_, message);
    };
    co_await runDialogSubmit(this, create_, call, onDone, onFailure);
}

// The fields sit in a scroll area, while the title and the buttons are added to the outer layout
// and so stay in view when the form scrolls.
ResourceDialog::ResourceDialog(const AppServices& services, std::function<void()> onSubmitted, QWidget* parent)
    : QDialog(parent), services_(services), onSubmitted_(std::move(onSubmitted))
{
    setObjectName(QStringLiteral("resourceDialog"));
    setWindowTitle(QStringLiteral("Create a resource"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(titleLabel(windowTitle(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* layout = new QVBoxLayout(form);
    // The label text is also the edit's object name, and field(), fieldError(), validate() and
    // buildBody() look fields up by it. A label changed here must be changed there too: field()
    // would otherwise return null, which buildBody() dereferences.
    auto addField = [&](const QString& label, bool masked) {
        layout->addWidget(new QLabel(label, form));
        auto* edit = new QLineEdit(form);
        edit->setObjectName(label);
        if (masked) {
            edit->setEchoMode(QLineEdit::Password);
        }
        layout->addWidget(edit);
        auto* error = errorLabel(form, label + QStringLiteral(" error"));
        layout->addWidget(error);
        fields_.append({edit, error});
    };
    addField(QStringLiteral("Name"), false);
    layout->addWidget(new QLabel(QStringLiteral("Object Store Type"), form));
    type_ = new QComboBox(form);
    type_->setObjectName(QStringLiteral("objectStoreType"));
    for (const auto& entry : rest::EnumInfo<rest::ObjectStoreType>::kEntries) {
        // The enum value travels as item data, and buildBody() casts it back, so the order of the
        // entries in the list has no effect on what is sent.
        type_->addItem(QString::fromLatin1(entry.name), int(entry.value));
    }
    type_->setCurrentIndex(0);
    layout->addWidget(type_);
    addField(QStringLiteral("Endpoint"), false);
    addField(QStringLiteral("Region (Optional)"), false);
    addField(QStringLiteral("Access Key"), false);
    addField(QStringLiteral("Secret Key"), true);
    public_ = new QCheckBox(QStringLiteral("Public"), form);
    layout->addWidget(public_);
    error_ = errorLabel(form, QStringLiteral("errorMessage"));
    layout->addWidget(error_);
    layout->addStretch();
    scroll->setWidget(form);
    outer->addWidget(scroll);
    outer->addWidget(buildButtons());
    resize(460, 560);
}

QDialogButtonBox* ResourceDialog::buildButtons()
{
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    submit_ = buttons->addButton(QStringLiteral("Submit"), QDialogButtonBox::ActionRole);
    submit_->setObjectName(QStringLiteral("submitButton"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    busy_ = new ButtonBusyIndicator(submit_);
    connect(submit_, &QPushButton::clicked, this, [this] { core::detach(handleSubmit()); });
    return buttons;
}

// Returns null for an unknown label. The type list and the check box are not in fields_, so they
// can't be found this way.
QLineEdit* ResourceDialog::field(const QString& label) const
{
    for (const auto& [edit, error] : fields_) {
        if (edit->objectName() == label) {
            return edit;
        }
    }
    return nullptr;
}

QString ResourceDialog::fieldError(const QString& label) const
{
    for (const auto& [edit, error] : fields_) {
        if (edit->objectName() == label) {
            return shownText(error);
        }
    }
    return {};
}

QString ResourceDialog::errorMessage() const
{
    return shownText(error_);
}

// Visits every field even after a failure, so all broken rules show at once and corrected fields
// lose their message. With an empty endpoint and an empty access key, both errors appear and the
// result is false. The region has no rule, so it never blocks submission.
bool ResourceDialog::validate()
{
    bool ok = true;
    for (const auto& [edit, error] : fields_) {
        const QString label = edit->objectName();
        const QString text = edit->text();
        std::optional<QString> rule;
        if (label == QLatin1String("Name")) {
            rule = resourceNameError(text);
        } else if (label == QLatin1String("Endpoint") && text.isEmpty()) {
            rule = QStringLiteral("Please enter an endpoint");
        } else if (label == QLatin1String("Access Key") && text.isEmpty()) {
            rule = QStringLiteral("Please enter an access key");
        } else if (label == QLatin1String("Secret Key") && text.isEmpty()) {
            rule = QStringLiteral("Please enter a secret key");
        }
        showError(error, rule);
        ok = ok && !rule;
    }
    return ok;
}

rest::S3ResourceCreate ResourceDialog::buildBody() const
{
    using F = rest::S3ResourceCreateFields;
    return rest::S3ResourceCreate([&](rest::S3ResourceCreateBuilder& b) {
        b.set(&F::name, field(QStringLiteral("Name"))->text());
        b.set(&F::type, rest::ObjectStoreType(type_->currentData().toInt()));
        b.set(&F::endpoint, field(QStringLiteral("Endpoint"))->text());
        const QString region = field(QStringLiteral("Region (Optional)"))->text();
        // An empty region is left unset instead of being sent as an empty string.
        if (!region.isEmpty()) {
            b.set(&F::region, region);
        }
        b.set(&F::accessKey, field(QStringLiteral("Access Key"))->text());
        b.set(&F::secretKey, field(QStringLiteral("Secret Key"))->text());
        b.set(&F::public_, public_->isChecked());
    });
}

// Must be called in pairs around the request: disabling the submit button prevents a second click
// from starting another creation while the first is running.
void ResourceDialog::setSubmitting(bool submitting)
{
    submitting_ = submitting;
    cancel_->setEnabled(!submitting);
    submit_->setEnabled(!submitting);
    busy_->setBusy(submitting);
}

QCoro::Task<> ResourceDialog::handleSubmit()
{
    if (!validate()) {
        co_return;
    }
    // Built before the first suspension, so it holds exactly the values that were validated.
    const rest::S3ResourceCreate body = buildBody();
    // The dialog can be destroyed while the coroutine is suspended. After the await, members may
    // be touched only once this pointer has been found non-null.
    QPointer<ResourceDialog> self(this);
    setSubmitting(true);
    showError(error_, std::nullopt);
    // Copied into the coroutine because the member disappears with the dialog, yet the callback
    // must still run after a successful call.
    auto onSubmitted = onSubmitted_;
    client::ApiAction action = [api = services_.api, body]() -> QCoro::Task<> { co_await api->createS3Resource(body); };
    const QString actionName = QStringLiteral("create the resource");
    const auto message = co_await client::runApiAction(std::move(action), actionName);
    // No message means success. The callback runs even if the dialog is gone, since the resource
    // now exists, and self is tested after it because the callback might destroy the dialog.
    if (!message) {
        if (onSubmitted) {
            onSubmitted();
        }
        if (self) {
            self->accept();
            self->setSubmitting(false);
        }
        co_return;
    }
    // On failure the dialog stays open with its input intact, and the buttons are enabled again
    // for another try.
    if (self) {
        setSubmitting(false);
        showError(error_, message);
    }
}

// The dialog deletes itself on closing, so the caller gets no pointer and learns of success only
// through onSubmitted. open() shows it window-modal and returns at once, which is why it can't
// live on the stack.
void openNewBucketDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted,
                         rest::S3ResourceRead resource)
{
    auto* dialog = new NewBucketDialog(services, std::move(onSubmitted), std::move(resource), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeOnClickOutside(dialog);
    dialog->open();
}

void openAddResourceDialog(const AppServices& services, QWidget* context, std::function<void()> onSubmitted)
{
    auto* dialog = new ResourceDialog(services, std::move(onSubmitted), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui::admin
