#pragma once
// A value holder that tells its listeners when a different value is set.
// THREADING: main thread only.
#include <utility>

#include <QObject>

namespace sondrix::core {

class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

template <typename T>
class ValueNotifier : public ChangeNotifier {
public:
    explicit ValueNotifier(T initial, QObject* parent = nullptr) : ChangeNotifier(parent), value_(std::move(initial)) {}

    const T& value() const { return value_; }
    void setValue(T v)
    {
        if (v == value_) {
            return;
        }
        value_ = std::move(v);
        emit changed();
    }

private:
    T value_;
};

}  // namespace sondrix::core
