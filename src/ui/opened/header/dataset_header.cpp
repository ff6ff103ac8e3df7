/*
 * Builds the header of a dataset panel: editable name, collection time, action buttons and an
 * information area that folds between one line of attributes and a full table. DatasetHeader keeps
 * the dataset and a few flags, and rebuild() replaces all the child widgets from them, so a change
 * in what is shown means changing the state and rebuilding. Free functions turn the dataset into
 * texts and links for it. Renaming, starring and editing finish asynchronously; they reach the
 * header through a QPointer after each wait, because the panel may have dropped it meanwhile.
 */
#include "ui/opened/header/dataset_header.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/attribute_ordering.h"
#include "browser/dataset_copy_texts.h"
#include "browser/error_text.h"
#include "browser/local_db_manager.h"
#include "browser/query_selection.h"
#include "browser/schema_compliance.h"
#include "client/api_client.h"
#include "client/app_exception.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "localdb/dataset_dao.h"
#include "ui/dataset_actions/dataset_editor.h"
#include "ui/dataset_actions/dataset_menus.h"
#include "ui/dataset_actions/warning_icon.h"
#include "ui/opened/header/dataset_options.h"
#include "ui/widgets/editable_text_widget.h"

namespace sondrix::ui::opened {

using browser::DatasetDBPtr;

namespace {

constexpr int kLabelWidth = 120;

// One opener shared by all headers of the process. It starts empty, and openLink() then uses the
// desktop's own handler.
LinkOpener& linkOpener()
{
    static LinkOpener opener;
    return opener;
}

// Takes the string by value because remove() edits in place: "12ab-34cd" becomes "12ab34cd"
// without touching the dataset.
QString withoutDashes(QString uuid)
{
    return uuid.remove(QLatin1Char('-'));
}

QString plainHtml(const QString& text)
{
    // Escaping has to come first; in the other order the inserted line-break tags would be escaped
    // too and show up as text.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QColor infoColor(const QWidget* widget)
{
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.7f);
    return c;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icons::IconProvider::named(icon));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tooltip);
    button->setObjectName(objectName);
    button->setProperty("iconName", icon);
    return button;
}

// One line cut with an ellipsis at the right; text() keeps the whole line.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A width hint of 0 lets the layout give the label whatever space is left. QLabel's own hint
    // follows the whole text, and a long attribute line would force the header wide.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        // The text is cut while painting, so the ellipsis follows each change of width.
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// The coroutine shares ownership of the menu object, which keeps it alive until the clicked entry
// has finished. The header is rebuilt afterwards because an entry may change what it shows, such
// as the ranking.
QCoro::Task<> runCopyEntry(std::shared_ptr<browserlist::DatasetCopyMenu> menu, QString value,
                           QPointer<DatasetHeader> header)
{
    co_await menu->onItemClicked(value);
    if (header) {
        header->rebuild();
    }
}

}  // namespace

// Takes effect for existing headers too, as the opener is looked up at each click. An empty
// function brings back the desktop's handler.
void setHeaderLinkOpener(LinkOpener opener)
{
    linkOpener() = std::move(opener);
}

QString attributeLineText(const browser::DatasetDB& dataset, const QStringList& priorityKeys)
{
    QStringList keys;
    for (const auto& [key, value] : dataset.attributes) {
        keys << key;
    }
    QStringList parts;
    for (const QString& key : browser::orderAttributeKeys(keys, priorityKeys)) {
        // The lookup result is used directly, so orderAttributeKeys() must return only keys it was
        // given. Attributes ordered as T1, freq read "T1: 5 | freq: 2".
        parts << key + QStringLiteral(": ") + *dataset.attributes.find(key);
    }
    return parts.join(QStringLiteral(" | "));
}

QString collectionTimeText(const browser::DatasetDB& dataset)
{
    // The fixed English locale keeps the weekday's abbreviation the same on every system, while
    // the time itself is converted to the local zone.
    return QLocale(QLocale::English)
        .toString(dataset.collected.toQDateTime().toLocalTime(), QStringLiteral("ddd, dd-MM-yy - HH:mm:ss"));
}

