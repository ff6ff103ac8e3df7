#pragma once
// Keeps one child per key alive and shows only the child of the current key; the others stay in the tree,
// hidden (not painted, not clicked), with their state. Without a current key, or with an unknown one, it
// shows nothing.
// THREADING: main thread only (a widget).
#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QPointer>
#include <QWidget>

namespace sondrix::ui {

// The key-independent part: children in insertion order and which one is shown.
class KeywordStackBase : public QWidget {
    Q_OBJECT
public:
    explicit KeywordStackBase(QWidget* parent = nullptr);

    int count() const { return int(children_.size()); }
    QWidget* childAt(int index) const { return children_.value(index); }
    // The shown child, or null.
    QWidget* currentChild() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void appendChild(QWidget* child);
    void replaceChild(int index, QWidget* child);
    void removeChildAt(int index);
    // -1 shows nothing.
    void setCurrentIndex(int index);
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCurrent();

    QList<QPointer<QWidget>> children_;
    int current_ = -1;
};

template <typename Key>
class KeywordStack : public KeywordStackBase {
public:
    explicit KeywordStack(QWidget* parent = nullptr) : KeywordStackBase(parent) {}

    // Adds a child under the key (at the end), or replaces, and deletes, the key's current child.
    void insert(const Key& key, QWidget* child)
    {
        const int i = indexOf(key);
        if (i >= 0) {
            replaceChild(i, child);
        } else {
            keys_.push_back(key);
            appendChild(child);
        }
        sync();
    }

    // Deletes the key's child; nothing when the key is unknown.
    void remove(const Key& key)
    {
        const int i = indexOf(key);
        if (i >= 0) {
            keys_.erase(keys_.begin() + i);
            removeChildAt(i);
            sync();
        }
    }

    bool contains(const Key& key) const { return indexOf(key) >= 0; }
    QWidget* widget(const Key& key) const { return childAt(indexOf(key)); }
    const std::vector<Key>& keys() const { return keys_; }

    const std::optional<Key>& currentKey() const { return current_; }
    void setCurrentKey(std::optional<Key> key)
    {
        current_ = std::move(key);
        sync();
    }

private:
    int indexOf(const Key& key) const
    {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == key) {
                return int(i);
            }
        }
        return -1;
    }
    void sync() { setCurrentIndex(current_ ? indexOf(*current_) : -1); }

    std::vector<Key> keys_;
    std::optional<Key> current_;
};

}  // namespace sondrix::ui
