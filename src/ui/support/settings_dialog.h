#pragma once
// The settings dialog: the signed-in user's own preferences. The three text fields are written on "Save"
// (after validation); the switches are written as soon as they are toggled. The rules and the writes live
// in widget-free functions so that they can be checked without the dialog.
// THREADING: main thread only (widgets and the preference record).
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace sondrix::ui {

namespace settings {

// The message under the field, or none when the text may be saved. Empty texts are always valid.
std::optional<QString> validateFilePattern(const QString& text);
std::optional<QString> validateTabWidth(const QString& text);
// Split at every ",", each part trimmed, empty parts dropped, order and repetitions kept.
QStringList parsePriorityAttributes(const QString& text);

// Writes the three text settings in order, then lets the tab strip and every attribute list follow.
// The texts must have passed validation.
QCoro::Task<> saveTextSettings(QString filePattern, QString tabWidth, QString priorityAttributes);
// Each switch: written at once, then its followers are told.
QCoro::Task<> setAttributesShownInTile(bool value);
QCoro::Task<> setDescriptionShownInTile(bool value);
QCoro::Task<> setTrackLastFileViewed(bool value);
QCoro::Task<> setGalleryImageFitContain(bool value);
// Puts the preference record back to its defaults and lets the attribute lists and the tiles follow.
// Last-viewed records, the theme, the server and the sign-in stay.
QCoro::Task<> resetAllSettings();

QString globPatternExplanation();
QString priorityAttributesExplanation();
QString galleryExplanation();
QString resetConfirmationText();

}  // namespace settings

class SettingsDialogWidget : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDialogWidget(QWidget* parent = nullptr);

    QLineEdit* filePatternField() const { return pattern_; }
    QLineEdit* tabWidthField() const { return tabWidth_; }
    QLineEdit* priorityField() const { return priority_; }
    QLabel* filePatternError() const { return patternError_; }
    QLabel* tabWidthError() const { return tabWidthError_; }
    QCheckBox* attributesSwitch() const { return attributes_; }
    QCheckBox* descriptionSwitch() const { return description_; }
    QCheckBox* trackSwitch() const { return track_; }
    QCheckBox* gallerySwitch() const { return gallery_; }

    // Validates both fields; true (and the saving started) when they pass, else the messages show.
    bool validateAndSave();
    QCoro::Task<> onSave();
    QCoro::Task<> showResetConfirmationDialog();
    QCoro::Task<> showClearConfirmationDialog();
    // Fills the fields and the switches from the preferences.
    void reload();

signals:
    // "Save" passed validation or "Cancel" was pressed.
    void closeRequested();
    // The saving that "Save" started has ended.
    void saved();

private:
    QWidget* buildTable(QWidget* scroll);
    QHBoxLayout* buildButtons();

    QLineEdit* pattern_;
    QLineEdit* tabWidth_;
    QLineEdit* priority_;
    QLabel* patternError_;
    QLabel* tabWidthError_;
    QCheckBox* attributes_;
    QCheckBox* description_;
    QCheckBox* track_;
    QCheckBox* gallery_;
};

}  // namespace sondrix::ui