std::vector<std::pair<QString, QString>> infoRows(const browser::DatasetDB& d, const QStringList& priorityKeys)
{
    std::vector<std::pair<QString, QString>> rows;
    rows.emplace_back(QStringLiteral("Attributes:"), attributeLineText(d, priorityKeys));
    // A name on one line gets no row here, as the title above already carries it.
    if (d.name.contains(QLatin1Char('\n'))) {
        rows.emplace_back(QStringLiteral("Title:"), d.name);
    }
    // A missing description and an empty one both show as "N/A".
    const bool hasDescription = d.description && !d.description->isEmpty();
    rows.emplace_back(QStringLiteral("Description:"), hasDescription ? *d.description : QStringLiteral("N/A"));
    rows.emplace_back(QStringLiteral("UUID:"), withoutDashes(d.uuid));
    rows.emplace_back(QStringLiteral("Alternative UID:"), d.altUid.value_or(QStringLiteral("N/A")));
    rows.emplace_back(QStringLiteral("Collected:"), d.collected.toText());
    rows.emplace_back(QStringLiteral("Modified:"), d.modified.toText());
    rows.emplace_back(QStringLiteral("Scope:"),
                      d.scopeName.value_or(QString()) + QStringLiteral(" | uuid: ") + withoutDashes(d.scopeUuid));
    rows.emplace_back(QStringLiteral("Creator:"), d.creator);
    rows.emplace_back(QStringLiteral("Tags:"),
                      QLatin1Char('[') + d.keywords.join(QStringLiteral(", ")) + QLatin1Char(']'));
    QStringList files;
    for (const auto& f : d.files) {
        // One line per file with name, uuid and version id; the line breaks that join them survive
        // into the table through plainHtml().
        files << f->filename + QStringLiteral(" | ") + withoutDashes(f->uuid) + QStringLiteral(" | ") +
                     QString::number(f->versionId);
    }
    rows.emplace_back(QStringLiteral("Files:"), files.join(QLatin1Char('\n')));
    return rows;
}

// Goes through the matches from left to right, writing the escaped text before each one and then
// the link itself. `at` marks the end of what has been written, so each character of the input
// comes out once, apart from a scheme left off in the shown text.
QString linkifiedHtml(const QString& text)
{
    // Quotes and angle brackets never belong to a link, so an address cannot close the attribute it sits in.
    static const QRegularExpression links(
        QStringLiteral(
            R"((?:https?://|www\.)[^\s<>"']+|[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString trailing = QStringLiteral(".,;:!?)]}");
    QString out;
    qsizetype at = 0;
    auto it = links.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString link = m.captured();
        // Punctuation at the end belongs to the sentence and not to the address: one followed by
        // ")." loses both characters.
        while (!link.isEmpty() && trailing.contains(link.back())) {
            link.chop(1);
        }
        if (link.isEmpty()) {
            continue;
        }
        out += plainHtml(text.mid(at, m.capturedStart() - at));
        QString href;
        QString shown = link;
        // A web address with a scheme can contain "@" as well, but its slashes keep it out of the
        // mail branch.
        if (link.contains(QLatin1Char('@')) && !link.contains(QLatin1Char('/'))) {
            href = QStringLiteral("mailto:") + link;
        } else if (link.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
            // Without a scheme the target would count as a relative link, so https is put in
            // front; the shown text stays as typed.
            href = QStringLiteral("https://") + link;
        } else {
            href = link;
            shown = link.mid(link.indexOf(QStringLiteral("://")) + 3);
        }
        out += QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">") + plainHtml(shown) +
               QStringLiteral("</a>");
        // Counts the shortened link and not the whole match, so that punctuation taken off above
        // comes out as plain text in the next piece.
        at = m.capturedStart() + link.size();
    }
    out += plainHtml(text.mid(at));
    return out;
}

// Accepts http and https with a host, and mailto with an address. Any other scheme, such as file,
// is turned down, whatever the link's origin.
bool isOpenableLink(const QUrl& link)
{
    if (!link.isValid()) {
        return false;
    }
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        // A mailto link has no host; its address is in the path.
        return !link.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !link.host().isEmpty();
}

LivePlotSettingsWidget::LivePlotSettingsWidget(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("livePlotSwitch"));
    setCheckable(true);
    // Set before the signal is connected, so that loading the stored value does not write it back.
    setChecked(core::SettingsManager::getShowLivePlot());
    setToolTip(QStringLiteral("Switch to live tab \n when new live plot"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        core::detach(core::SettingsManager::setShowLivePlot(on));
        update();
    });
}

QSize LivePlotSettingsWidget::sizeHint() const
{
    return {46, 28};
}

void LivePlotSettingsWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF full = rect();
    // The switch fills 70 % of the widget around its centre: at the hinted 46 x 28 the box is 32.2
    // x 19.6 and the knob 15.6 across.
    const QSizeF size(full.width() * 0.7, full.height() * 0.7);
    const QRectF box(full.center() - QPointF(size.width() / 2, size.height() / 2), size);
    p.setClipRect(box);
    const qreal r = box.height() / 2;
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off = palette().color(QPalette::Mid);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? on : off);
    p.drawRoundedRect(box, r, r);
    const qreal knob = box.height() - 4;
    // The knob keeps 2 px from the end it rests at. At the hinted size that is x = 21.5 when on
    // and x = 8.9 when off.
    const qreal x = isChecked() ? box.right() - 2 - knob : box.left() + 2;
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(QRectF(x, box.top() + 2, knob, knob));
}

DatasetHeader::DatasetHeader(const AppServices& services, DatasetDBPtr dataset, QWidget* parent)
    : QWidget(parent), services_(services), dataset_(std::move(dataset)), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("datasetHeader"));
    layout_->setContentsMargins(8, 4, 8, 4);
    // The attribute texts depend on the user's priority order, so a change of that setting has to
    // rebuild the header.
    connect(&core::attributeOrderNotifier(), &core::ChangeNotifier::changed, this, &DatasetHeader::rebuild);
    rebuild();
}

void DatasetHeader::setSelectedFile(std::shared_ptr<browser::FileDB> file)
{
    // Needs no rebuild: the file is not displayed here and is read only when a save entry is run.
    selectedFile_ = std::move(file);
}

void DatasetHeader::setLive(bool live)
{
    if (live_ != live) {
        live_ = live;
        rebuild();
    }
}

void DatasetHeader::setDatasetList(browser::DsListNotifier* list)
{
    // Only kept for later: the copy menu, the edit dialog and the favourite toggle read it when
    // they are used.
    list_ = list;
}

void DatasetHeader::setRefreshers(Refresh remote, Refresh local)
{
    // Left empty, refreshRemote() and refreshLocal() fall back to the dataset's own update calls.
    refreshRemote_ = std::move(remote);
    refreshLocal_ = std::move(local);
}

void DatasetHeader::setInfoExpanded(bool expanded)
{
    if (infoExpanded_ != expanded) {
        infoExpanded_ = expanded;
        rebuild();
    }
}

void DatasetHeader::changeEvent(QEvent* event)
{
    // The information colours are derived from the palette: a theme switch needs them again.
    if (event->type() == QEvent::PaletteChange) {
        // rebuild() sets palettes on child widgets only, so it does not bring this event back to
        // the header.
        rebuild();
    }
    QWidget::changeEvent(event);
}

void DatasetHeader::rebuild()
{
    if (content_) {
        // Hidden at once but deleted later, because rebuild() is often called from a signal of a
        // button inside this content, the expand button for one.
        content_->hide();
        content_->deleteLater();
    }
    // All cleared first, since the builders set only what they make: the live switch exists only
    // in live mode, and of the attribute line and the info table only one is there at a time.
    name_ = nullptr;
    collected_ = nullptr;
    like_ = edit_ = save_ = copy_ = expand_ = nullptr;
    liveSwitch_ = nullptr;
    attributeLine_ = nullptr;
    info_ = nullptr;

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(buildTopRow(content_));
    column->addWidget(buildInfoRow(content_));
    layout_->addWidget(content_);
    // At once, not when the layout gets to it: the header's size follows the new content right away.
    content_->show();
    // Has to wait until the content is in the layout and shown, as the height is worked out from
    // the width of the info view.
    fitInfoHeight();
}

