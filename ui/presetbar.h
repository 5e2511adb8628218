#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class TColumnsLayout;
class TPresetButton;

// One preset as the bar shows it: its index, the name it is shown by and
// whether it gets a button at all.
struct TPresetEntry {
    int Index = 0;
    QString Name;
    bool Enabled = true;
};

// The preset buttons in columns: a click recalls the preset, the context menu
// (right button or the menu key) offers to store the camera's position there
// and to update or forget the preset's picture.
class TPresetBar : public QWidget {
    Q_OBJECT

public:
    explicit TPresetBar(QWidget *parent = nullptr);

    // Rebuilds the buttons, in the given order, one for each enabled preset.
    void SetPresets(const QList<TPresetEntry> &presets);
    // The last button in Tab order, for the window to chain on from; none
    // when every preset is disabled.
    QWidget *LastButton() const;
    // The preset's picture, kept for its button across SetPresets; a null
    // picture forgets it. SetPictures replaces them all, as for another camera.
    void SetPicture(int index, const QImage &picture);
    void SetPictures(const QHash<int, QImage> &pictures);
    QImage Picture(int index) const; // null: none

signals:
    void Recall(int index);
    void Store(int index);
    void UpdatePicture(int index);
    void ForgetPicture(int index);

private:
    void ShowMenu(const QPoint &globalPosition, int index, const QString &name);
    TPresetButton *Button(int index) const;
    // Rows tall enough for a picture once one of the buttons has one.
    void FitRows();

    TColumnsLayout *FLayout;
    QHash<int, QImage> FPictures; // preset index -> picture
};
