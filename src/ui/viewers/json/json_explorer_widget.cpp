/*
 * Shows a JSON value as a tree under a header with a search field, match navigation and expand and
 * collapse buttons. The constructors only build the screen and hold the value or ready tree; the
 * first show event moves it into the store, which the tree view and the header both read. Typed
 * text passes through a delay timer to the store's search, and the store's signals come back to
 * open the matching branches and refresh the header. Copy actions start from the view's copy
 * button or from the context menu and end at the clipboard.
 */
#include "ui/viewers/json/json_explorer_widget.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/viewers/link_opener.h"

namespace sondrix::ui::viewers {

namespace {

QFont inconsolata(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Inconsolata"));
    // If the family is not installed, the hint steers Qt to another fixed-width font.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Only addresses that will open are shown as links.
PropertyOverrides linkOverrides(const Json& value, const TextStyle& valueStyle)
{
    PropertyOverrides overrides{valueStyle, {}};
    if (valueIsUrl(value)) {
        const QString target = QString::fromStdString(value.get<std::string>());
        // StrictMode rejects malformed addresses instead of repairing them, so a value that looks
        // like a URL can still end up as plain text without a tap action.
        if (isOpenableFileLink(QUrl(target, QUrl::StrictMode))) {
            overrides.style.underline = true;
            // The address is captured by value because the tap runs long after this call has
            // returned.
            overrides.onTap = [target] { openFileLink(target); };
        }
    }
    return overrides;
}

}  // namespace

DataExplorerTheme jsonExplorerTheme(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    QColor leafKey = text;
    leafKey.setAlphaF(0.7F);
    QColor guide = text;
    guide.setAlphaF(0.5F);
    // QColor ignores the top byte of a plain RGB number, so these colours are opaque; the alpha of
    // the key and guide colours has to be set separately above.
    const QColor matchBackground(0xFFFFEDAD);
    const QColor focusedBackground(0xFFF29D0B);
    DataExplorerTheme theme;
    theme.rootKeyStyle = {inconsolata(14, true), text, {}, false};
    theme.propertyKeyStyle = {inconsolata(14, true), leafKey, {}, false};
    theme.valueStyle = {inconsolata(14, false), QColor(0xFFFFAB40), {}, false};
    theme.keyHighlightStyle = {inconsolata(14, true), Qt::black, matchBackground, false};
    theme.valueHighlightStyle = {inconsolata(14, true), QColor(0xFFCA442C), matchBackground, false};
    theme.focusedKeyHighlightStyle = {inconsolata(14, true), Qt::black, focusedBackground, false};
    // A focused match looks the same in keys and values, black on the stronger background, while
    // other matches keep a text colour of their own.
    theme.focusedValueHighlightStyle = theme.focusedKeyHighlightStyle;
    theme.guideLineColor = guide;
    theme.hoverColor = palette.color(QPalette::AlternateBase);
    return theme;
}

JsonExplorerWidget::JsonExplorerWidget(Json value, QWidget* parent)
    : QWidget(parent), pendingValue_(std::move(value)), store_(new DataExplorerStore(this))
{
    buildScreen();
}

JsonExplorerWidget::JsonExplorerWidget(std::shared_ptr<JsonTree> tree, QWidget* parent)
    : QWidget(parent), pendingTree_(std::move(tree)), store_(new DataExplorerStore(this))
{
    buildScreen();
}

void JsonExplorerWidget::buildScreen()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(), 0, Qt::AlignLeft);
    column->addSpacing(16);

    // The order matters from here: applyPalette restyles the header and the tree, connectControls
    // dereferences both, and refreshHeader sets the first visibility of the match controls and
    // buttons.
    tree_ = new JsonDataExplorer(store_, jsonExplorerTheme(palette()), linkOverrides, this);
    column->addWidget(tree_, 1);
    applyPalette();
    connectControls();
    refreshHeader();
}