QWidget* DatasetHeader::buildTopRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);

    // The stretch of 1 gives the title all the spare width and pushes the buttons to the right.
    h->addWidget(buildTitleColumn(row), 1, Qt::AlignTop);

    h->addWidget(
        new browserlist::WarningIconWithOverlay(dataset_, browser::firstIncludedSchema(browser::selectedScope()), row),
        0, Qt::AlignTop);

    // A filled heart stands for a ranking of 1 or more, an outlined one for 0, and the crossed eye
    // for a negative ranking, which means hidden.
    const QString heart = dataset_->ranking >= 1   ? QStringLiteral("favorite")
                          : dataset_->ranking == 0 ? QStringLiteral("favorite_border")
                                                   : QStringLiteral("visibility_off");
    like_ = iconButton(heart, QString(), QStringLiteral("likeButton"), row);
    like_->setAccessibleName(browserlist::favouriteToggleName(dataset_->ranking));
    connect(like_, &QToolButton::clicked, this, [this] { core::detach(onLikeClicked()); });
    h->addWidget(like_, 0, Qt::AlignTop);

    edit_ = iconButton(QStringLiteral("edit"), QStringLiteral("Edit.."), QStringLiteral("editButton"), row);
    connect(edit_, &QToolButton::clicked, this, &DatasetHeader::onEditClicked);
    h->addWidget(edit_, 0, Qt::AlignTop);

    save_ = iconButton(QStringLiteral("save"), QStringLiteral("Save.."), QStringLiteral("saveButton"), row);
    save_->setPopupMode(QToolButton::InstantPopup);
    auto* saveMenu = new QMenu(save_);
    // These entries do not depend on the dataset, so the menu is filled once here, unlike the copy
    // menu. Each entry must carry a value, because the triggered handler passes it on to
    // runSaveEntry().
    for (const auto& entry : DatasetOptions::buildDropdownItems()) {
        saveMenu->addAction(entry.label)->setData(*entry.value);
    }
    connect(saveMenu, &QMenu::triggered, this,
            [this](QAction* action) { core::detach(runSaveEntry(action->data().toString())); });
    save_->setMenu(saveMenu);
    h->addWidget(save_, 0, Qt::AlignTop);

    copy_ = buildCopyButton(row);
    h->addWidget(copy_, 0, Qt::AlignTop);

    if (live_) {
        liveSwitch_ = new LivePlotSettingsWidget(row);
        h->addWidget(liveSwitch_, 0, Qt::AlignTop);
    }
    return row;
}

QWidget* DatasetHeader::buildTitleColumn(QWidget* row)
{
    auto* titleColumn = new QWidget(row);
    auto* v = new QVBoxLayout(titleColumn);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    QFont titleFont = font();
    titleFont.setPixelSize(26);
    // The editor's callback holds the header weakly, so a late call finds null and not a destroyed
    // object.
    QPointer<DatasetHeader> self(this);
    name_ = new EditableTextWidget(
        dataset_->name,
        [self](const QString& text) {
            if (self) {
                core::detach(self->onDatasetNameChanged(text));
            }
        },
        titleFont, titleColumn);
    name_->setObjectName(QStringLiteral("datasetName"));
    titleRow->addWidget(name_, 0, Qt::AlignBottom);
    collected_ = new QLabel(QLatin1Char('(') + collectionTimeText(*dataset_) + QLatin1Char(')'), titleColumn);
    collected_->setObjectName(QStringLiteral("collectionTime"));
    collected_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = collected_->palette();
    pal.setColor(QPalette::WindowText, infoColor(this));
    collected_->setPalette(pal);
    titleRow->addWidget(collected_, 0, Qt::AlignBottom);
    titleRow->addStretch(1);
    v->addLayout(titleRow);
    auto* divider = new QFrame(titleColumn);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(7);
    v->addWidget(divider);
    return titleColumn;
}

// "Copy.." with the dataset's copy menu.
QToolButton* DatasetHeader::buildCopyButton(QWidget* row)
{
    QToolButton* copy =
        iconButton(QStringLiteral("content_copy"), QStringLiteral("Copy.."), QStringLiteral("copyButton"), row);
    copy->setPopupMode(QToolButton::InstantPopup);
    auto* copyMenu = new QMenu(copy);
    // Rebuilt at each opening: the hide entry follows the ranking.
    connect(copyMenu, &QMenu::aboutToShow, this, [this, copyMenu] {
        copyMenu->clear();
        // Needed only to list the entries; labels and values are copied into the actions, and a
        // click makes its own menu object.
        const browserlist::DatasetCopyMenu menu(dataset_, list_, this);
        for (const auto& entry : menu.buildDropdownItems()) {
            QAction* action = copyMenu->addAction(entry.label);
            // Entries without a value get no data, and the triggered handler below passes over
            // them.
            if (entry.value) {
                action->setData(*entry.value);
            }
        }
    });
    connect(copyMenu, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().isValid()) {
            // Made on the heap and shared, because the coroutine runs on after this handler has
            // returned.
            auto menu = std::make_shared<browserlist::DatasetCopyMenu>(dataset_, list_, this);
            core::detach(runCopyEntry(menu, action->data().toString(), QPointer<DatasetHeader>(this)));
        }
    });
    copy->setMenu(copyMenu);
    return copy;
}

