#pragma once

#include <QLineEdit>
#include <QString>

// Why the preset of that number cannot be recalled by its number: empty when
// it can (it has a button), else the reason in the current language.
QString PresetNumberRefusal(int number, bool shown);

// The field Ctrl+P opens by the presets: up to three digits, and Enter asks
// for that preset. It closes on Escape and when the focus leaves it; the key
// filter leaves the keys typed into it alone, so they never steer.
class TPresetNumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit TPresetNumberField(QWidget *parent);

    // Shown empty, with the focus.
    void Open();
    // Stays open, emptied, and says why in place.
    void Refuse(const QString &reason);

signals:
    void Wanted(int number);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void Entered();
};