QWidget* JsonExplorerWidget::buildHeader()
{
    auto* header = new QWidget(this);
    header->setMaximumWidth(500);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    searchField_ = new QLineEdit(header);
    searchField_->setPlaceholderText(QStringLiteral("Json keyword"));
    searchIcon_ = searchField_->addAction(QIcon(), QLineEdit::LeadingPosition);
    searchField_->setClearButtonEnabled(false);
    searchField_->setMinimumWidth(280);
    searchField_->installEventFilter(this);
    positionLabel_ = new QLabel(searchField_);
    previousButton_ = new QToolButton(searchField_);
    previousButton_->setAutoRaise(true);
    nextButton_ = new QToolButton(searchField_);
    nextButton_->setAutoRaise(true);
    // The layout sits inside the line edit itself: the stretch pushes the count and arrows to its
    // right end, over the text area. refreshHeader reserves that space through the text margins.
    auto* inField = new QHBoxLayout(searchField_);
    inField->setContentsMargins(0, 0, 10, 0);
    inField->addStretch();
    inField->addWidget(positionLabel_);
    inField->addWidget(previousButton_);
    inField->addWidget(nextButton_);
    headerRow->addWidget(searchField_, 1);
    headerRow->addSpacing(5);
    expandAllButton_ = new QPushButton(QStringLiteral("Expand All"), header);
    collapseAllButton_ = new QPushButton(QStringLiteral("Collapse All"), header);
    for (QPushButton* button : {expandAllButton_, collapseAllButton_}) {
        QFont font = button->font();
        font.setPixelSize(13);
        button->setFont(font);
        button->setFlat(true);
    }
    headerRow->addWidget(expandAllButton_);
    headerRow->addSpacing(8);
    headerRow->addWidget(collapseAllButton_);
    return header;
}

void JsonExplorerWidget::connectControls()
{
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDebounceMs);
    connect(&searchTimer_, &core::DelayTimer::timeout, this, &JsonExplorerWidget::runSearch);
    // Each edit starts the wait again, so with keys at 0, 100 and 200 ms one search runs at about
    // 500 ms.
    connect(searchField_, &QLineEdit::textChanged, this, [this] { searchTimer_.start(); });
    // Enter steps through the matches already held; it does not start a search or cut short a
    // pending one.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        searchField_->setFocus();
        if (store_->searchResultCount() > 0) {
            store_->focusNextSearchResult();
            scrollToSearchMatch();
        }
    });
    // refreshHeader shows the two arrows only while there are matches, so their handlers need no
    // count check as Enter does.
    connect(previousButton_, &QToolButton::clicked, this, [this] {
        store_->focusPreviousSearchResult();
        scrollToSearchMatch();
    });
    connect(nextButton_, &QToolButton::clicked, this, [this] {
        store_->focusNextSearchResult();
        scrollToSearchMatch();
    });
    connect(expandAllButton_, &QPushButton::clicked, store_, &DataExplorerStore::expandAll);
    connect(collapseAllButton_, &QPushButton::clicked, store_, &DataExplorerStore::collapseAll);
    connect(store_, &DataExplorerStore::changed, this, &JsonExplorerWidget::refreshHeader);
    connect(store_, &DataExplorerStore::searchFinished, this, [this] {
        // Collapsing first closes branches opened for an earlier term. The expansion must come
        // before the scroll, since scrollToSearchMatch finds a node only among the displayed rows.
        store_->collapseAll();
        store_->expandSearchResults();
        // The held results moved on with the focus: show the focused one.
        if (store_->focusedSearchResultIndex() > 0) {
            scrollToSearchMatch();
        }
    });
    connect(tree_, &JsonDataExplorer::copyRequested, this,
            [this](NodeViewModelState* node) { copyToClipboard(*node); });
    connect(tree_, &JsonDataExplorer::contextMenuRequested, this, &JsonExplorerWidget::showContextMenu);
}

void JsonExplorerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the widget is hidden and reshown; the flag keeps the store
    // from being filled twice.
    if (!loaded_) {
        loadJsonData();
    }
}

void JsonExplorerWidget::loadJsonData()
{
    // Set before the store is filled, so that a refreshHeader run by the store's changed signal
    // already counts the nodes.
    loaded_ = true;
    if (pendingValue_) {
        // The result is a Json of its own, so the held one is released before the nodes are built.
        Json value = ensureStringKeys(*pendingValue_);
        pendingValue_.reset();
        replaceSpecialValues(value);
        store_->buildNodes(std::move(value));
    } else if (pendingTree_) {
        store_->adoptTree(std::move(pendingTree_));
    }
    // Small documents open expanded, once the first frame is on screen.
    if (store_->allNodes().size() <= kExpandOnOpenMaxNodes) {
        // With the store as context the call is dropped if the store is destroyed first. A tree of
        // 50 nodes still expands, one of 51 stays as built.
        QTimer::singleShot(0, store_, &DataExplorerStore::expandAll);
    }
}