QWidget* DatasetHeader::buildInfoRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    const QString arrow = infoExpanded_ ? QStringLiteral("expand_more") : QStringLiteral("chevron_right");
    expand_ = iconButton(arrow, QString(), QStringLiteral("expandButton"), row);
    expand_->setAccessibleName(infoExpanded_ ? QStringLiteral("Hide attributes and description")
                                             : QStringLiteral("Show attributes and description"));
    connect(expand_, &QToolButton::clicked, this, [this] { setInfoExpanded(!infoExpanded_); });
    h->addWidget(expand_, 0, Qt::AlignTop);

    const QStringList priority = core::SettingsManager::getPriorityAttributes();
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, infoColor(this));
    // Both roles are set because the folded line is a label, drawn with WindowText, and the table
    // is a text view, drawn with Text.
    pal.setColor(QPalette::Text, infoColor(this));
    if (!infoExpanded_) {
        attributeLine_ = new ElidedLabel(QStringLiteral("Attributes: ") + attributeLineText(*dataset_, priority), row);
        attributeLine_->setObjectName(QStringLiteral("attributeLine"));
        attributeLine_->setPalette(pal);
        h->addWidget(attributeLine_, 1, Qt::AlignTop);
        // Leaves info_ null in the folded state, which fitInfoHeight() takes as nothing to do.
        return row;
    }
    // One document, so that the rows can be selected together.
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    for (const auto& [label, value] : infoRows(*dataset_, priority)) {
        // Only a real description is searched for links; the other rows and the "N/A" text are
        // just escaped.
        const bool description =
            label == QLatin1String("Description:") && dataset_->description && !dataset_->description->isEmpty();
        html += QStringLiteral("<tr><td width=\"") + QString::number(kLabelWidth) +
                QStringLiteral("\" valign=\"top\">") + plainHtml(label) + QStringLiteral("</td><td valign=\"top\">") +
                (description ? linkifiedHtml(value) : plainHtml(value)) + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>");
    info_ = new QTextBrowser(row);
    info_->setObjectName(QStringLiteral("infoRows"));
    // With both switches off, a click neither navigates the view nor opens anything by itself. It
    // only raises anchorClicked, so each link passes the check in openLink().
    info_->setOpenLinks(false);
    info_->setOpenExternalLinks(false);
    info_->setFrameShape(QFrame::NoFrame);
    info_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info_->setPalette(pal);
    // Lets the header's background show through the text view.
    info_->viewport()->setAutoFillBackground(false);
    info_->setHtml(html);
    connect(info_, &QTextBrowser::anchorClicked, this, &DatasetHeader::openLink);
    h->addWidget(info_, 1, Qt::AlignTop);
    return row;
}

// Makes the table as high as its text, but at most a third of the parent, beyond which it scrolls.
// In a parent of 600 px a document of 150 px gets 154 and one of 400 px gets 200; 24 px is the
// least.
void DatasetHeader::fitInfoHeight()
{
    if (!info_) {
        return;
    }
    const int available = parentWidget() ? parentWidget()->height() : window()->height();
    // The text must be wrapped at the visible width first, since the document's height depends on
    // it.
    info_->document()->setTextWidth(info_->viewport()->width());
    const int wanted = int(info_->document()->size().height()) + 4;
    info_->setFixedHeight(std::max(24, std::min(wanted, available / 3)));
}

void DatasetHeader::openLink(const QUrl& link)
{
    if (!isOpenableLink(link)) {
        core::logger().warning(QStringLiteral("Refusing to open a link that is not http, https or mailto: ") +
                               link.toDisplayString());
        return;
    }
    const bool opened = linkOpener() ? linkOpener()(link) : QDesktopServices::openUrl(link);
    if (!opened) {
        core::logger().error(QStringLiteral("Could not launch ") + link.toString());
    }
}

QCoro::Task<> DatasetHeader::refreshRemote()
{
    // A copy: the header may go while the panel's refresh runs.
    const Refresh refresh = refreshRemote_;
    if (refresh) {
        co_await refresh();
    } else {
        co_await dataset_->updateRemoteDs();
    }
}