bool JsonExplorerWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Left and Right move the caret; the application's previous/next-file keys must not see them.
    if (watched == searchField_ && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            // Accepting the override tells Qt to deliver the key to the field as an ordinary key
            // press instead of firing a shortcut. Modifiers are not looked at, so Ctrl+Left is
            // kept for the field as well.
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void JsonExplorerWidget::applyPalette()
{
    const QColor text = palette().color(QPalette::WindowText);
    QColor outline = text;
    outline.setAlpha(50);
    // HexArgb keeps the alpha in the style sheet: 50 is hex 32, so black text gives the outline
    // #32000000.
    searchField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 14px; padding: 4px; }")
                                    .arg(outline.name(QColor::HexArgb)));
    // The provider paints in the application palette's icon colour, already the new theme's here.
    searchIcon_->setIcon(icons::IconProvider::named(QStringLiteral("search")));
    previousButton_->setIcon(icons::IconProvider::named(QStringLiteral("arrow_upward")));
    nextButton_->setIcon(icons::IconProvider::named(QStringLiteral("arrow_downward")));
    // The tree is created after the header, so it can still be null here.
    if (tree_) {
        tree_->setTheme(jsonExplorerTheme(palette()));
    }
}

void JsonExplorerWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before buildHeader has created the controls; buildScreen applies
    // the palette itself later.
    if (event->type() == QEvent::PaletteChange && searchField_) {
        applyPalette();
    }
}

void JsonExplorerWidget::runSearch()
{
    // An exception must not leave a slot and pass through Qt's event loop, so it is reported here.
    try {
        store_->startSearch(searchField_->text());
    } catch (...) {
        core::reportCurrentException(core::UncaughtSource::Runtime);
    }
}

void JsonExplorerWidget::refreshHeader()
{
    const std::size_t count = store_->searchResultCount();
    const bool hasResults = count > 0;
    positionLabel_->setVisible(hasResults);
    previousButton_->setVisible(hasResults);
    nextButton_->setVisible(hasResults);
    if (hasResults) {
        // The index counts from 0, the label from 1: index 0 of 12 matches reads "1 of 12".
        positionLabel_->setText(QString::number(store_->focusedSearchResultIndex() + 1) + QStringLiteral(" of ") +
                                QString::number(count));
    }
    // The typed text stops before the position and the arrows that sit at the end of the field.
    const int endWidth = hasResults ? positionLabel_->sizeHint().width() + previousButton_->sizeHint().width() +
                                          nextButton_->sizeHint().width() + 10
                                    : 0;
    searchField_->setTextMargins(0, 0, endWidth, 0);
    const std::size_t total = loaded_ ? store_->allNodes().size() : 0;
    // Hidden until the data is loaded and for trees above 1000 nodes; collapsing stays on offer at
    // any size.
    expandAllButton_->setVisible(loaded_ && total <= kExpandAllMaxNodes);
    expandAllButton_->setEnabled(!store_->areAllExpanded());
    collapseAllButton_->setEnabled(!store_->areAllCollapsed());
}

void JsonExplorerWidget::scrollToSearchMatch()
{
    const SearchResult* focused = store_->focusedSearchResult();
    if (!focused) {
        return;
    }
    const auto& rows = store_->displayNodes();
    // The scroll position counts displayed rows, so the node is turned into its row by a linear
    // search. A node inside a collapsed branch has no row, and the view then stays where it is.
    const auto at = std::find(rows.begin(), rows.end(), focused->node);
    if (at != rows.end()) {
        tree_->scrollToRow(static_cast<int>(at - rows.begin()));
    }
}

void JsonExplorerWidget::copyToClipboard(const NodeViewModelState& node)
{
    QGuiApplication::clipboard()->setText(copyPathAndValueText(node));
}

void JsonExplorerWidget::copyPathOnly(const NodeViewModelState& node)
{
    QGuiApplication::clipboard()->setText(buildNodePath(node));
}

void JsonExplorerWidget::copyValueOnly(const NodeViewModelState& node)
{
    QGuiApplication::clipboard()->setText(copyValueText(node));
}

void JsonExplorerWidget::showContextMenu(const QPoint& globalPos)
{
    // The node is taken once, when the menu opens, so moving the pointer towards an entry does not
    // change what gets copied.
    NodeViewModelState* node = store_->hoveredNode();
    if (!node) {
        return;
    }
    auto* menu = new QMenu(this);
    // popup returns at once while the menu stays open, so the menu lives on the heap and deletes
    // itself on closing; otherwise each one would pile up under this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(icons::IconProvider::named(QStringLiteral("content_copy")), QStringLiteral("Copy Path + Value"),
                    this, [this, node] { copyToClipboard(*node); });
    menu->addAction(icons::IconProvider::named(QStringLiteral("link")), QStringLiteral("Copy Path"), this,
                    [this, node] { copyPathOnly(*node); });
    menu->addAction(icons::IconProvider::named(QStringLiteral("content_copy")), QStringLiteral("Copy Value"), this,
                    [this, node] { copyValueOnly(*node); });
    menu->popup(globalPos);
}

}  // namespace sondrix::ui::viewers