QCoro::Task<> DatasetHeader::refreshLocal()
{
    // Copied for the same reason as in refreshRemote(): the member may go with the header during
    // the wait.
    const Refresh refresh = refreshLocal_;
    if (refresh) {
        co_await refresh();
    } else {
        co_await dataset_->updateLocalDs();
    }
}

QCoro::Task<> DatasetHeader::onDatasetNameChanged(QString text)
{
    // Everything the action needs is copied into locals, as the header may be destroyed during any
    // of the waits. The lambda captures these and not `this`.
    const DatasetDBPtr dataset = dataset_;
    const QPointer<DatasetHeader> self(this);
    client::ApiClient* api = services_.api;
    const AppServices services = services_;
    client::ApiAction action = [api, services, dataset, text, self]() -> QCoro::Task<> {
        const rest::DatasetUpdate update(
            [&](rest::DatasetUpdateBuilder& b) { b.set(&rest::DatasetUpdateFields::name, text); });
        const QString uuid = dataset->uuid;
        // The server comes first: if this call throws, the lines after it do not run and the local
        // mirror keeps the old name.
        co_await api->updateDataset(uuid, update);
        // Only the refresh depends on the header. The local row is written even if the header has
        // gone by now.
        if (self) {
            co_await self->refreshRemote();
        }
        localdb::DatasetsCompanion row;
        row.name = text;
        row.modified = browser::toLocalDbTime(rest::UtcDateTime::nowUtc());
        co_await services.mirror().datasetDao().updateDataset(uuid, row);
        if (self) {
            co_await self->refreshLocal();
        }
    };
    std::function<void(const QString&)> notify = [self](const QString& message) {
        browserlist::showMenuMessage(self, message);
    };
    const QPointer<QObject> context(this);
    const QString actionText = QStringLiteral("rename the dataset");
    co_await client::runApiActionOrNotify(context, action, actionText, notify);
    // Also reached after a failure that was merely notified: the rebuilt editor then shows the
    // dataset's name again and not the rejected text.
    if (self) {
        self->rebuild();
        emit self->datasetChanged();
    }
}

QCoro::Task<> DatasetHeader::onLikeClicked()
{
    const DatasetDBPtr dataset = dataset_;
    const QPointer<DatasetHeader> self(this);
    // The header does not own the list, which may go during the wait, so it is held weakly as
    // well.
    const QPointer<browser::DsListNotifier> list = list_;
    const AppServices services = services_;
    co_await browserlist::toggleFavourite(services, dataset, QPointer<QWidget>(this));
    if (!self) {
        co_return;
    }
    if (list) {
        list->updateDataset(dataset->copyWith());
    }
    self->rebuild();
    emit self->datasetChanged();
}

void DatasetHeader::onEditClicked()
{
    QPointer<DatasetHeader> self(this);
    browserpage::showEditDsDialog(
        services_, this, dataset_,
        [self] {
            if (!self) {
                return;
            }
            // The refresh runs on its own while the next line already shows the dataset as the
            // dialog left it. refreshAfterEdit() rebuilds and emits once more when the fresh data
            // is in, so listeners hear of one edit twice.
            core::detach(self->refreshAfterEdit());
            self->rebuild();
            emit self->datasetChanged();
        },
        list_);
}

QCoro::Task<> DatasetHeader::refreshAfterEdit()
{
    // Taken before the first wait, since `this` must not be used afterwards without asking it. If
    // the header goes during the remote refresh, the local one is skipped.
    const QPointer<DatasetHeader> self(this);
    co_await refreshRemote();
    if (self) {
        co_await self->refreshLocal();
    }
    if (self) {
        self->rebuild();
        emit self->datasetChanged();
    }
}

QCoro::Task<> DatasetHeader::runSaveEntry(QString value)
{
    // Lives in the coroutine's frame, so it stays valid until the chosen entry has finished.
    DatasetOptions options(dataset_, selectedFile_, this);
    co_await options.onItemSelected(value);
}

// Returns the header as a plain QWidget, for callers that do not need its type; the parent owns
// it.
QWidget* makeDatasetHeader(const AppServices& services, browser::DatasetDBPtr dataset, QWidget* parent)
{
    return new DatasetHeader(services, std::move(dataset), parent);
}

}  // namespace sondrix::ui::opened
